/*
 * Keeps compiled shader stages on disk, keyed by the main file's contents and by the contents of
 * every file that an earlier compile of it included. A lookup hashes the main file into a manifest
 * name and reads that manifest's include sets, newest first and at most eight. For each set it
 * hashes what the named files hold now and opens the entry with the resulting name, accepting it
 * only when the entry's recorded digests match. A store writes the entry before the manifest, so a
 * manifest is only updated after its entry was written. Every file carries a magic, length and
 * SHA-256 header. The first write failure turns storing off for the run with one warning, and the
 * folder is trimmed by last use once it outgrows its limit.
 */
#include "shaders/development/shader_cache.h"

#include "assets/data_paths.h"
#include "error.h"
#include "platform/file_replacement.h"
#include "shaders/development/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <system_error>

namespace vantorel {
namespace fs = std::filesystem;

namespace {

// Every cache file begins with these eight bytes, followed by the payload size and the payload's
// digest.
constexpr char Magic[8] = {'V', 'N', 'T', 'R', 'L', 'C', '0', '1'};
// Eight magic bytes, an 8-byte payload size and the 32-byte digest: 48 bytes.
constexpr std::size_t HeaderSize = sizeof(Magic) + 8 + SHA256_DIGEST_SIZE;
// Files larger than this are not cache files: nothing is read from them.
constexpr std::uint64_t MaxFileBytes = std::uint64_t{64} << 20;
// Include sets one manifest remembers.
constexpr std::size_t ManifestSets = 8;
// After going over the limit the folder is trimmed to this share of it, so that the next stores
// do not each trim again.
constexpr std::uint64_t TrimPercent = 75;
// A temporary file this old was left by a process that ended while writing.
constexpr auto StaleTemporary = std::chrono::minutes(10);
// Files being written start with a dot (platform::FileReplacement); entries never do.
constexpr char TemporaryMark = '.';

// Writes the low `bytes` bytes of value, least significant first; for example, 0x0102 with 4 bytes
// gives 02 01 00 00.
void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

// A 4-byte length followed by the raw bytes; Reader::text reads it back.
void putText(std::string& out, const std::string& text) {
    putNumber(out, text.size(), 4);
    out += text;
}

// Reads the fields of a payload, failing for good at the first that does not fit.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    std::uint64_t number(int bytes) {
        // Once a read falls short, every later read returns 0 or empty, so callers can check
        // success once at the end.
        if (!ok_ || rest_.size() < static_cast<std::size_t>(bytes)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]))
                     << (8 * i);
        }
        rest_.remove_prefix(static_cast<std::size_t>(bytes));
        return value;
    }
    std::string text() {
        const std::uint64_t size = number(4);
        // The length is compared with what is left, so a damaged length cannot make it allocate
        // more than the payload holds.
        if (!ok_ || size > rest_.size()) {
            ok_ = false;
            return {};
        }
        std::string value(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return value;
    }
    // A count of items that each take at least `least` bytes: false when they cannot all be there.
    bool count(std::uint64_t items, std::size_t least) const { return ok_ && items <= rest_.size() / least; }
    // True only when every field fitted and no bytes are left over; trailing bytes make the
    // payload invalid.
    bool complete() const { return ok_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool ok_ = true;
};

// The payload of a cache file: its bytes after a header that holds their size and checksum.
std::optional<std::string> readPayload(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    char header[HeaderSize];
    // A short file or a wrong magic is treated the same as no file.
    if (!stream.read(header, sizeof(header)) || std::memcmp(header, Magic, sizeof(Magic)) != 0) {
        return std::nullopt;
    }
    Reader sizeReader(std::string_view(header + sizeof(Magic), 8));
    const std::uint64_t size = sizeReader.number(8);
    // Caps the allocation, so a damaged size field cannot ask for a huge buffer.
    if (size > MaxFileBytes) {
        return std::nullopt;
    }
    std::string payload(size, '\0');
    // Rejects a payload that is short, is followed by extra bytes, or does not match the header's
    // digest, as with a torn or altered file.
    if (!stream.read(payload.data(), static_cast<std::streamsize>(size)) || stream.peek() != EOF ||
        sha256Of(payload) != std::string_view(header + sizeof(Magic) + 8, SHA256_DIGEST_SIZE)) {
        return std::nullopt;
    }
    return payload;
}

std::string withHeader(const std::string& payload) {
    std::string file(Magic, sizeof(Magic));
    putNumber(file, payload.size(), 8);
    file += sha256Of(payload);
    file += payload;
    return file;
}

// Layout: the source count, then each name and digest as texts, then the word count, then each
// word as 4 bytes; parseEntry reads exactly this.
std::string entryPayload(const CachedStage& stage) {
    std::string payload;
    putNumber(payload, stage.sources.size(), 4);
    for (const SourceDigest& source : stage.sources) {
        putText(payload, source.name);
        putText(payload, source.sha256);
    }
    putNumber(payload, stage.words.size(), 4);
    for (const std::uint32_t word : stage.words) {
        putNumber(payload, word, 4);
    }
    return payload;
}

std::optional<CachedStage> parseEntry(const std::string& payload) {
    Reader reader(payload);
    CachedStage stage;
    const std::uint64_t sources = reader.number(4);
    // Each source takes at least 8 bytes (two 4-byte lengths), so a count larger than the rest
    // could hold is refused before any loop runs.
    if (!reader.count(sources, 8)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < sources; ++i) {
        std::string name = reader.text();
        stage.sources.push_back({std::move(name), reader.text()});
    }
    const std::uint64_t words = reader.number(4);
    // Each word takes 4 bytes; checking before resize keeps a bad count from causing a large
    // allocation.
    if (!reader.count(words, 4)) {
        return std::nullopt;
    }
    stage.words.resize(words);
    for (std::uint32_t& word : stage.words) {
        word = static_cast<std::uint32_t>(reader.number(4));
    }
    // store never writes an entry without words, so one read back empty is treated as damaged.
    if (!reader.complete() || stage.words.empty()) {
        return std::nullopt;
    }
    return stage;
}

std::string manifestPayload(const std::vector<std::vector<std::string>>& sets) {
    std::string payload;
    putNumber(payload, sets.size(), 4);
    for (const std::vector<std::string>& names : sets) {
        putNumber(payload, names.size(), 4);
        for (const std::string& name : names) {
            putText(payload, name);
        }
    }
    return payload;
}

std::optional<std::vector<std::vector<std::string>>> parseManifest(const std::string& payload) {
    Reader reader(payload);
    std::vector<std::vector<std::string>> sets;
    const std::uint64_t count = reader.number(4);
    // Each set's count and each name's length take 4 bytes, the least that any item here can take.
    if (!reader.count(count, 4)) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t names = reader.number(4);
        if (!reader.count(names, 4)) {
            return std::nullopt;
        }
        std::vector<std::string>& set = sets.emplace_back();
        for (std::uint64_t k = 0; k < names; ++k) {
            set.push_back(reader.text());
        }
    }
    if (!reader.complete()) {
        return std::nullopt;
    }
    return sets;
}

