#include "app/command_line.h"

#include "decl/value_readers.h"
#include "error.h"

namespace vantorel {

void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings) {
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string& option = arguments[i];
        const bool known = option == "-scene" || option == "-record" || option == "-width" ||
                           option == "-height" || option == "-build";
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
        } else {
            settings.buildOutputName = value;
        }
        i += 2;
    }
}

void checkScreenSize(const StartupSettings& settings) {
    if (settings.screenWidth < 1 || settings.screenHeight < 1) {
        throw Error("Invalid screen size " + std::to_string(settings.screenWidth) + " x " +
                    std::to_string(settings.screenHeight) + ": -width and -height must be at least 1");
    }
}

} // namespace vantorel
