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

// A stereo MPEG-1 layer 3 frame at 44100 Hz carries 1152 sample frames in at least 104 bytes
// (32 kbit/s, the lowest bit rate).
constexpr std::uint64_t SamplesPerMpegFrame = 1152;
constexpr std::uint64_t MinMpegFrameBytes = 104;

// The buffer reserved up front is the stated length, as far as the file's bytes can hold it,
// and never more than this (about 3 minutes); a longer song grows it as it decodes.
constexpr std::uint64_t MaxReservedPcmBytes = std::uint64_t{32} << 20;
// Bytes asked of the decoder at a time.
constexpr std::size_t DecodeStepBytes = std::size_t{1} << 18;

// The PCM bytes `fileSize` bytes of such frames can hold, with one frame to spare.
std::uint64_t pcmBytesFileCanHold(std::uint64_t fileSize) {
    return (fileSize / MinMpegFrameBytes + 1) * SamplesPerMpegFrame * PcmFormat::BytesPerFrame;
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

Handle createDecoder(const std::string& name, long extraFlags) {
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle) {
        failDecoder("cannot create the MP3 decoder for", name, mpg123_plain_strerror(error));
    }
    mpg123_handle* h = handle.get();
    // Gapless: encoder delay and padding are cut, so the length is right to the sample. One
    // stream: decoding ends where an Info tag says the track ends, and nothing appended after it
    // (another stream, another format) is played. No resampling and no channel mixing: the
    // stream's own rate and channels are what is checked.
    const long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_FRANKENSTEIN | extraFlags;
    bool configured = mpg123_param(h, MPG123_ADD_FLAGS, flags, 0) == MPG123_OK &&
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

Handle openStream(const std::string& name, MemoryReader& reader, long extraFlags) {
    Handle handle = createDecoder(name, extraFlags);
    mpg123_handle* h = handle.get();
    if (mpg123_replace_reader_handle(h, MemoryReader::read, MemoryReader::seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(h, &reader) != MPG123_OK) {
        failDecoder("cannot open", name, mpg123_strerror(h));
    }
    checkStreamFormat(h, name);
    return handle;
}

// True for an Info tag whose frame count cannot even hold the encoder delay and padding it
// states: its track would end before it starts. Such a tag is wrong, and the stream is decoded
// as if it had none.
bool statesImpossibleLength(mpg123_handle* h) {
    long encoderDelay = -1;
    return mpg123_getstate(h, MPG123_ENC_DELAY, &encoderDelay, nullptr) == MPG123_OK && encoderDelay >= 0 &&
           mpg123_length(h) < 0;
}

// What to reserve for the decoded sound: the length the stream states (an encoder's Info tag or
// an estimate), but only as far as the file's bytes could hold it and the reservation cap allows.
std::size_t reservedPcmBytes(mpg123_handle* h, std::uint64_t fileSize) {
    const off_t stated = mpg123_length(h);
    if (stated <= 0) {
        return 0;
    }
    const std::uint64_t statedBytes = static_cast<std::uint64_t>(stated) * PcmFormat::BytesPerFrame;
    return static_cast<std::size_t>(
        std::min({statedBytes, pcmBytesFileCanHold(fileSize), MaxReservedPcmBytes}));
}

[[noreturn]] void failTooLong(const std::string& name) {
    throw Error("musicplayer: " + name + " lasts longer than the " +
                std::to_string(MaxPcmBytes / PcmFormat::BytesPerSecond) + " s a sound track may last");
}

// Decodes the rest of the stream into `pcm`, which grows as the sound arrives: the song is as
// long as what decodes, whatever length the stream states.
void decodeAll(mpg123_handle* h, const std::string& name, std::vector<std::uint8_t>& pcm,
               const std::atomic<bool>* cancelled) {
    std::size_t written = 0;
    while (true) {
        if (written > MaxPcmBytes) {
            failTooLong(name);
        }
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            throw Error("musicplayer: decoding of " + name + " cancelled");
        }
        pcm.resize(written + DecodeStepBytes);
        std::size_t done = 0;
        const int result = mpg123_read(h, pcm.data() + written, DecodeStepBytes, &done);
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
    pcm.resize(written / PcmFormat::BytesPerFrame * PcmFormat::BytesPerFrame);
    if (pcm.capacity() - pcm.size() > pcm.size() / 8) {
        pcm.shrink_to_fit();
    }
}

} // namespace

DecodedSong decodeMp3(const DataFile& file, const std::atomic<bool>* cancelled) {
    const std::string& name = file.name;
    MemoryReader reader{file.bytes, file.size};
    Handle handle = openStream(name, reader, 0); // closed before the reader goes
    if (statesImpossibleLength(handle.get())) {
        handle.reset();
        reader.position = 0;
        handle = openStream(name, reader, MPG123_IGNORE_INFOFRAME);
    }
    mpg123_handle* h = handle.get();

    DecodedSong song;
    try {
        song.pcm.reserve(reservedPcmBytes(h, file.size));
        decodeAll(h, name, song.pcm, cancelled);
    } catch (const std::bad_alloc&) {
        throw Error("musicplayer: not enough memory for the decoded sound of " + name);
    }
    song.duration = static_cast<double>(song.pcm.size() / PcmFormat::BytesPerFrame) / PcmFormat::SampleRate;
    return song;
}

} // namespace vantorel
