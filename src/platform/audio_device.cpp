/*
 * Implements AudioDevice on SDL. openAudioDevice takes a reference to the audio subsystem, then
 * open asks for 16-bit stereo at 44100 Hz with 1024-frame fills and records what SDL granted. SDL
 * calls the static callback on its own thread, and the callback hands each buffer to the stored
 * AudioFill. The device stays paused until start. The destructor closes the device before
 * releasing the subsystem reference.
 */
#include "platform/audio_device.h"

#include <SDL.h>

#include <cstring>

namespace vantorel::platform {
namespace {

constexpr int SampleRate = 44100;
constexpr Uint16 RequestedFrames = 1024; // about 23 ms per fill

std::string sdlError(const char* fallback) {
    const char* text = SDL_GetError();
    // SDL_GetError can return an empty text; the fallback keeps the failure message meaningful in
    // that case.
    return text != nullptr && *text != '\0' ? text : fallback;
}

class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(AudioFill fill) : fill_(std::move(fill)) {}

    ~SdlAudioDevice() override {
        if (id_ != 0) {
            SDL_CloseAudioDevice(id_); // waits for a running callback to return
        }
        // This balances the SDL_InitSubSystem in openAudioDevice and comes after the device is
        // closed, so no callback is still running.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    // Returns the failure text, empty on success.
    std::string open() {
        SDL_AudioSpec wanted{};
        wanted.freq = SampleRate;
        wanted.format = AUDIO_S16LSB;
        wanted.channels = 2;
        wanted.samples = RequestedFrames;
        wanted.callback = &SdlAudioDevice::callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // No changes allowed: SDL converts to whatever the hardware plays.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (id_ == 0) {
            return sdlError("the audio device cannot be opened");
        }
        // obtained.samples is the fill size SDL actually granted, which may differ from
        // RequestedFrames.
        bufferFrames_ = obtained.samples;
        const char* driver = SDL_GetCurrentAudioDriver();
        // With SDL's dummy driver nothing is heard, so audible() reports false.
        audible_ = driver != nullptr && std::strcmp(driver, "dummy") != 0;
        return {};
    }

    void start() override { SDL_PauseAudioDevice(id_, 0); }
    std::uint32_t bufferFrames() const override { return bufferFrames_; }
    bool audible() const override { return audible_; }

private:
    // userdata is `this`, set in open, so the static callback reaches fill_. length is in bytes,
    // not frames.
    static void SDLCALL callback(void* user, Uint8* stream, int length) {
        auto& device = *static_cast<SdlAudioDevice*>(user);
        device.fill_(stream, static_cast<std::uint32_t>(length));
    }

    AudioFill fill_;
    SDL_AudioDeviceID id_ = 0;
    std::uint32_t bufferFrames_ = 0;
    bool audible_ = false;
};

} // namespace

AudioDeviceOpening openAudioDevice(AudioFill fill) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return {nullptr, sdlError("the audio system cannot be started")};
    }
    // From here the device owns one reference to the audio subsystem.
    auto device = std::make_unique<SdlAudioDevice>(std::move(fill));
    std::string failure = device->open();
    // On failure, device is destroyed on return. Its id_ is still 0, so its destructor only
    // releases the subsystem reference taken above.
    if (!failure.empty()) {
        return {nullptr, failure};
    }
    return {std::move(device), {}};
}

} // namespace vantorel::platform
