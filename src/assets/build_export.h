#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantorel {

class DataFiles;

// Longest identifier made from a name (a "_N" suffix may follow it).
inline constexpr std::size_t MaxExportIdentifierLength = 200;

// The C identifier of each name, in the order given (the registry's key order): every byte that
// cannot stand in a C identifier becomes '_', a leading digit (or an empty name) gets a '_' in
// front. Identifiers are unique even when compared without regard to letter case, so their
// headers never share a file; they avoid C and C++ keywords and the names filelist.h defines.
// Where one is not free, the earliest name keeps it and later ones get the first free "_2",
// "_3", ... suffix. One longer than MaxExportIdentifierLength is cut to a prefix, "_" and 16 hex
// digits of a hash of the whole name, so that its header's file name stays within the limit of
// every common file system.
std::vector<std::string> exportIdentifiers(const std::vector<std::string>& names);

// The identifiers of the registry's entries, in key order.
std::vector<std::string> exportIdentifiers(const DataFiles& files);

// Throws "Path does not exist: " + path unless `path` is an existing directory: -build checks it
// before anything loads.
void requireExportFolder(const std::string& path);

// Writes every registered data file into the directory `path` as C source: one header per
// entry holding its bytes as an array, then filelist.h listing names, arrays and sizes. Each file
// replaces whatever stands under its name, a symbolic link included, without following it.
// Throws Error when `path` is not an existing directory or a file cannot be written.
void exportDataFiles(const std::string& path, const DataFiles& files, std::ostream& console);

} // namespace vantorel
