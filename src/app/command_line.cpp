#include "app/command_line.h"

#include "app/sync/sync_address.h"
#include "decl/value_readers.h"
#include "error.h"
#include "math/aspect_ratio.h"

#include <ostream>
#include <string_view>

namespace vantorel {
namespace {

constexpr std::int32_t MaxScreenSide = 16384; // the largest 2-D texture every device supports

// One option: its name, whether it takes the next argument, and what it sets.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    void (*apply)(StartupSettings& settings, const std::string& value);
};

constexpr OptionRule Options[] = {
    {"-scene", true,
     [](StartupSettings& s, const std::string& value) {
         s.sceneFileName = value;
         s.sceneList.reset();
     }},
    {"-scenes", true,
     [](StartupSettings& s, const std::string& value) {
         s.sceneList = value;
         s.sceneFileName.reset();
     }},
    {"-record", true,
     [](StartupSettings& s, const std::string& value) {
         s.recordFileName = value;
         s.recordNamed = true;
     }},
    {"-width", true, [](StartupSettings& s, const std::string& value) { s.screenWidth = convertInt(value); }},
    {"-height", true,
     [](StartupSettings& s, const std::string& value) { s.screenHeight = convertInt(value); }},
    {"-window", false, [](StartupSettings& s, const std::string&) { s.windowed = true; }},
    {"-vsync", false, [](StartupSettings& s, const std::string&) { s.verticalSync = true; }},
    {"-live", false, [](StartupSettings& s, const std::string&) { s.live = true; }},
    {"-nocache", false, [](StartupSettings& s, const std::string&) { s.noCache = true; }},
    {"-build", true, [](StartupSettings& s, const std::string& value) { s.buildOutputName = value; }},
    {"-capture", true, [](StartupSettings& s, const std::string& value) { s.captureDirectory = value; }},
    {"-fps", true, [](StartupSettings& s, const std::string& value) { s.captureFps = convertInt(value); }},
    {"-frames", true,
     [](StartupSettings& s, const std::string& value) { s.captureFrames = convertInt(value); }},
    {"-start", true,
     [](StartupSettings& s, const std::string& value) { s.captureStart = convertDouble(value); }},
    {"-shard", true, [](StartupSettings& s, const std::string& value) { s.captureShardText = value; }},
    {"-events", true, [](StartupSettings& s, const std::string& value) { s.eventScript = value; }},
    {"-timings", true, [](StartupSettings& s, const std::string& value) { s.timingsFile = value; }},
    {"-aspect", true, [](StartupSettings& s, const std::string& value) { s.aspect = value; }},
    {"-once", false, [](StartupSettings& s, const std::string&) { s.atEnd = TimelineEnd::Once; }},
    {"-loop", false, [](StartupSettings& s, const std::string&) { s.atEnd = TimelineEnd::Loop; }},
    {"-help", false, [](StartupSettings& s, const std::string&) { s.showHelp = true; }},
    {"--help", false, [](StartupSettings& s, const std::string&) { s.showHelp = true; }},
    {"-version", false, [](StartupSettings& s, const std::string&) { s.showVersion = true; }},
    {"--version", false, [](StartupSettings& s, const std::string&) { s.showVersion = true; }},
    {"-sync", true, [](StartupSettings& s, const std::string& value) { s.syncAddress = value; }},
};

constexpr const char* UsageLines[] = {
    "Plays the demo with its music, full screen at the desktop size; Escape quits, Alt+Enter",
    "switches between full screen and a window.",
    "",
    "  -scene FILE           play only this scene file instead of the six defaults",
    "  -scenes \"A;B\"         play these scene files, in this order",
    "  -width N              screen width in pixels (default: the desktop's)",
    "  -height N             screen height in pixels (default: the desktop's)",
    "  -window               a normal window instead of full screen",
    "  -vsync                present with vertical sync",
    "  -aspect W:H           draw the demo at this ratio (e.g. 16:9), black bars around it",
    "  -once                 end when the timeline ends (status 0)",
    "  -loop                 at the end, start again from the first tick with the music",
    "  -record FILE          key R records the camera into Data/FILE (a release program: into FILE)",
    "  -live                 load files again when they change (development program only)",
    "  -nocache              compile every shader afresh and keep none (development program only)",
    "  -build DIR            export every data file the demo uses into DIR as C headers",
    "  -capture DIR          render frames and sound into DIR (or NAME.mp4, .mkv, .mov, .webm)",
    "  -fps N                capture rate (default 60)",
    "  -frames N             frames to capture (default: to the end)",
    "  -start S              capture from S seconds",
    "  -shard I/K            capture part I of K equal parts",
    "  -events FILE          play scripted input into the window",
    "  -timings FILE         write frame-time figures to FILE when the window closes",
    "  -sync HOST:PORT       edit the sync tracks live from a Rocket editor there",
    "  -help, --help         print this and end",
    "  -version, --version   print the version and end",
};

const OptionRule* findOption(std::string_view name) {
    for (const OptionRule& rule : Options) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings) {
    static const std::string NoValue;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const OptionRule* rule = findOption(arguments[i]);
        if (!rule || (rule->takesValue && i + 1 >= arguments.size())) {
            ++i;
            continue;
        }
        rule->apply(settings, rule->takesValue ? arguments[i + 1] : NoValue);
        i += rule->takesValue ? 2 : 1;
    }
}

