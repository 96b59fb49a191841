#pragma once

#include "app/state/app_state.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct StartupSettings {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::optional<std::string> sceneFileName;
    std::string recordFileName = "cam_record.txt";
    bool recordNamed = false; // -record was given
    std::optional<std::string> buildOutputName;
    // Offline capture: frames rendered without window or sound into this folder, or into a
    // video file when the name ends in .mp4, .mkv, .mov or .webm.
    std::optional<std::string> captureDirectory;
    std::int32_t captureFps = 60;
    std::optional<std::int32_t> captureFrames;
    double captureStart = 0;
    // -shard INDEX/COUNT: only part INDEX (from 0) of COUNT consecutive parts of the frames.
    std::optional<std::string> captureShardText;
    bool windowed = false;                      // -window: a normal window instead of full screen
    bool verticalSync = false;                  // -vsync: present with vertical sync
    std::optional<std::string> eventScript;     // -events: input played into the window (tests)
    std::optional<std::string> timingsFile;     // -timings: frame-time figures written at the end
    bool live = false;                          // -live: files that change are loaded again
    bool noCache = false;                       // -nocache: compiled shaders are not kept between runs
    std::optional<std::string> sceneList;       // -scenes "A;B": these scene files in this order
    std::optional<std::string> aspect;          // -aspect W:H: the picture's ratio, bars around it
    TimelineEnd atEnd = TimelineEnd::Wrap;      // -once, -loop: what the end of the timeline does
    bool showHelp = false;                      // -help, --help
    bool showVersion = false;                   // -version, --version
    std::optional<std::string> syncAddress;     // -sync HOST:PORT: a Rocket editor edits the tracks
};

// Reads the options after the program name into `settings`, which holds the desktop size.
// An option takes the next argument whatever it is; one given last without a value is ignored;
// later occurrences win; anything else is skipped. "-window", "-vsync", "-live", "-nocache", "-once",
// "-loop", "-help" and "-version" (also "--help", "--version") take no value; "-scene" and "-scenes"
// replace each other.
void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings);

// What -help prints: how to call `program` and every option, one line each.
void writeUsage(std::ostream& out, const std::string& program);
// What -version prints.
void writeVersion(std::ostream& out);

// Throws a clear message when the screen size, the aspect or the capture options cannot make a
// picture, for -live or -sync with -build or -capture, and for a -sync address that is not
// HOST:PORT.
void checkSettings(const StartupSettings& settings);

struct CaptureShard {
    std::int32_t index = 0;
    std::int32_t count = 1;
};

// The part -shard names; the whole capture without it. Throws when the text is not INDEX/COUNT
// with 0 <= INDEX < COUNT.
CaptureShard captureShard(const StartupSettings& settings);

} // namespace vantorel
