/*
 * Draws come from an installed source when there is one, otherwise from one generator kept for the
 * whole process.
 */
#include "platform/random.h"

#include <QRandomGenerator>

#include <chrono>

namespace Platform {

namespace {
QRandomGenerator &generator()
{
    static QRandomGenerator instance;
    return instance;
}

std::function<int(int)> &sourceOverride()
{
    static std::function<int(int)> source;
    return source;
}
} // namespace

void Randomize()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // Folds the count's high half into the low, as the seed takes 32 bits; an unseeded generator
    // repeats its sequence.
    generator().seed(static_cast<quint32>(ticks) ^ static_cast<quint32>(ticks >> 32));
}

int Random(int range)
{
    if (const auto &source = sourceOverride())
        return source(range);
    return static_cast<int>(generator().bounded(range));
}

void setRandomSource(std::function<int(int)> source)
{
    sourceOverride() = std::move(source);
}

} // namespace Platform
