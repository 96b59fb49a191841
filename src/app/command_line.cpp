/*
 * Turns program arguments into StartupSettings and checks them. parseCommandLine walks the
 * arguments against the Options table, whose rules pair a name with a flag for taking a value and
 * a function that stores the value. Values are mostly kept as text; checkSettings validates them
 * later and calls captureNumbers and captureShard only for their throws. Capture setup calls those
 * two again to get the numbers. writeUsage and writeVersion print the help and version text.
 */
#include "app/command_line.h"

#include "app/sync/sync_address.h"
#include "decl/value_readers.h"
#include "error.h"
#include "math/aspect_ratio.h"
#include "printable_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>

namespace vantorel {
namespace {

// checkSettings refuses a -width or -height above this.
constexpr std::int32_t MaxScreenSide = 16384; // the largest 2-D texture every device supports

// One option: its name, whether it takes the next argument, and what it sets.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    // This is a plain function pointer so the table can be constexpr; the lambdas below capture
    // nothing and convert to it.
    void (*apply)(StartupSettings& settings, const std::string& value);
};

constexpr OptionRule Options[] = {
    {"-scene", true,
     [](StartupSettings& s, const std::string& value) {
         s.sceneFileName = value;
         // -scene and -scenes each reset the other, so whichever comes later on the command line
         // wins.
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
         // recordFileName has a default, so this flag is the only record that -record was given.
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
    {"-fps", true, [](StartupSettings& s, const std::string& value) { s.captureFpsText = value; }},
    {"-frames", true, [](StartupSettings& s, const std::string& value) { s.captureFramesText = value; }},
    {"-start", true, [](StartupSettings& s, const std::string& value) { s.captureStartText = value; }},
    {"-shard", true, [](StartupSettings& s, const std::string& value) { s.captureShardText = value; }},
    {"-clear", false, [](StartupSettings& s, const std::string&) { s.captureClear = true; }},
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

// The option names are padded with spaces so the descriptions start in one column; keep that width
// when adding an option.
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
    "  -fps N                capture rate, 1 to 1000 (default 60)",
    "  -frames N             frames to capture (default: to the end)",
    "  -start S              capture from S seconds",
    "  -shard I/K            capture part I of K equal parts",
    "  -clear                remove another capture's frames from the capture folder first",
    "  -events FILE          play scripted input into the window",
    "  -timings FILE         write frame-time figures to FILE when the window closes",
    "  -sync HOST:PORT       edit the sync tracks live from a Rocket editor there",
    "  -help, --help         print this and end",
    "  -version, --version   print the version and end",
};

// This is a linear search over whole names, so "-scene" never matches "-scenes"; unknown names
// give nullptr.
const OptionRule* findOption(std::string_view name) {
    for (const OptionRule& rule : Options) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

// The value of a decimal number of seconds in [0, MaxCaptureStartSeconds]: digits with an
// optional point and exponent. Signs, hexadecimal, "inf" and "nan" are not numbers of seconds.
std::optional<double> secondsNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // The first character must be a digit or a point, which refuses "-1", "+1", "inf" and "nan"
    // before from_chars sees them.
    if (text.empty() || text.find_first_of("0123456789.") != 0) {
        return std::nullopt;
    }
    // chars_format::general accepts fixed and exponent forms but not hexadecimal. For example,
    // "12.5" gives 12.5 and "1e3" gives 1000; "1e7" is over the limit, "5s" stops before "s" so
    // ptr is not end, and "." alone fails to read.
    const std::from_chars_result read = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || value < 0 ||
        value > MaxCaptureStartSeconds) {
        return std::nullopt;
    }
    return value;
}

// `text`, the value of `option`, read whole in [low, high]; otherwise throws "Invalid OPTION TEXT:
// must be WHAT from LOW to HIGH".
std::int32_t wholeOption(const char* option, const std::string& text, const char* what, std::int32_t low,
                         std::int32_t high) {
    // readWholeNumber gets the same bounds that the message names, so the text and the check
    // cannot disagree.
    const std::optional<std::int64_t> value = readWholeNumber(text, low, high);
    if (!value) {
        throw Error(std::string("Invalid ") + option + " " + text + ": must be " + what + " from " +
                    std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace

void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings,
                      std::ostream& warnings) {
    // Options without a value receive this empty string, so apply always has a string to bind its
    // reference to.
    static const std::string NoValue;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const OptionRule* rule = findOption(arguments[i]);
        if (!rule) {
            warnings << "Ignoring unknown option " << printable(arguments[i]) << '\n';
            ++i;
            continue;
        }
        // A value-taking option given last is warned about and skipped.
        if (rule->takesValue && i + 1 >= arguments.size()) {
            // The option name is printed without printable() because findOption matched it, so it
            // is one of the table's own names.
            warnings << "Ignoring " << arguments[i] << ": it needs a value" << '\n';
            ++i;
            continue;
        }
        // The next argument is taken whatever it looks like; for example, "-scene -window" sets
        // sceneFileName to "-window" and turns on no window.
        rule->apply(settings, rule->takesValue ? arguments[i + 1] : NoValue);
        i += rule->takesValue ? 2 : 1;
    }
}

void writeUsage(std::ostream& out, const std::string& program) {
    out << "Usage: " << program << " [OPTION...]\n";
    for (const char* line : UsageLines) {
        out << line << '\n';
    }
    // The output is flushed because -help ends the program right after printing.
    out.flush();
}

void writeVersion(std::ostream& out) {
    out << "Vantorel " << VANTOREL_VERSION << std::endl;
}

void checkSettings(const StartupSettings& settings) {
    // parseCommandLine's settings start with the desktop size, so a value below 1 here comes from
    // -width or -height.
    if (settings.screenWidth < 1 || settings.screenHeight < 1) {
        throw Error("Invalid screen size " + std::to_string(settings.screenWidth) + " x " +
                    std::to_string(settings.screenHeight) + ": -width and -height must be at least 1");
    }
    if (settings.screenWidth > MaxScreenSide || settings.screenHeight > MaxScreenSide) {
        throw Error("Invalid screen size " + std::to_string(settings.screenWidth) + " x " +
                    std::to_string(settings.screenHeight) + ": -width and -height must be at most " +
                    std::to_string(MaxScreenSide));
    }
    // The ratio is parsed only to check it; the text stays in settings.aspect.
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
        // The address is parsed only for its throw; the result is discarded.
        parseSyncAddress(*settings.syncAddress);
    }
    // These are called only for their throws, so a bad -fps, -frames, -start or -shard stops the
    // program before anything loads.
    captureNumbers(settings);
    captureShard(settings);
}

CaptureNumbers captureNumbers(const StartupSettings& settings) {
    // -frames is capped at the int32 limit because CaptureNumbers stores frames as std::int32_t.
    constexpr std::int32_t MaxFrames = std::numeric_limits<std::int32_t>::max();
    CaptureNumbers numbers;
    // Each block runs only when its option was given; otherwise fps stays 60, frames stays empty
    // (to the end) and startSeconds stays 0.
    if (const std::optional<std::string>& text = settings.captureFpsText) {
        numbers.fps = wholeOption("-fps", *text, "a whole number of frames per second", 1, MaxCaptureFps);
    }
    if (const std::optional<std::string>& text = settings.captureFramesText) {
        numbers.frames = wholeOption("-frames", *text, "a whole number", 0, MaxFrames);
    }
    if (const std::optional<std::string>& text = settings.captureStartText) {
        const std::optional<double> start = secondsNumber(*text);
        if (!start) {
            throw Error("Invalid -start " + *text + ": must be a number of seconds from 0 to " +
                        std::to_string(static_cast<std::int64_t>(MaxCaptureStartSeconds)));
        }
        numbers.startSeconds = *start;
    }
    return numbers;
}

CaptureShard captureShard(const StartupSettings& settings) {
    if (!settings.captureShardText) {
        return {};
    }
    const std::string& text = *settings.captureShardText;
    // For example, "2/5": count reads 5 from "5", then index reads 2 from "2" within 0 to 4,
    // giving {2, 5}. Without a slash, countText is empty, count fails and the call throws; "5/5"
    // fails because index must be at most 4.
    const std::size_t slash = text.find('/');
    const std::string_view countText =
        slash == std::string::npos ? "" : std::string_view(text).substr(slash + 1);
    const std::optional<std::int64_t> count = readWholeNumber(countText, 1, MaxCaptureShards);
    const std::optional<std::int64_t> index =
        count ? readWholeNumber(std::string_view(text).substr(0, slash), 0, *count - 1) : std::nullopt;
    if (!index) {
        throw Error("Invalid -shard " + text + ": write INDEX/COUNT, with COUNT from 1 to " +
                    std::to_string(MaxCaptureShards) + " and INDEX from 0 to COUNT - 1");
    }
    return {static_cast<std::int32_t>(*index), static_cast<std::int32_t>(*count)};
}

} // namespace vantorel
