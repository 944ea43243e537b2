#include "platform/animationframes_web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

namespace {
EM_JS(int, pageHasAnimationFrames, (), { return typeof requestAnimationFrame === 'function' ? 1 : 0; });
} // namespace

AnimationFrameTimer::AnimationFrameTimer() : m_framed(pageHasAnimationFrames() != 0)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    connect(&m_fallback, &QTimer::timeout, this, &AnimationFrameTimer::timeout);
}

AnimationFrameTimer::~AnimationFrameTimer()
{
    stop();
}

void AnimationFrameTimer::setInterval(int milliseconds)
{
    m_fallback.setInterval(milliseconds);
}

int AnimationFrameTimer::interval() const
{
    return m_fallback.interval();
}

void AnimationFrameTimer::start()
{
    if (!m_framed) {
        m_fallback.start();
        return;
    }
    m_active = true;
    requestFrame();
}

void AnimationFrameTimer::stop()
{
    m_fallback.stop();
    m_active = false;
    if (m_frameRequest != 0)
        emscripten_cancel_animation_frame(m_frameRequest);
    m_frameRequest = 0;
}

bool AnimationFrameTimer::isActive() const
{
    return m_framed ? m_active : m_fallback.isActive();
}

void AnimationFrameTimer::requestFrame()
{
    if (m_frameRequest == 0)
        m_frameRequest = emscripten_request_animation_frame(&AnimationFrameTimer::frameCallback, this);
}

bool AnimationFrameTimer::frameCallback(double, void *timer)
{
    auto *self = static_cast<AnimationFrameTimer *>(timer);
    self->m_frameRequest = 0;
    if (!self->m_active)
        return false;
    emit self->timeout();
    // Asked for after the tick, whose paint Qt's wasm platform has asked a frame
    // for: in the next frame Qt draws that paint before this timer ticks again,
    // so every frame shows a new picture. Asked first, the tick would find its
    // last paint still pending and every other frame would show nothing new.
    if (self->m_active)
        self->requestFrame();
    return false;
}
