#pragma once

#include <cstdint>
#include <mutex>

namespace vantorel {

// Turns what an audio device has taken from the song into the position that is audible now.
// The device thread reports each fill with the performance counter at that moment; the main
// thread asks for the frames played at another counter value:
//
//   played = consumed - bufferFrames + (now - last fill) x 44100 / counterFrequency
//
// kept within [previous reading, consumed] and never past the song's end, so the reading never
// runs backwards, advances between fills and stops at the last frame of the song.
//
// After restart(frame, speed) the device plays the song from `frame` at `speed`: the reading
// holds at `frame` until the frames handed over since then are heard, and moves `speed` song
// frames per device frame from there.
class PlaybackClock {
public:
    PlaybackClock(std::uint32_t songFrames, std::uint32_t bufferFrames, std::int64_t counterFrequency);

    // Device thread: `consumedFrames` frames (silence past the song included) have been handed
    // to the device in all, the latest at counter value `counter`.
    void deviceFilled(std::uint64_t consumedFrames, std::int64_t counter);

    // Main thread: sample frames heard at counter value `now`.
    std::uint32_t framesPlayed(std::int64_t now);

    // The next fill starts at song frame `songFrame` and moves `speed` song frames per device
    // frame. Called while no fill runs.
    void restart(std::uint32_t songFrame, double speed);
    // The song was replaced by one of `songFrames` frames (live reload); the reading still never
    // runs backwards.
    void setSongFrames(std::uint32_t songFrames);

private:
    std::uint32_t songFrames_;
    const std::uint32_t bufferFrames_;
    const std::int64_t counterFrequency_;

    std::mutex mutex_;
    std::uint64_t consumed_ = 0;
    std::int64_t lastFillCounter_ = 0;
    std::uint32_t previous_ = 0;
    // Since the last restart: the device frames consumed before it, where the song was, how fast.
    std::uint64_t restartConsumed_ = 0;
    std::uint32_t restartFrame_ = 0;
    double speed_ = 1;
};

} // namespace vantorel
