#include "music/mp3_decoder.h"

#include "assets/data_files.h"
#include "error.h"
#include "music/pcm_format.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <sys/types.h>

namespace vantorel {
namespace {

// The PCM of one song must fit the 32-bit sizes of the buffer and of a wave file.
constexpr std::uint64_t MaxPcmBytes = (std::numeric_limits<std::uint32_t>::max() - 64) / 4 * 4;

// A stereo MPEG-1 layer 3 frame carries 1152 sample frames in at least its 4-byte header and
// 32 bytes of side information, whatever its bit rate.
constexpr std::uint64_t SamplesPerMpegFrame = 1152;
constexpr std::uint64_t MinMpegFrameBytes = 36;

// The most sample frames `fileSize` bytes of such frames can hold, with one frame to spare.
std::uint64_t framesFileCanHold(std::uint64_t fileSize) {
    return (fileSize / MinMpegFrameBytes + 1) * SamplesPerMpegFrame;
}

[[noreturn]] void failCheck(const char* check, const std::string& explanation) {
    throw Error(std::string("musicplayer: ") + check + " failed: " + explanation);
}

[[noreturn]] void failDecoder(const std::string& what, const std::string& name, const char* reason) {
    throw Error("musicplayer: " + what + " " + name + ": " + reason);
}

// The MP3 bytes of the data file, read in place through the decoder's reader callbacks.
struct MemoryReader {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position = 0;

    static mpg123_ssize_t read(void* handle, void* buffer, std::size_t count) {
        auto& reader = *static_cast<MemoryReader*>(handle);
        const std::size_t available = reader.size - reader.position;
        const std::size_t taken = std::min(count, available);
        if (taken > 0) {
            std::memcpy(buffer, reader.bytes + reader.position, taken);
        }
        reader.position += taken;
        return static_cast<mpg123_ssize_t>(taken);
    }

    static off_t seek(void* handle, off_t offset, int whence) {
        auto& reader = *static_cast<MemoryReader*>(handle);
        off_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<off_t>(reader.position);
        } else if (whence == SEEK_END) {
            base = static_cast<off_t>(reader.size);
        } else if (whence != SEEK_SET) {
            return -1;
        }
        const off_t target = base + offset;
        if (target < 0 || static_cast<std::uint64_t>(target) > reader.size) {
            return -1;
        }
        reader.position = static_cast<std::size_t>(target);
        return target;
    }
};

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

Handle createDecoder(const std::string& name) {
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle) {
        failDecoder("cannot create the MP3 decoder for", name, mpg123_plain_strerror(error));
    }
    mpg123_handle* h = handle.get();
    // Gapless: encoder delay and padding are cut, so the length is right to the sample. No
    // resampling and no channel mixing: the stream's own rate and channels are what is checked.
    bool configured = mpg123_param(h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) == MPG123_OK &&
                      mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) == MPG123_OK &&
                      mpg123_format_none(h) == MPG123_OK;
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; configured && i < rateCount; ++i) {
        configured =
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    if (!configured) {
        failDecoder("cannot configure the MP3 decoder for", name, mpg123_strerror(h));
    }
    return handle;
}

std::string channelWords(int channels) {
    return channels == 1 ? "1 channel (mono)" : std::to_string(channels) + " channels";
}

// The stream must be MPEG layer 3 at 44100 Hz with two channels; checked in that order.
void checkStreamFormat(mpg123_handle* h, const std::string& name) {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_frameinfo2 info{};
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK ||
        mpg123_info2(h, &info) != MPG123_OK) {
        failCheck("mediaType->majortype == WMMEDIATYPE_Audio",
                  name + " holds no MPEG audio stream; the sound track must be an MP3 file");
    }
    if (info.layer != 3) {
        failCheck("inputFormat->wFormatTag == WAVE_FORMAT_MPEGLAYER3",
                  name + " is MPEG layer " + std::to_string(info.layer) +
                      "; the sound track must be MPEG layer 3 (MP3)");
    }
    if (rate != static_cast<long>(PcmFormat::SampleRate)) {
        failCheck("inputFormat->nSamplesPerSec == 44100",
                  name + " is " + std::to_string(rate) + " Hz; the sound track must be 44100 Hz stereo");
    }
    if (channels != PcmFormat::Channels) {
        failCheck("inputFormat->nChannels == 2",
                  name + " has " + channelWords(channels) + "; the sound track must be 44100 Hz stereo");
    }
}

// The stream's length in sample frames. An encoder's Info tag states it exactly, encoder delay
// and padding taken off; without one every frame header is scanned.
std::uint64_t streamFrames(mpg123_handle* h, const std::string& name) {
    long encoderDelay = -1;
    if (mpg123_getstate(h, MPG123_ENC_DELAY, &encoderDelay, nullptr) != MPG123_OK || encoderDelay < 0) {
        if (mpg123_scan(h) != MPG123_OK) {
            failDecoder("cannot scan", name, mpg123_strerror(h));
        }
    }
    const off_t frames = mpg123_length(h);
    if (frames < 0) {
        failDecoder("cannot determine the length of", name, mpg123_strerror(h));
    }
    return static_cast<std::uint64_t>(frames);
}

} // namespace

DecodedSong decodeMp3(const DataFile& file) {
    const std::string& name = file.name;
    MemoryReader reader{file.bytes, file.size};
    Handle handle = createDecoder(name); // closed before the reader goes
    mpg123_handle* h = handle.get();
    if (mpg123_replace_reader_handle(h, MemoryReader::read, MemoryReader::seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, &reader) != MPG123_OK) {
        failDecoder("cannot open", name, mpg123_strerror(h));
    }
    checkStreamFormat(h, name);

    const std::uint64_t frames = streamFrames(h, name);
    const std::uint64_t pcmBytes = frames * PcmFormat::BytesPerFrame;
    if (pcmBytes > MaxPcmBytes) {
        throw Error("musicplayer: " + name + " is " + std::to_string(frames / PcmFormat::SampleRate) +
                    " s long; a sound track may last at most " +
                    std::to_string(MaxPcmBytes / PcmFormat::BytesPerSecond) + " s");
    }
    // An encoder tag states the length; a short file stating hours must not claim their buffer.
    if (frames > framesFileCanHold(file.size)) {
        throw Error("musicplayer: " + name + " states " + std::to_string(frames / PcmFormat::SampleRate) +
                    " s of sound, more than its " + std::to_string(file.size) + " bytes can hold");
    }

    DecodedSong song;
    song.duration = static_cast<double>(frames) / PcmFormat::SampleRate;
    try {
        song.pcm.assign(static_cast<std::size_t>(pcmBytes), 0);
    } catch (const std::bad_alloc&) {
        throw Error("musicplayer: not enough memory for the " + std::to_string(pcmBytes) +
                    " bytes of decoded sound of " + name);
    }

    // Decode straight into the buffer; whatever the stream would deliver past its end is cut.
    std::size_t written = 0;
    while (written < song.pcm.size()) {
        std::size_t done = 0;
        const int result = mpg123_read(h, song.pcm.data() + written, song.pcm.size() - written, &done);
        written += done;
        if (result == MPG123_DONE) {
            break;
        }
        if (result == MPG123_NEW_FORMAT) {
            checkStreamFormat(h, name);
        } else if (result != MPG123_OK) {
            failDecoder("cannot decode", name, mpg123_strerror(h));
        }
    }
    return song;
}

} // namespace vantorel
