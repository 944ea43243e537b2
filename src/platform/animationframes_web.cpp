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
    // The next frame is asked for first, so a tick that stops the timer cancels it.
    self->requestFrame();
    emit self->timeout();
    return false;
}
