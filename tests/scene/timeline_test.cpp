/*
 * Checks that scenes are laid end to end on a tick timeline and that the scene and segment current
 * at a tick are chosen correctly. It then checks that layScenesOnTimeline refuses a total or
 * running sum outside 0 to the largest 32-bit tick. Scenes are built from segment lengths through
 * sceneOfLengths, and failures are read as text through errorFor.
 */
#include "scene/timeline.h"

#include "error.h"
#include "scene/scene.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

using vantorel::test::errorText;

using namespace vantorel;

TEST(Timeline, ScenesFollowEachOtherAndTheLastStartedSceneAndSegmentAreCurrent) {
    std::vector<Scene> scenes(3);
    scenes[0].length = 100;
    scenes[1].length = 0;
    scenes[2].length = 40;
    // The starts run 0, 100, 100, and the total is 100 + 0 + 40 = 140.
    EXPECT_EQ(layScenesOnTimeline(scenes), 140);
    EXPECT_EQ(scenes[1].startTick, 100);
    EXPECT_EQ(scenes[2].startTick, 100);
    EXPECT_EQ(sceneIndexAt(scenes, 99), 0u);
    EXPECT_EQ(sceneIndexAt(scenes, 100), 2u) << "a scene of length 0 is passed over";

    Scene& scene = scenes[2];
    // Segment starts are relative to the scene's start at tick 100. Two segments share start 10,
    // which shows which of two equal starts wins.
    for (auto [start, name] : {std::pair{0, "a"}, {10, "zero"}, {10, "b"}, {30, "c"}}) {
        Segment segment;
        segment.startTick = start;
        segment.name = name;
        scene.segments.push_back(segment);
    }
    // Tick 99 falls before the scene starts, so no segment has begun.
    EXPECT_EQ(chooseSegment(scene, 99), nullptr);
    EXPECT_EQ(chooseSegment(scene, 105)->name, "a");
    // Tick 110 is 10 ticks into the scene, where both "zero" and "b" start. The later one, index
    // 2, is chosen and recorded as current.
    EXPECT_EQ(chooseSegment(scene, 110)->name, "b");
    EXPECT_EQ(scene.currentSegmentIndex, 2);
    // Past every start the last segment stays current, and currentSegment points into the scene's
    // own segments vector.
    EXPECT_EQ(chooseSegment(scene, 500)->name, "c");
    EXPECT_EQ(scene.currentSegment, &scene.segments[3]);
}

namespace {

// Lays the segments back to back, so each starts where the scene's running length ends, with the
// lengths summed through addTicks.
Scene sceneOfLengths(std::initializer_list<std::int32_t> lengths) {
    Scene scene;
    for (const std::int32_t length : lengths) {
        Segment segment;
        segment.startTick = scene.length;
        segment.length = length;
        scene.segments.push_back(segment);
        scene.length = addTicks(scene.length, length);
    }
    return scene;
}

// Takes the scenes by value so that layScenesOnTimeline works on its own copy, and returns the
// text of the error it throws.
std::string errorFor(std::vector<Scene> scenes) {
    return errorText([&] { layScenesOnTimeline(scenes); });
}

} // namespace

TEST(Timeline, LengthsThatDoNotFit32BitsOrAddUpBelowZeroAreRefused) {
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    std::vector<Scene> two;
    two.push_back(sceneOfLengths({Max, Max}));
    EXPECT_EQ(
        errorFor(std::move(two)),
        "Timeline too long: the segment lengths add up to 4294967294 ticks, at most 2147483647 are allowed");
    // Each scene fits, their sum does not.
    std::vector<Scene> scenes;
    // Max - 5 + 10 = 2147483652, which is five past the largest tick.
    scenes.push_back(sceneOfLengths({Max - 5}));
    scenes.push_back(sceneOfLengths({10}));
    EXPECT_EQ(
        errorFor(std::move(scenes)),
        "Timeline too long: the segment lengths add up to 2147483652 ticks, at most 2147483647 are allowed");
    // The total fits, but a segment would start past the largest tick.
    std::vector<Scene> passing;
    // After the second segment the sum is Max + 1 = 2147483648, so it is refused there, even
    // though the final Max + 1 - 100 would fit.
    passing.push_back(sceneOfLengths({Max, 1, -100}));
    EXPECT_EQ(
        errorFor(std::move(passing)),
        "Timeline too long: the segment lengths add up to 2147483648 ticks, at most 2147483647 are allowed");
    std::vector<Scene> negative;
    // 5 - 10 = -5.
    negative.push_back(sceneOfLengths({5, -10}));
    EXPECT_EQ(errorFor(std::move(negative)),
              "Timeline length below zero: the segment lengths add up to -5 ticks");
    std::vector<Scene> farBelow;
    // -Max - Max = -4294967294, reported in full rather than wrapped to 32 bits.
    farBelow.push_back(sceneOfLengths({-Max, -Max}));
    EXPECT_EQ(errorFor(std::move(farBelow)),
              "Timeline length below zero: the segment lengths add up to -4294967294 ticks");
}

TEST(Timeline, NegativeLengthsInsideAndAZeroTotalStillPlay) {
    std::vector<Scene> scenes;
    // 10 - 4 = 6, so the second scene starts at 6, and 6 + (Max - 6) lands exactly on Max, which
    // is allowed.
    scenes.push_back(sceneOfLengths({10, -4}));
    scenes.push_back(sceneOfLengths({std::numeric_limits<std::int32_t>::max() - 6}));
    EXPECT_EQ(layScenesOnTimeline(scenes), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(scenes[1].startTick, 6);

    std::vector<Scene> zero;
    zero.push_back(sceneOfLengths({0}));
    // Both scenes add up to length 0 and start at 0, so the total is 0.
    zero.push_back(sceneOfLengths({5, -5}));
    EXPECT_EQ(layScenesOnTimeline(zero), 0);
    EXPECT_EQ(sceneIndexAt(zero, 3), 1u) << "the timeline does not wrap: the last scene is current";
}
