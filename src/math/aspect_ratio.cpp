/*
 * Parses a "W:H" ratio into two positive numbers and fits the largest rectangle of that ratio, in
 * whole pixels, centred on a screen, with bars on one axis only.
 */
#include "math/aspect_ratio.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantorel {
namespace {

std::optional<double> positiveNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    // Fixed format accepts no exponent, so "1e3" stops at the 'e' and fails the stop != end check,
    // as do a leading '+' or trailing spaces.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<AspectRatio> parseAspectRatio(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<double> width = positiveNumber(text.substr(0, colon));
    // The height text runs to the end, so a second colon, as in "16:9:1", makes it fail.
    const std::optional<double> height = positiveNumber(text.substr(colon + 1));
    if (!width || !height) {
        return std::nullopt;
    }
    return AspectRatio{*width, *height};
}

PictureRect pictureRect(int screenWidth, int screenHeight, AspectRatio ratio) {
    const double screenRatio = static_cast<double>(screenWidth) / screenHeight;
    const double pictureRatio = ratio.width / ratio.height;
    PictureRect rect{0, 0, screenWidth, screenHeight};
    if (pictureRatio < screenRatio) {
        rect.width = std::clamp(static_cast<int>(std::lround(screenHeight * pictureRatio)), 1, screenWidth);
        rect.x = (screenWidth - rect.width) / 2;
    } else {
        // Wider picture: for 1920 x 1080 at 2.39:1, height = lround(803.35) = 803 and y = (1080 -
        // 803) / 2 = 138.
        rect.height = std::clamp(static_cast<int>(std::lround(screenWidth / pictureRatio)), 1, screenHeight);
        rect.y = (screenHeight - rect.height) / 2;
    }
    // A bar of one pixel is rounding (1366 x 768 is 16:9), not a picture of another ratio.
    if (rect.width >= screenWidth - 1 && rect.height >= screenHeight - 1) {
        return {0, 0, screenWidth, screenHeight};
    }
    return rect;
}

} // namespace vantorel
