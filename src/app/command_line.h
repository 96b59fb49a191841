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
    // The capture's numbers as given; captureNumbers() reads and checks them.
    std::optional<std::string> captureFpsText;    // -fps N: frames per second (60)
    std::optional<std::string> captureFramesText; // -frames N: how many (to the end of the timeline)
    std::optional<std::string> captureStartText;  // -start S: seconds before the first frame (0)
    // -shard INDEX/COUNT: only part INDEX (from 0) of COUNT consecutive parts of the frames.
    std::optional<std::string> captureShardText;
    bool captureClear = false; // -clear: remove another capture's frames from the folder first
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
// replace each other. Each argument skipped or ignored is named in one line on `warnings`.
void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings,
                      std::ostream& warnings);

// What -help prints: how to call `program` and every option, one line each.
void writeUsage(std::ostream& out, const std::string& program);
// What -version prints.
void writeVersion(std::ostream& out);

// Throws a clear message when the screen size, the aspect or the capture options cannot make a
// picture, for -live or -sync with -build or -capture, and for a -sync address that is not
// HOST:PORT.
void checkSettings(const StartupSettings& settings);

inline constexpr std::int32_t MaxCaptureFps = 1000;
inline constexpr double MaxCaptureStartSeconds = 1e6;
inline constexpr std::int32_t MaxCaptureShards = 100000;

struct CaptureNumbers {
    std::int32_t fps = 60;
    std::optional<std::int32_t> frames;
    double startSeconds = 0;
};

// -fps, -frames and -start read whole: -fps a whole number from 1 to MaxCaptureFps, -frames one
// from 0 up, -start a decimal number of seconds from 0 to MaxCaptureStartSeconds. Throws
// "Invalid -fps TEXT: ..." naming the range for anything else (signs, "inf", "nan", "1e9" frames).
CaptureNumbers captureNumbers(const StartupSettings& settings);

struct CaptureShard {
    std::int32_t index = 0;
    std::int32_t count = 1;
};

// The part -shard names; the whole capture without it. Throws when the text is not INDEX/COUNT
// with 0 <= INDEX < COUNT <= MaxCaptureShards.
CaptureShard captureShard(const StartupSettings& settings);

} // namespace vantorel
