#include "trainer/crossfade.h"

#include <cmath>

namespace Crossfade {

Isa detectIsa() { return Isa::Portable; }
std::vector<Isa> supportedIsas() { return {Isa::Portable}; }
const char *isaName(Isa) { return "portable"; }

std::uint8_t mixReference(std::uint8_t source, std::uint8_t previous, double weight)
{
    const long double w = weight;
    const double mix = static_cast<double>((1.0L - w) * source + w * previous);
    return static_cast<std::uint8_t>(static_cast<long long>(std::nearbyint(mix)));
}

void blendReference(const std::uint8_t *source, const std::uint8_t *previous,
                    std::uint8_t *target, std::size_t count, double weight)
{
    for (std::size_t i = 0; i < count; ++i)
        target[i] = mixReference(source[i], previous[i], weight);
}

Blender::Blender(double weight, Isa) : m_weight(weight) {}

void Blender::operator()(const std::uint8_t *source, const std::uint8_t *previous,
                         std::uint8_t *target, std::size_t count) const
{
    blendReference(source, previous, target, count, m_weight);
}

} // namespace Crossfade
