// The option parser: the input is an argument list, one argument per NUL-terminated piece, read
// as the program reads its command line; then the settings check.

#include "app/command_line.h"
#include "error.h"
#include "fuzz_support.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace vantorel;
using vantorel::fuzz::check;

namespace {

// Every NUL ends an argument, so consecutive NULs give empty arguments; a trailing piece without a
// NUL is kept only if it is non-empty: "a\0\0b" gives "a", "", "b".
std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

bool contains(const std::vector<std::string>& arguments, const std::string& text) {
    return std::find(arguments.begin(), arguments.end(), text) != arguments.end();
}

// A text setting is either untouched or the argument right after its option.
void checkTaken(const std::vector<std::string>& arguments, const char* option, const std::string* value) {
    // A null pointer means the setting was never set, so there is nothing to trace back to the
    // arguments.
    if (!value) {
        return;
    }
    bool found = false;
    // Any occurrence of the option directly followed by the value is enough; the check does not
    // require that occurrence to be the last one.
    for (std::size_t i = 0; i + 1 < arguments.size() && !found; ++i) {
        found = arguments[i] == option && arguments[i + 1] == *value;
    }
    check(found, option);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = argumentsOf(data, size);
    StartupSettings settings;
    settings.screenWidth = 1920;
    settings.screenHeight = 1080;
    std::ostringstream warnings;
    parseCommandLine(arguments, settings, warnings);

    // The second parse starts from the same preset screen size, so any difference from the first
    // result can only come from the parse itself.
    StartupSettings again;
    again.screenWidth = 1920;
    again.screenHeight = 1080;
    std::ostringstream warningsAgain;
    parseCommandLine(arguments, again, warningsAgain);
    check(again.sceneFileName == settings.sceneFileName && again.screenWidth == settings.screenWidth &&
              again.captureStartText == settings.captureStartText && warningsAgain.str() == warnings.str(),
          "parsing is repeatable");

    // windowed may be true only if "-window" appears among the arguments.
    check(!settings.windowed || contains(arguments, "-window"), "-window");
    checkTaken(arguments, "-scene", settings.sceneFileName ? &*settings.sceneFileName : nullptr);
    checkTaken(arguments, "-build", settings.buildOutputName ? &*settings.buildOutputName : nullptr);
    checkTaken(arguments, "-capture", settings.captureDirectory ? &*settings.captureDirectory : nullptr);
    checkTaken(arguments, "-events", settings.eventScript ? &*settings.eventScript : nullptr);
    checkTaken(arguments, "-timings", settings.timingsFile ? &*settings.timingsFile : nullptr);
    checkTaken(arguments, "-fps", settings.captureFpsText ? &*settings.captureFpsText : nullptr);
    checkTaken(arguments, "-shard", settings.captureShardText ? &*settings.captureShardText : nullptr);
    // "cam_record.txt" is treated as the untouched value; any other value must have come from a
    // "-record" argument.
    if (settings.recordFileName != "cam_record.txt") {
        checkTaken(arguments, "-record", &settings.recordFileName);
    }

    try {
        checkSettings(settings);
    } catch (const Error& error) {
        // A refusal ends the run, but only after showing that it carries a message.
        check(!error.text().empty(), "refusal without a message");
        return 0;
    }
    check(settings.screenWidth >= 1 && settings.screenWidth <= 16384, "width accepted");
    check(settings.screenHeight >= 1 && settings.screenHeight <= 16384, "height accepted");
    // Accepted settings read into numbers in range without another refusal.
    const CaptureNumbers numbers = captureNumbers(settings);
    check(numbers.fps >= 1 && numbers.fps <= MaxCaptureFps, "fps accepted");
    check(!numbers.frames || *numbers.frames >= 0, "frames accepted");
    check(numbers.startSeconds >= 0 && numbers.startSeconds <= MaxCaptureStartSeconds, "start accepted");
    const CaptureShard shard = captureShard(settings);
    // The shard index must lie in [0, count), so count 3 allows indexes 0, 1 and 2.
    check(shard.count >= 1 && shard.index >= 0 && shard.index < shard.count, "shard accepted");
    return 0;
}
