/*
 * Reads and writes the text form of track keys. Key declarations become a map from track name to
 * keys sorted by row, and trackFileText writes them back. readTrackFile checks each attribute in
 * readKey, then sorts each track's keys, drops repeated rows and bounds the count. Writing uses
 * valueText and quoted so that the values and names are in forms the reader takes back unchanged.
 * Every failure throws Error naming the file.
 */
#include "scene/track_file.h"

#include "assets/data_files.h"
#include "decl/declarations.h"
#include "decl/value_readers.h"
#include "error.h"
#include "printable_text.h"
#include "scene/scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantorel {
namespace {

[[noreturn]] void fail(const DataFile& file, const std::string& message) {
    throw Error("Error in " + file.name + " : " + message);
}

TrackKey readKey(const Declaration& declaration, const DataFile& file, const std::string& track) {
    TrackKey key;
    if (const char* row = findAttribute(declaration, "row")) {
        const double number = convertDouble(row);
        // The range test is done on the double: NaN fails both comparisons, and 2147483648 fails
        // the upper bound before anything is cast to 32 bits.
        if (!(number >= 0 && number < RowLimit)) {
            fail(file, "row " + std::string(row) + " of track " + track + " is not from 0 to 2147483647");
        }
        // The text is converted a second time as an integer for the stored row; the double only
        // serves to bound it.
        key.row = static_cast<std::uint32_t>(convertInt(row));
    }
    if (const char* value = findAttribute(declaration, "value")) {
        key.value = convertFloat(value);
        // Rejects infinite and NaN values, which trackValue would otherwise carry into every
        // interpolated value.
        if (!std::isfinite(key.value)) {
            fail(file, "value " + std::string(value) + " of track " + track + " is not a finite number");
        }
    }
    if (const char* name = findAttribute(declaration, "interpolation")) {
        const std::optional<Interpolation> interpolation = interpolationNamed(name);
        if (!interpolation) {
            fail(file, "interpolation \"" + std::string(name) + "\" of track " + track +
                           " is not step, linear, smooth or ramp");
        }
        key.interpolation = *interpolation;
    }
    return key;
}

// A value as the shortest text that reads back as the same float; quoted when it has an exponent
// sign, which a bare number cannot hold.
std::string valueText(float value) {
    // The buffer is well above the length of any float's shortest form, so to_chars does not fail
    // and result.ptr marks the end of the text.
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    std::string written(text, result.ptr);
    // For example, 1e20f is written "1e+20" with quotes, while 1e-05 stays bare.
    return written.find('+') == std::string::npos ? written : "\"" + written + "\"";
}

// `name` between quotes that read it back unchanged: a quote ends a value unless a backslash
// stands before it.
std::string quoted(const std::string& name) {
    for (const char quote : {'"', '\''}) {
        // A trailing backslash would escape the closing quote, so a name ending in one fails with
        // both kinds of quote.
        bool carries = name.empty() || name.back() != '\\';
        for (std::size_t i = 0; carries && i < name.size(); ++i) {
            // Every occurrence of this quote character must have a backslash before it. For
            // example, a"b fails with double quotes but carries with single quotes as 'a"b'.
            carries = name[i] != quote || (i > 0 && name[i - 1] == '\\');
        }
        if (carries) {
            return quote + name + quote;
        }
    }
    // Reached only when the name ends in a backslash or holds both kinds of quote unescaped.
    throw Error("Cannot write track " + name + " to a track file: no quoting carries its name");
}

} // namespace

std::string trackFileName(const Scene& first) {
    // An unset tracks field on the first scene falls back to the default name.
    return first.tracks.value_or(DefaultTrackFile);
}

TrackKeys readTrackFile(const DataFile& file) {
    DeclarationTree tree;
    parseDeclarations(file, tree);
    TrackKeys keys;
    for (const Declaration& declaration : tree) {
        if (declaration.name != "Key") {
            continue;
        }
        const char* track = findAttribute(declaration, "track");
        // A missing attribute and an empty name both fail.
        if (!track || *track == '\0') {
            fail(file, "a Key names no track");
        }
        // The map entry is made at a track's first key, and keys are appended in file order until
        // sorting.
        keys[track].push_back(readKey(declaration, file, track));
    }
    // Sorted by row; of two keys on one row the first in the file stays.
    for (auto& [track, trackKeys] : keys) {
        // The sort is stable, so the keys on one row keep their file order, and unique keeps the
        // first of each run. For example, rows 5(a), 3, 5(b) sort to 3, 5(a), 5(b) and end as 3,
        // 5(a).
        std::stable_sort(trackKeys.begin(), trackKeys.end(),
                         [](const TrackKey& a, const TrackKey& b) { return a.row < b.row; });
        trackKeys.erase(std::unique(trackKeys.begin(), trackKeys.end(),
                                    [](const TrackKey& a, const TrackKey& b) { return a.row == b.row; }),
                        trackKeys.end());
        // Counted after repeated rows are dropped, so duplicates do not push a track over the
        // limit.
        if (trackKeys.size() > MaxTrackKeys) {
            fail(file, "track " + track + " has " + std::to_string(trackKeys.size()) + " keys, more than " +
                           std::to_string(MaxTrackKeys));
        }
    }
    return keys;
}

TrackKeys loadTrackFile(DataFiles& files, const Scene& first) {
    const std::string name = trackFileName(first);
    // A name the scene gives explicitly is always passed to getDataFile. Only the default name may
    // be absent without error.
    if (!first.tracks && !files.exists(name)) {
        return {};
    }
    return readTrackFile(files.getDataFile(name));
}

std::string trackFileText(const TrackKeys& keys) {
    std::string text;
    // The map is iterated in name order; each track's keys are written in the order they are
    // stored.
    for (const auto& [track, trackKeys] : keys) {
        // Quoted once per track. If it throws, the partly built text is discarded with the
        // exception.
        const std::string name = quoted(track);
        for (const TrackKey& key : trackKeys) {
            text += "Key { track = " + name + " row = " + std::to_string(key.row) +
                    " value = " + valueText(key.value) + " interpolation = \"" +
                    interpolationName(key.interpolation) + "\" }\n";
        }
    }
    return text;
}

} // namespace vantorel