// The name of the entry of a compile that read `sources`, for the manifest key `manifest`.
std::string entryKey(const std::string& manifest, const std::vector<SourceDigest>& sources) {
    // Hashes the manifest key, the number of sources, and each name and digest as length-prefixed
    // fields, so the same files with different contents give a different entry name; the hex
    // digest becomes the file name.
    Sha256 hash;
    hash.field(manifest).number(sources.size());
    for (const SourceDigest& source : sources) {
        hash.field(source.name).field(source.sha256);
    }
    return hexOf(hash.digest());
}

// What the files `names` hold now, as a compile would read them.
std::optional<std::vector<SourceDigest>> currentDigests(const fs::path& dataDirectory,
                                                        const std::vector<std::string>& names) {
    std::vector<SourceDigest> digests;
    for (const std::string& name : names) {
        // A name that would leave the data directory makes the whole set unusable rather than
        // being read.
        if (!staysInside(dataDirectory, name)) {
            return std::nullopt;
        }
        const std::optional<std::string> text = readSourceText(dataDirectory / name);
        // A missing file gets an empty digest, as a compile that could not read it records, so a
        // set that names an absent file can still match.
        digests.push_back({name, text ? sha256Of(*text) : std::string()});
    }
    return digests;
}

// Marks a file as just used, for the trim that removes the files used longest ago.
void touch(const fs::path& path) { utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

} // namespace

