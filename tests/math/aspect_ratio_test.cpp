#include "math/aspect_ratio.h"

#include <gtest/gtest.h>

using namespace vantorel;

TEST(AspectRatio, ReadsWidthColonHeightAndNothingElse) {
    const std::optional<AspectRatio> wide = parseAspectRatio("16:9");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 16);
    EXPECT_EQ(wide->height, 9);
    ASSERT_TRUE(parseAspectRatio("2.39:1"));
    EXPECT_EQ(parseAspectRatio("2.39:1")->width, 2.39);
    for (const char* bad : {"", "16", "16/9", "16:", ":9", "0:1", "1:0", "-16:9", "16:9:1", " 16:9", "16:9 ",
                            "a:b", "1e3:1", "inf:1", "nan:1", "+16:9", "16::9"}) {
        EXPECT_FALSE(parseAspectRatio(bad)) << bad;
    }
}

TEST(AspectRatio, TheLargestCentredRectangleOfTheRatio) {
    const AspectRatio wide{16, 9};
    const AspectRatio classic{4, 3};
    // Letterbox: 15 black rows above and below a 16:9 picture on a 4:3 screen.
    EXPECT_EQ(pictureRect(160, 120, wide), (PictureRect{0, 15, 160, 90}));
    EXPECT_EQ(pictureRect(1920, 1200, wide), (PictureRect{0, 60, 1920, 1080}));
    EXPECT_EQ(pictureRect(1280, 1024, wide), (PictureRect{0, 152, 1280, 720}));
    // Pillarbox: 20 black columns beside a 4:3 picture on a 16:9 screen.
    EXPECT_EQ(pictureRect(160, 90, classic), (PictureRect{20, 0, 120, 90}));
    EXPECT_EQ(pictureRect(1920, 1080, classic), (PictureRect{240, 0, 1440, 1080}));
    // The same ratio, to the pixel: the whole screen.
    EXPECT_EQ(pictureRect(1920, 1080, wide), (PictureRect{0, 0, 1920, 1080}));
    EXPECT_EQ(pictureRect(1366, 768, wide), (PictureRect{0, 0, 1366, 768}));
    // An odd leftover goes below (or right of) the picture; extreme ratios keep a pixel.
    EXPECT_EQ(pictureRect(161, 101, wide), (PictureRect{0, 5, 161, 91}));
    EXPECT_EQ(pictureRect(100, 100, AspectRatio{1000, 1}), (PictureRect{0, 49, 100, 1}));
    EXPECT_EQ(pictureRect(100, 100, AspectRatio{1, 1000}), (PictureRect{49, 0, 1, 100}));
}
