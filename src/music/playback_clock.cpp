/*
 * Holds the shared state behind the formula in the clock's header. deviceFilled stores the device
 * thread's running total and fill counter, restart marks a new start point, and framesPlayed turns
 * both into a song position on the main thread. Every method takes the one mutex, so a reading
 * never mixes values from two different fills.
 */
#include "music/playback_clock.h"

#include "music/pcm_format.h"

#include <algorithm>

namespace vantorel {

PlaybackClock::PlaybackClock(std::uint32_t songFrames, std::uint32_t bufferFrames,
                             std::int64_t counterFrequency)
    : songFrames_(songFrames), bufferFrames_(bufferFrames), counterFrequency_(counterFrequency) {}

void PlaybackClock::deviceFilled(std::uint64_t consumedFrames, std::int64_t counter) {
    std::lock_guard lock(mutex_);
    consumed_ = consumedFrames;
    lastFillCounter_ = counter;
}

std::uint32_t PlaybackClock::framesPlayed(std::int64_t now) {
    std::lock_guard lock(mutex_);
    // Until a fill after the last restart has handed over frames, or when there is no usable
    // counter, the last reading is returned unchanged. Right after a restart that reading is the
    // restart frame.
    if (consumed_ <= restartConsumed_ || counterFrequency_ <= 0) {
        return previous_;
    }
    const double sinceFill = static_cast<double>(now - lastFillCounter_) * PcmFormat::SampleRate /
                             static_cast<double>(counterFrequency_);
    const double consumed = static_cast<double>(consumed_ - restartConsumed_);
    // Example: 4096 frames consumed since the restart, a buffer of 1024, and counter ticks worth
    // 441 frames since the fill give heard = 4096 - 1024 + 441 = 3513, inside [0, 4096].
    const double heard = std::clamp(consumed - static_cast<double>(bufferFrames_) + sinceFill, 0.0, consumed);
    const double start = restartFrame_;
    const double estimate = std::min(start + heard * speed_, static_cast<double>(songFrames_));
    // The max keeps successive readings from decreasing; only restart sets previous_ to a lower
    // value.
    previous_ = std::max(previous_, static_cast<std::uint32_t>(estimate));
    return previous_;
}

void PlaybackClock::restart(std::uint32_t songFrame, double speed) {
    std::lock_guard lock(mutex_);
    // Frames consumed up to here belong to the old position, so only later fills count toward the
    // new one.
    restartConsumed_ = consumed_;
    restartFrame_ = std::min(songFrame, songFrames_);
    speed_ = speed;
    previous_ = restartFrame_;
}

void PlaybackClock::setSongFrames(std::uint32_t songFrames) {
    std::lock_guard lock(mutex_);
    songFrames_ = songFrames;
}

} // namespace vantorel
