#pragma once

#include "assets/data_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// One registered data file: its bytes stay valid and unchanged until the registry is destroyed.
// `bytes` points into `storage` when the registry owns them (`ownsBytes`), else at bytes that
// live as long as the program.
struct DataFile {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    bool ownsBytes = true;
    std::string name;
};

// Called after each file read from its source with the running byte total (the loading indicator).
using FileLoadedCallback = std::function<void(std::uint32_t loadedBytes)>;

// Grey level of the loading indicator after `loadedBytes` bytes; darkens to 0 at 92 MiB.
float loadingGrey(std::uint32_t loadedBytes);

// The registry through which every data file is read from its source or created in memory.
// Entries are kept in byte-wise name order, inserted once, never removed, and never replaced
// except in a live run (enableReplacement), where an entry's DataFile keeps its address and takes
// the new bytes.
class DataFiles {
public:
    using Entries = std::map<std::string, std::unique_ptr<DataFile>>;

    // Reads names from the folder `dataDirectory` ("Data" for the program);
    // `console` receives the progress lines.
    DataFiles(std::filesystem::path dataDirectory, std::ostream& console);

    // Reads names from `source`; the registry has no data folder.
    DataFiles(std::unique_ptr<DataSource> source, std::ostream& console);

    void setFileLoadedCallback(FileLoadedCallback callback);

    // The entry registered under `name`, read whole from the source on first use.
    const DataFile& getDataFile(const std::string& name);

    // Registers a copy of `size` bytes under `name`; an existing entry is kept unchanged.
    void createDataFile(const std::string& name, const void* bytes, std::uint32_t size);

    // Live reload. Allows replaceDataFile; set for a live run only.
    void enableReplacement() { replaceable_ = true; }
    // Gives the entry `name` these bytes, registering it if it is new; the DataFile keeps its
    // address. Throws Error without enableReplacement().
    void replaceDataFile(const std::string& name, std::vector<std::uint8_t> bytes);
    // Whether `name` is registered or anything stands at that name in the source (a file that
    // cannot be read included).
    bool exists(const std::string& name) const;
    // Reads `name` from the source as getDataFile would, without registering or reporting it.
    // Touches nothing but the source, so it may run on another thread while the registry is used.
    DataFile readFresh(const std::string& name) const;

    const Entries& entries() const { return entries_; }
    std::uint32_t loadedBytes() const { return loadedBytes_; }
    // The folder names are read from, when the registry reads from one.
    const std::optional<std::filesystem::path>& dataDirectory() const { return dataDirectory_; }

private:
    const DataFile& insert(const std::string& name, DataContents contents);

    std::unique_ptr<DataSource> source_;
    std::optional<std::filesystem::path> dataDirectory_;
    std::ostream& console_;
    FileLoadedCallback fileLoaded_;
    Entries entries_;
    std::uint32_t loadedBytes_ = 0;
    bool replaceable_ = false;
};

// The program's registry, fixed when the program is linked: `vantorel` reads the folder "Data";
// `vantorel-release` serves the tables of an export built into it.
DataFiles openProgramData(std::ostream& console);

} // namespace vantorel