ShaderCache::ShaderCache(fs::path folder, std::string identity, std::ostream& warnings, std::uint64_t maxBytes)
    : folder_(std::move(folder)), identity_(std::move(identity)), warnings_(warnings), maxBytes_(maxBytes) {}

std::string ShaderCache::manifestKey(const std::string& name, gpu::ProgramStage stage,
                                     const std::string& fileDigest) const {
    // The fixed tag, compiler identity, stage index and entry point, normalized name and main
    // file's digest all go into the key, so a change to any of them gives a different manifest.
    return hexOf(Sha256()
                     .field("vantorel stage")
                     .field(identity_)
                     .number(static_cast<std::uint64_t>(gpu::stageIndex(stage)))
                     .field(gpu::StageEntryPoints[gpu::stageIndex(stage)])
                     .field(name)
                     .field(fileDigest)
                     .digest());
}

std::optional<std::vector<std::vector<std::string>>> ShaderCache::readManifest(const fs::path& path) const {
    const std::optional<std::string> payload = readPayload(path);
    return payload ? parseManifest(*payload) : std::nullopt;
}

std::optional<CachedStage> ShaderCache::find(const fs::path& dataDirectory, const std::string& name,
                                             gpu::ProgramStage stage) {
    // A name that fails the data check ends the lookup before any file is read.
    if (!isSafeDataName(dataDirectory, name)) {
        return std::nullopt;
    }
    const std::optional<std::string> text = readSourceText(dataDirectory / name);
    if (!text) {
        return std::nullopt;
    }
    // Normalizing gives fx/./a.hlsl and fx/a.hlsl the same key and makes the name comparable with
    // the first recorded source.
    const std::string normalName = fs::path(name).lexically_normal().generic_string();
    const std::string manifest = manifestKey(normalName, stage, sha256Of(*text));
    const fs::path manifestPath = folder_ / ("m-" + manifest);
    const auto sets = readManifest(manifestPath);
    if (!sets) {
        return std::nullopt;
    }
    for (const std::vector<std::string>& names : *sets) {
        // store puts the main file's own name first in each set, so a set that begins with another
        // name cannot apply.
        if (names.empty() || names.front() != normalName) {
            continue;
        }
        const std::optional<std::vector<SourceDigest>> digests = currentDigests(dataDirectory, names);
        if (!digests) {
            continue;
        }
        const fs::path entryPath = folder_ / ("e-" + entryKey(manifest, *digests));
        const std::optional<std::string> payload = readPayload(entryPath);
        std::optional<CachedStage> entry = payload ? parseEntry(*payload) : std::nullopt;
        // Comparing the recorded digests guards against a wrong entry behind the computed name; a
        // hit touches both files so the trim keeps them.
        if (entry && entry->sources == *digests) {
            touch(entryPath);
            touch(manifestPath);
            return entry;
        }
    }
    return std::nullopt;
}

void ShaderCache::store(const std::string& name, gpu::ProgramStage stage, const CachedStage& compiled) {
    const std::string normalName = fs::path(name).lexically_normal().generic_string();
    // A stage is kept only with the main file first, a real digest for it and some code, since
    // find could not locate anything else.
    if (compiled.sources.empty() || compiled.sources.front().name != normalName ||
        compiled.sources.front().sha256.empty() || compiled.words.empty()) {
        return;
    }
    if (!createFolder()) {
        return;
    }
    const std::string manifest = manifestKey(normalName, stage, compiled.sources.front().sha256);
    const std::string entry = withHeader(entryPayload(compiled));
    // The entry is written before the manifest; if that write fails, the function returns before
    // the manifest is touched.
    if (!write(folder_ / ("e-" + entryKey(manifest, compiled.sources)), entry)) {
        return;
    }
    std::vector<std::string> names;
    for (const SourceDigest& source : compiled.sources) {
        names.push_back(source.name);
    }
    const fs::path manifestPath = folder_ / ("m-" + manifest);
    std::vector<std::vector<std::string>> sets =
        readManifest(manifestPath).value_or(std::vector<std::vector<std::string>>{});
    // Moves this set to the front: an equal set is removed first, then the list is cut to
    // ManifestSets, dropping the oldest sets.
    std::erase(sets, names);
    sets.insert(sets.begin(), std::move(names));
    sets.resize(std::min(sets.size(), ManifestSets));
    const std::string manifestFile = withHeader(manifestPayload(sets));
    if (write(manifestPath, manifestFile)) {
        // Adds both files' sizes to the running total, which may start a trim.
        keepUnderLimit(entry.size() + manifestFile.size());
    }
}

