#include "app/command_line.h"

#include "decl/value_readers.h"
#include "error.h"

namespace vantorel {
namespace {

constexpr std::int32_t MaxScreenSide = 16384; // the largest 2-D texture every device supports

} // namespace

void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings) {
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string& option = arguments[i];
        if (option == "-window" || option == "-vsync") {
            (option == "-window" ? settings.windowed : settings.verticalSync) = true;
            ++i;
            continue;
        }
        if (option == "-live") {
            settings.live = true;
            ++i;
            continue;
        }
        const bool known = option == "-scene" || option == "-record" || option == "-width" ||
                           option == "-height" || option == "-build" || option == "-capture" ||
                           option == "-fps" || option == "-frames" || option == "-start" ||
                           option == "-events" || option == "-timings" || option == "-shard";
        if (!known || i + 1 >= arguments.size()) {
            ++i;
            continue;
        }
        const std::string& value = arguments[i + 1];
        if (option == "-scene") {
            settings.sceneFileName = value;
        } else if (option == "-record") {
            settings.recordFileName = value;
        } else if (option == "-width") {
            settings.screenWidth = convertInt(value);
        } else if (option == "-height") {
            settings.screenHeight = convertInt(value);
        } else if (option == "-build") {
            settings.buildOutputName = value;
        } else if (option == "-capture") {
            settings.captureDirectory = value;
        } else if (option == "-fps") {
            settings.captureFps = convertInt(value);
        } else if (option == "-frames") {
            settings.captureFrames = convertInt(value);
        } else if (option == "-events") {
            settings.eventScript = value;
        } else if (option == "-timings") {
            settings.timingsFile = value;
        } else if (option == "-shard") {
            settings.captureShardText = value;
        } else {
            settings.captureStart = convertDouble(value);
        }
        i += 2;
    }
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
    if (settings.live && settings.buildOutputName) {
        throw Error("-live cannot be used with -build: the export ends before any file could change");
    }
    if (settings.live && settings.captureDirectory) {
        throw Error("-live cannot be used with -capture: the capture ends before any file could change");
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
