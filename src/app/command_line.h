#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct StartupSettings {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::optional<std::string> sceneFileName;
    std::string recordFileName = "cam_record.txt";
    std::optional<std::string> buildOutputName;
};

// Reads the options after the program name into `settings`, which holds the desktop size.
// An option takes the next argument whatever it is; one given last without a value is ignored;
// later occurrences win; anything else is skipped.
void parseCommandLine(const std::vector<std::string>& arguments, StartupSettings& settings);

// Throws a clear message when the screen size cannot make a picture.
void checkScreenSize(const StartupSettings& settings);

} // namespace vantorel