bool ShaderCache::hasMark(const std::string& key) {
    // A mark is an empty-payload file named by the digest of its key, so every key maps to a
    // fixed-length name; a hit refreshes its use time.
    const fs::path path = folder_ / ("k-" + hexOf(sha256Of(key)));
    if (!readPayload(path)) {
        return false;
    }
    touch(path);
    return true;
}

void ShaderCache::mark(const std::string& key) {
    if (!createFolder()) {
        return;
    }
    // An empty payload still gets the magic, a zero size and the empty string's digest, so
    // readPayload accepts it.
    const std::string file = withHeader({});
    if (write(folder_ / ("k-" + hexOf(sha256Of(key))), file)) {
        keepUnderLimit(file.size());
    }
}

bool ShaderCache::createFolder() {
    {
        const std::lock_guard lock(mutex_);
        // Once a failure has turned storing off, no further folder creation or writes are tried.
        if (!storing_) {
            return false;
        }
    }
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        fail(error.message());
        return false;
    }
    return true;
}

bool ShaderCache::write(const fs::path& path, const std::string& bytes) {
    errno = 0; // the failed call sets it; the replacement keeps it while it is dropped
    try {
        platform::replaceFile(path, platform::bytesOf(bytes));
        return true;
    } catch (const Error&) {
        // Falls back to EIO when the failure left errno at zero, so the warning always names a
        // reason.
        fail(std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
}

void ShaderCache::fail(const std::string& reason) {
    const std::lock_guard lock(mutex_);
    // Only the first failure warns; later ones find storing already off.
    if (storing_) {
        storing_ = false;
        warnings_ << "Shader cache: cannot write " << folder_.string() << " (" << reason
                  << "); shaders are compiled without it" << std::endl;
    }
}

void ShaderCache::keepUnderLimit(std::uint64_t added) {
    const std::lock_guard lock(mutex_);
    // After the first scan the size is kept as a running total, so the folder is only rescanned
    // once the limit is passed; before any scan, every call scans.
    if (size_) {
        *size_ += added;
        if (*size_ <= maxBytes_) {
            return;
        }
    }
    struct File {
        fs::path path;
        fs::file_time_type used;
        std::uint64_t size;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& item : fs::directory_iterator(folder_, error)) {
        std::error_code itemError;
        const std::string fileName = item.path().filename().string();
        const auto used = item.last_write_time(itemError);
        // Items that are not regular files count as zero bytes; an error on any item skips it.
        const std::uint64_t size = item.is_regular_file(itemError) ? item.file_size(itemError) : 0;
        if (itemError) {
            continue;
        }
        if (fileName.starts_with(TemporaryMark)) {
            // Temporary files younger than StaleTemporary may belong to a writer still at work, so
            // they are left alone; temporary files never count toward the total.
            if (now - used > StaleTemporary) {
                fs::remove(item.path(), itemError);
            }
            continue;
        }
        // Only entry, manifest and mark files are counted and may be removed; any other file in
        // the folder is left alone.
        if (fileName.starts_with("e-") || fileName.starts_with("m-") || fileName.starts_with("k-")) {
            files.push_back({item.path(), used, size});
            total += size;
        }
    }
    if (total > maxBytes_) {
        std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.used < b.used; });
        // Divides before multiplying so the product cannot overflow; for example, a 1000000-byte
        // limit trims to 750000.
        const std::uint64_t target = maxBytes_ / 100 * TrimPercent;
        for (const File& file : files) {
            // The least recently used files go first until the total is at or below the target; a
            // file that cannot be removed keeps its size counted.
            if (total <= target) {
                break;
            }
            std::error_code removeError;
            if (fs::remove(file.path, removeError)) {
                total -= file.size;
            }
        }
    }
    // The scanned total becomes the baseline that later stores add to.
    size_ = total;
}

} // namespace vantorel
