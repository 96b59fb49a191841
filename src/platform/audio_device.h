#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantorel::platform {

// Writes the next `byteCount` bytes of signed 16-bit stereo 44100 Hz frames to `out`.
// Runs on the device's own thread.
using AudioFill = std::function<void(std::uint8_t* out, std::uint32_t byteCount)>;

// An open audio output in that format. No fill call runs before start() or after the destructor
// has returned.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void start() = 0;
    // Frames that each fill call asks for: what is queued ahead of what is heard.
    virtual std::uint32_t bufferFrames() const = 0;
    // False when the output goes nowhere (SDL's dummy driver), so it cannot keep time.
    virtual bool audible() const = 0;
};

struct AudioDeviceOpening {
    std::unique_ptr<AudioDevice> device; // none when no output could be opened
    std::string failure;                 // why not, when there is none
};

// Opens the default output for signed 16-bit stereo at 44100 Hz, converting where the hardware
// differs.
AudioDeviceOpening openAudioDevice(AudioFill fill);

} // namespace vantorel::platform