void writeUsage(std::ostream& out, const std::string& program) {
    out << "Usage: " << program << " [OPTION...]\n";
    for (const char* line : UsageLines) {
        out << line << '\n';
    }
    out.flush();
}

void writeVersion(std::ostream& out) {
    out << "Vantorel " << VANTOREL_VERSION << std::endl;
}

void checkSettings(const StartupSettings& settings) {
    if (settings.screenWidth < 1 || settings.screenHeight < 1) {
        throw Error("Invalid screen size " + std::to_string(settings.screenWidth) + " x " +
                    std::to_string(settings.screenHeight) + ": -width and -height must be at least 1");
    }
    if (settings.screenWidth > MaxScreenSide || settings.screenHeight > MaxScreenSide) {
        throw Error("Invalid screen size " + std::to_string(settings.screenWidth) + " x " +
                    std::to_string(settings.screenHeight) + ": -width and -height must be at most " +
                    std::to_string(MaxScreenSide));
    }
    if (settings.captureFps < 1) {
        throw Error("Invalid -fps " + std::to_string(settings.captureFps) + ": must be at least 1");
    }
    if (settings.captureFrames && *settings.captureFrames < 0) {
        throw Error("Invalid -frames " + std::to_string(*settings.captureFrames) + ": must not be negative");
    }
    if (!(settings.captureStart >= 0) || settings.captureStart > 1e6) {
        throw Error("Invalid -start: must be a number of seconds from 0");
    }
    if (settings.aspect && !parseAspectRatio(*settings.aspect)) {
        throw Error("Invalid -aspect " + *settings.aspect +
                    ": write WIDTH:HEIGHT with two positive numbers, for example 16:9");
    }
    if (settings.live && settings.buildOutputName) {
        throw Error("-live cannot be used with -build: the export ends before any file could change");
    }
    if (settings.live && settings.captureDirectory) {
        throw Error("-live cannot be used with -capture: the capture ends before any file could change");
    }
    if (settings.syncAddress && settings.buildOutputName) {
        throw Error("-sync cannot be used with -build: the export ends before an editor could connect");
    }
    if (settings.syncAddress && settings.captureDirectory) {
        throw Error("-sync cannot be used with -capture: a capture plays the keys of the track file");
    }
    if (settings.syncAddress) {
        parseSyncAddress(*settings.syncAddress);
    }
    captureShard(settings);
}

CaptureShard captureShard(const StartupSettings& settings) {
    if (!settings.captureShardText) {
        return {};
    }
    const std::string& text = *settings.captureShardText;
    const std::size_t slash = text.find('/');
    const bool digits = slash != std::string::npos && slash > 0 && slash + 1 < text.size() &&
                        text.find_first_not_of("0123456789/") == std::string::npos &&
                        text.find('/', slash + 1) == std::string::npos;
    const CaptureShard shard{digits ? convertInt(text.substr(0, slash)) : -1,
                             digits ? convertInt(text.substr(slash + 1)) : 0};
    if (shard.index < 0 || shard.index >= shard.count) {
        throw Error("Invalid -shard " + text + ": write INDEX/COUNT, with INDEX from 0 to COUNT - 1");
    }
    return shard;
}

} // namespace vantorel
