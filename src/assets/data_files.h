#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

// One registered data file: its bytes stay valid and unchanged until the registry is destroyed.
struct DataFile {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    bool ownsBytes = true;
    std::string name;
};

// Called after each file read from disk with the running byte total (the loading indicator).
using FileLoadedCallback = std::function<void(std::uint32_t loadedBytes)>;

// Grey level of the loading indicator after `loadedBytes` bytes; darkens to 0 at 92 MiB.
float loadingGrey(std::uint32_t loadedBytes);

// The registry through which every data file is read from Data/ or created in memory.
// Entries are kept in byte-wise name order, inserted once, never replaced or removed.
class DataFiles {
public:
    using Entries = std::map<std::string, std::unique_ptr<DataFile>>;

    // `dataDirectory` is where names are resolved ("Data" for the program);
    // `console` receives the progress lines.
    DataFiles(std::filesystem::path dataDirectory, std::ostream& console);

    void setFileLoadedCallback(FileLoadedCallback callback);

    // The entry registered under `name`, read whole from the data directory on first use.
    const DataFile& getDataFile(const std::string& name);

    // Registers a copy of `size` bytes under `name`; an existing entry is kept unchanged.
    void createDataFile(const std::string& name, const void* bytes, std::uint32_t size);

    const Entries& entries() const { return entries_; }
    std::uint32_t loadedBytes() const { return loadedBytes_; }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

private:
    const DataFile& insert(const std::string& name, std::vector<std::uint8_t> bytes);

    std::filesystem::path dataDirectory_;
    std::ostream& console_;
    FileLoadedCallback fileLoaded_;
    Entries entries_;
    std::uint32_t loadedBytes_ = 0;
};

} // namespace vantorel
