/*
 * MusicPlayer owns the decoded song. start opens a device whose callback, fill, runs on the device
 * thread and reads the song through the cursor under fillMutex_; playFrom and replaceSong take the
 * same lock to move or swap what fill reads. Each fill reports the frames consumed to a
 * PlaybackClock, from which framesPlayed reads. Without an audible device there is no clock, and
 * framesPlayed counts counter ticks from the last start or playFrom instead. The free functions
 * convert between frames heard and music seconds, which include MusicLeadSeconds.
 */
#include "music/music_player.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

namespace vantorel {

MusicOutput systemMusicOutput(std::ostream& console) {
    return {platform::openAudioDevice, platform::counterNow, platform::counterFrequency(), &console};
}

MusicPlayer::MusicPlayer(DecodedSong song, MusicOutput output)
    : song_(std::move(song)), output_(std::move(output)) {}

MusicPlayer::~MusicPlayer() {
    // The device is reset ahead of the other members that fill reads.
    device_.reset();
}

void MusicPlayer::start() {
    if (started_) {
        return;
    }
    // started_ is set before the device is opened, so any later call returns, even after a failed
    // opening.
    started_ = true;
    platform::AudioDeviceOpening opening =
        output_.openDevice([this](std::uint8_t* out, std::uint32_t byteCount) { fill(out, byteCount); });
    // A device that opens but plays nothing is handled like a failed opening, with the counter
    // taking over.
    if (opening.device && !opening.device->audible()) {
        opening.device.reset();
        opening.failure = "the audio driver plays nothing";
    }
    if (opening.device) {
        // The clock exists before device_ is set and started, and it restarts at startFrame_, so a
        // playFrom made before start takes effect.
        clock_ = std::make_unique<PlaybackClock>(songFrames(), opening.device->bufferFrames(),
                                                 output_.counterFrequency);
        clock_->restart(startFrame_, cursor_.speed);
        device_ = std::move(opening.device);
    } else if (output_.console) {
        *output_.console << "No audio output (" << opening.failure
                         << "): the demo keeps time by the performance counter" << std::endl;
    }
    startCounter_ = output_.counterNow();
    if (device_) {
        device_->start();
    }
}

void MusicPlayer::fill(std::uint8_t* out, std::uint32_t byteCount) {
    // The counter is read before waiting for the lock, so the timestamp is when the callback ran
    // rather than when the lock came free.
    const std::int64_t counter = output_.counterNow();
    std::lock_guard lock(fillMutex_);
    // byteCount is rounded down to whole frames.
    readSong(song_.pcm, cursor_, out, byteCount / PcmFormat::BytesPerFrame);
    framesConsumed_ += byteCount / PcmFormat::BytesPerFrame;
    clock_->deviceFilled(framesConsumed_, counter);
}

std::uint32_t MusicPlayer::framesPlayed() {
    if (!started_) {
        return 0;
    }
    const std::int64_t now = output_.counterNow();
    if (clock_) {
        return clock_->framesPlayed(now);
    }
    if (output_.counterFrequency <= 0) {
        return startFrame_;
    }
    // At a frequency of 10,000,000, 5,000,000 ticks are 0.5 s, which is 22050 frames at speed 1
    // from frame 0.
    const double elapsed = static_cast<double>(now - startCounter_) * PcmFormat::SampleRate /
                           static_cast<double>(output_.counterFrequency);
    const double frame = static_cast<double>(startFrame_) + std::max(elapsed, 0.0) * cursor_.speed;
    return static_cast<std::uint32_t>(std::min(frame, static_cast<double>(songFrames())));
}

void MusicPlayer::playFrom(std::uint32_t frame, double speed) {
    frame = std::min(frame, songFrames());
    std::lock_guard lock(fillMutex_);
    cursor_ = {static_cast<double>(frame), speed};
    startFrame_ = frame;
    startCounter_ = output_.counterNow();
    if (clock_) {
        clock_->restart(frame, speed);
    }
}

void MusicPlayer::replaceSong(DecodedSong song) {
    {
        const std::lock_guard lock(fillMutex_);
        // Swapping under the lock means fill sees either the old song or the new one, never a mix.
        // The old song ends up in the parameter, which is freed when the function returns.
        std::swap(song_, song);
        if (clock_) {
            clock_->setSongFrames(songFrames());
        }
    }
    // The old song is freed here, outside the lock.
}

void startMusic(MusicPlayer* music) {
    if (music) {
        music->start();
    }
}

void stopMusic(std::unique_ptr<MusicPlayer>& music) {
    music.reset();
}

double musicSeconds(MusicPlayer& music) {
    return musicSecondsAt(music.framesPlayed());
}

double musicSecondsAt(std::uint32_t frames) {
    return static_cast<double>(frames) / PcmFormat::SampleRate + static_cast<double>(MusicLeadSeconds);
}

std::uint32_t musicFrameAt(double seconds, std::uint32_t songFrames) {
    const auto secondsOf = [](std::uint32_t frame) {
        return static_cast<double>(frame) / PcmFormat::SampleRate + static_cast<double>(MusicLeadSeconds);
    };
    // The ceiling picks the first whole frame at or after the time. The two loops below correct a
    // product that rounded the wrong way.
    const double estimate = std::ceil((seconds - static_cast<double>(MusicLeadSeconds)) * PcmFormat::SampleRate);
    auto frame = static_cast<std::uint32_t>(estimate > 0 ? std::min(estimate, static_cast<double>(songFrames)) : 0.0);
    // The product may have rounded either way: settle on the first frame that reads late enough.
    while (frame < songFrames && secondsOf(frame) < seconds) {
        ++frame;
    }
    // Steps back while the previous frame already reads late enough, so the result is the first
    // such frame.
    while (frame > 0 && secondsOf(frame - 1) >= seconds) {
        --frame;
    }
    return frame;
}

} // namespace vantorel
