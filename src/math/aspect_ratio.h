#pragma once

#include <optional>
#include <string_view>

namespace vantorel {

// The width-to-height ratio a demo is made for, written "WIDTH:HEIGHT" ("16:9", "2.39:1").
struct AspectRatio {
    double width = 0;
    double height = 0;
};

// Two positive finite decimal numbers around one ':', nothing else; none for any other text.
std::optional<AspectRatio> parseAspectRatio(std::string_view text);

// A rectangle of whole pixels on the screen.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest rectangle of `ratio` centred on a screen of screenWidth x screenHeight: bars
// above and below a wider picture, beside a narrower one, none when the ratios agree to within a
// pixel.
PictureRect pictureRect(int screenWidth, int screenHeight, AspectRatio ratio);

} // namespace vantorel
