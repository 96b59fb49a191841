/*
 * Keeps data files in a byte-wise name-ordered registry that reads each one once through a
 * DataSource (FolderSource over a directory on disk unless another is given) and hands out
 * references whose address never changes. insert and fill set a DataFile's storage, bytes, size
 * and ownsBytes together, from owned bytes or from a span used in place. loadedBytes_ grows with
 * every read, creation and replacement. readFresh goes through the source alone.
 */
#include "assets/data_files.h"

#include "assets/data_paths.h"
#include "error.h"
#include "printable_text.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <ostream>
#include <system_error>

namespace vantorel {
namespace fs = std::filesystem;

namespace {

constexpr double IndicatorBytes = 96468992.0; // 92 MiB: the indicator reaches black here

std::vector<std::uint8_t> readWholeFile(const fs::path& directory, const std::string& name) {
    // is_regular_file follows links, so a link to a regular file passes, while a directory or a
    // missing path gets the same message as an unsafe name.
    if (!isSafeDataName(directory, name)) {
        throw Error("Cannot open " + name);
    }
    const fs::path path = directory / fs::path(name);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw Error("Cannot open " + name);
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw Error("Cannot open " + name);
    }
    // The size comes from seeking to the end; a failed tellg gives -1 and lands in the read error.
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0 || !stream) {
        throw Error("Cannot read " + name);
    }
    // DataFile::size is 32 bits, so 4294967295 bytes is the largest file accepted and 4294967296
    // is refused.
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("File too large (4 GiB or more): " + name);
    }
    std::vector<std::uint8_t> bytes;
    try {
        // An allocation failure becomes an Error naming the file and its size rather than escaping
        // as std::bad_alloc.
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw Error("Cannot read " + name + ": not enough memory for its " + std::to_string(size) + " bytes");
    }
    // An empty file skips the read and yields an empty vector.
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw Error("Cannot read " + name);
    }
    return bytes;
}

// Reads names from a folder on disk; names must stay inside it.
class FolderSource : public DataSource {
public:
    explicit FolderSource(fs::path directory) : directory_(std::move(directory)) {}

    DataContents read(const std::string& name) const override { return readWholeFile(directory_, name); }

    // A name that leaves the folder exists as far as this asks: reading it gives the error.
    bool exists(const std::string& name) const override {
        if (!isSafeDataName(directory_, name)) {
            return true;
        }
        std::error_code error;
        // symlink_status does not follow a link, so a dangling link counts as present and its read
        // fails later.
        return fs::exists(fs::symlink_status(directory_ / fs::path(name), error));
    }

private:
    fs::path directory_;
};

} // namespace

float loadingGrey(std::uint32_t loadedBytes) {
    // At 48234496 bytes, half the mark, the fraction is 0.5 and the grey 0.5.
    const float fraction = static_cast<float>(static_cast<double>(loadedBytes) / IndicatorBytes);
    return 1.0f - fraction;
}

DataFiles::DataFiles(fs::path dataDirectory, std::ostream& console)
    : source_(std::make_unique<FolderSource>(dataDirectory)), dataDirectory_(std::move(dataDirectory)),
      console_(console) {}

DataFiles::DataFiles(std::unique_ptr<DataSource> source, std::ostream& console)
    : source_(std::move(source)), console_(console) {}

void DataFiles::setFileLoadedCallback(FileLoadedCallback callback) { fileLoaded_ = std::move(callback); }

const DataFile& DataFiles::getDataFile(const std::string& name) {
    // Only the first request for a name reads it; if the read throws, nothing is registered,
    // counted or reported.
    if (const auto found = entries_.find(name); found != entries_.end()) {
        return *found->second;
    }
    console_ << "Loading file: " << printable(name) << std::endl;
    const DataFile& file = insert(name, source_->read(name));
    loadedBytes_ += file.size;
    if (fileLoaded_) {
        fileLoaded_(loadedBytes_);
    }
    return file;
}

void DataFiles::createDataFile(const std::string& name, const void* bytes, std::uint32_t size) {
    console_ << "Creating file: " << printable(name) << std::endl;
    // An existing entry keeps its bytes, yet size is still added to loadedBytes_.
    if (!entries_.contains(name)) {
        std::vector<std::uint8_t> copy(size);
        if (size > 0) {
            std::memcpy(copy.data(), bytes, size);
        }
        insert(name, std::move(copy));
    }
    loadedBytes_ += size;
}

namespace {

void fill(DataFile& file, DataContents contents) {
    // Moving the vector keeps its buffer, so bytes points into storage; a span is used in place
    // with storage emptied.
    if (auto* owned = std::get_if<std::vector<std::uint8_t>>(&contents)) {
        file.storage = std::move(*owned);
        file.bytes = file.storage.data();
        file.size = static_cast<std::uint32_t>(file.storage.size());
        file.ownsBytes = true;
    } else {
        const auto fixed = std::get<std::span<const std::uint8_t>>(contents);
        file.storage.clear();
        file.bytes = fixed.data();
        file.size = static_cast<std::uint32_t>(fixed.size());
        file.ownsBytes = false;
    }
}

} // namespace

void DataFiles::replaceDataFile(const std::string& name, std::vector<std::uint8_t> bytes) {
    if (!replaceable_) {
        throw Error("Data files are replaced only in a live run: " + name);
    }
    loadedBytes_ += static_cast<std::uint32_t>(bytes.size());
    if (const auto found = entries_.find(name); found != entries_.end()) {
        // Refilling the existing DataFile keeps its address, so references from getDataFile still
        // name this entry.
        fill(*found->second, std::move(bytes));
        return;
    }
    insert(name, std::move(bytes));
}

bool DataFiles::exists(const std::string& name) const {
    return entries_.contains(name) || source_->exists(name);
}

DataFile DataFiles::readFresh(const std::string& name) const {
    DataFile file;
    // Uses only source_, never entries_, console_ or loadedBytes_.
    fill(file, source_->read(name));
    file.name = name;
    return file;
}

const DataFile& DataFiles::insert(const std::string& name, DataContents contents) {
    // Callers pass only unregistered names. The unique_ptr keeps each DataFile at one address
    // while the map grows, so the reference taken before the move stays valid.
    auto file = std::make_unique<DataFile>();
    fill(*file, std::move(contents));
    file->name = name;
    const DataFile& result = *file;
    entries_.emplace(name, std::move(file));
    return result;
}

} // namespace vantorel
