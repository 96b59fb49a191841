#pragma once

// A scripted audio device and performance counter for MusicPlayer: the test decides when the
// device asks for frames and what the counter reads.

#include "music/music_player.h"
#include "music/pcm_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::test {

struct FakeAudio {
    static constexpr std::int64_t Frequency = 1'000'000; // counter ticks per second

    std::int64_t now = 1'000'000'000; // the counter reading
    std::uint32_t bufferFrames = 1024;
    bool audible = true;
    std::string failure; // opening fails with this text when set

    int opened = 0;
    int closed = 0;
    bool started = false;
    platform::AudioFill fill; // of the device that is open

    MusicOutput output(std::ostream* console = nullptr);

    void advanceSeconds(double seconds) { now += static_cast<std::int64_t>(seconds * Frequency + 0.5); }

    // The device asks for `frames` frames now, as its thread would.
    std::vector<std::uint8_t> pull(std::uint32_t frames) {
        std::vector<std::uint8_t> out(frames * PcmFormat::BytesPerFrame, 0xAB);
        EXPECT_TRUE(started && fill) << "pull from a device that is not playing";
        if (started && fill) {
            fill(out.data(), static_cast<std::uint32_t>(out.size()));
        }
        return out;
    }

    // Plays `frames` frames in real time: one fill of bufferFrames per buffer period.
    void play(std::uint32_t frames) {
        for (std::uint32_t done = 0; done < frames; done += bufferFrames) {
            pull(bufferFrames);
            advanceSeconds(static_cast<double>(bufferFrames) / PcmFormat::SampleRate);
        }
    }
};

class FakeDevice final : public platform::AudioDevice {
public:
    explicit FakeDevice(FakeAudio& audio) : audio_(audio) {}
    ~FakeDevice() override {
        ++audio_.closed;
        audio_.started = false;
        audio_.fill = nullptr;
    }
    void start() override { audio_.started = true; }
    std::uint32_t bufferFrames() const override { return audio_.bufferFrames; }
    bool audible() const override { return audio_.audible; }

private:
    FakeAudio& audio_;
};

inline MusicOutput FakeAudio::output(std::ostream* console) {
    MusicOutput output;
    output.openDevice = [this](platform::AudioFill deviceFill) {
        if (!failure.empty()) {
            return platform::AudioDeviceOpening{nullptr, failure};
        }
        ++opened;
        fill = std::move(deviceFill);
        return platform::AudioDeviceOpening{std::make_unique<FakeDevice>(*this), {}};
    };
    output.counterNow = [this] { return now; };
    output.counterFrequency = Frequency;
    output.console = console;
    return output;
}

// `frames` frames whose samples count up (left 2i, right 2i + 1, wrapping at 16 bits).
inline DecodedSong countingSong(std::uint32_t frames) {
    DecodedSong song;
    song.duration = static_cast<double>(frames) / PcmFormat::SampleRate;
    song.pcm.resize(std::size_t{frames} * PcmFormat::BytesPerFrame);
    for (std::size_t sample = 0; sample < song.pcm.size() / 2; ++sample) {
        song.pcm[2 * sample] = static_cast<std::uint8_t>(sample);
        song.pcm[2 * sample + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return song;
}

} // namespace vantorel::test
