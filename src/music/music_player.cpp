#include "music/music_player.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace vantorel {

MusicOutput systemMusicOutput(std::ostream& console) {
    return {platform::openAudioDevice, platform::counterNow, platform::counterFrequency(), &console};
}

MusicPlayer::MusicPlayer(DecodedSong song, MusicOutput output)
    : song_(std::move(song)), output_(std::move(output)) {}

MusicPlayer::~MusicPlayer() {
    device_.reset();
}

void MusicPlayer::start() {
    if (started_) {
        return;
    }
    started_ = true;
    platform::AudioDeviceOpening opening =
        output_.openDevice([this](std::uint8_t* out, std::uint32_t byteCount) { fill(out, byteCount); });
    if (opening.device && !opening.device->audible()) {
        opening.device.reset();
        opening.failure = "the audio driver plays nothing";
    }
    if (opening.device) {
        clock_ = std::make_unique<PlaybackClock>(songFrames(), opening.device->bufferFrames(),
                                                 output_.counterFrequency);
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
    const std::int64_t counter = output_.counterNow();
    const std::lock_guard lock(songMutex_);
    const std::uint64_t songBytes = song_.pcm.size();
    const std::uint64_t from = std::min(framesConsumed_ * PcmFormat::BytesPerFrame, songBytes);
    const auto copied = static_cast<std::uint32_t>(std::min<std::uint64_t>(byteCount, songBytes - from));
    if (copied > 0) {
        std::memcpy(out, song_.pcm.data() + from, copied);
    }
    std::memset(out + copied, 0, byteCount - copied);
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
        return 0;
    }
    const double elapsed = static_cast<double>(now - startCounter_) * PcmFormat::SampleRate /
                           static_cast<double>(output_.counterFrequency);
    return static_cast<std::uint32_t>(std::clamp(elapsed, 0.0, static_cast<double>(songFrames())));
}

void MusicPlayer::replaceSong(DecodedSong song) {
    {
        const std::lock_guard lock(songMutex_);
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
    return static_cast<double>(music.framesPlayed()) / PcmFormat::SampleRate +
           static_cast<double>(MusicLeadSeconds);
}

} // namespace vantorel
