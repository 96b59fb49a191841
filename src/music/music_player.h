#pragma once

#include "music/mp3_decoder.h"
#include "music/pcm_format.h"
#include "music/playback_clock.h"
#include "music/song_cursor.h"
#include "platform/audio_device.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

namespace vantorel {

// What a MusicPlayer plays through and keeps time with.
struct MusicOutput {
    std::function<platform::AudioDeviceOpening(platform::AudioFill)> openDevice;
    std::function<std::int64_t()> counterNow; // also called on the device's thread
    std::int64_t counterFrequency = 0;
    std::ostream* console = nullptr; // told once when there is no audio output
};

// The default audio device and the performance counter.
MusicOutput systemMusicOutput(std::ostream& console);

// The decoded sound track and its playback. It plays from the start to the end unless playFrom
// moves it; there is no pause. Without an audible device the performance counter stands in for
// the device, so the clock behaves the same, in silence.
class MusicPlayer {
public:
    MusicPlayer(DecodedSong song, MusicOutput output);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    std::uint32_t pcmSize() const { return static_cast<std::uint32_t>(song_.pcm.size()); }
    const std::vector<std::uint8_t>& pcm() const { return song_.pcm; }
    double duration() const { return song_.duration; }
    std::uint32_t songFrames() const { return pcmSize() / PcmFormat::BytesPerFrame; }

    // Opens the device and plays the whole song from its first frame. Later calls do nothing.
    void start();
    bool started() const { return started_; }
    // True when an audible device is playing the song; false for the counter's stand-in.
    bool playsAudibly() const { return device_ != nullptr; }

    // Sample frames heard so far: 0 before start(), songFrames() once played out.
    std::uint32_t framesPlayed();

    // The output goes on from song frame `frame` (at most songFrames()) at `speed` times the
    // normal rate, resampled. framesPlayed() reads `frame` until the new sound is heard. Before
    // start() it sets where start() begins.
    void playFrom(std::uint32_t frame, double speed);
    double speed() const { return cursor_.speed; }
    // Live reload: plays `song` from now on at the same position and speed (silence where it is
    // shorter); the device goes on without a gap. Main thread.
    void replaceSong(DecodedSong song);

private:
    void fill(std::uint8_t* out, std::uint32_t byteCount); // device thread

    DecodedSong song_;
    MusicOutput output_;
    bool started_ = false;
    std::int64_t startCounter_ = 0; // the counter stand-in: counter value at startFrame_
    std::uint32_t startFrame_ = 0;
    std::unique_ptr<PlaybackClock> clock_;
    std::mutex fillMutex_;          // the song and the device thread's state below, which playFrom
                                    // moves and replaceSong swaps
    SongCursor cursor_;
    std::uint64_t framesConsumed_ = 0;
    std::unique_ptr<platform::AudioDevice> device_; // declared last: closed before the song is freed
};

// Starts `music` when there is one.
void startMusic(MusicPlayer* music);

// Stops the output, frees the song and destroys the player: `music` is empty afterwards.
void stopMusic(std::unique_ptr<MusicPlayer>& music);

// Frames heard / 44100 + 0.016 s: never runs backwards, holds at the song's length + 0.016 s.
double musicSeconds(MusicPlayer& music);
// The same for `frames` frames heard.
double musicSecondsAt(std::uint32_t frames);

// The first song frame at which musicSeconds reads at least `seconds`, within [0, songFrames].
std::uint32_t musicFrameAt(double seconds, std::uint32_t songFrames);

} // namespace vantorel
