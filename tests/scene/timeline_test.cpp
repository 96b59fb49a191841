#include "scene/timeline.h"

#include "scene/scene.h"

#include <gtest/gtest.h>

using namespace vantorel;

TEST(Timeline, ScenesFollowEachOtherAndTheLastStartedSceneAndSegmentAreCurrent) {
    std::vector<Scene> scenes(3);
    scenes[0].length = 100;
    scenes[1].length = 0;
    scenes[2].length = 40;
    EXPECT_EQ(layScenesOnTimeline(scenes), 140);
    EXPECT_EQ(scenes[1].startTick, 100);
    EXPECT_EQ(scenes[2].startTick, 100);
    EXPECT_EQ(sceneIndexAt(scenes, 99), 0u);
    EXPECT_EQ(sceneIndexAt(scenes, 100), 2u) << "a scene of length 0 is passed over";

    Scene& scene = scenes[2];
    for (auto [start, name] : {std::pair{0, "a"}, {10, "zero"}, {10, "b"}, {30, "c"}}) {
        Segment segment;
        segment.startTick = start;
        segment.name = name;
        scene.segments.push_back(segment);
    }
    EXPECT_EQ(chooseSegment(scene, 99), nullptr);
    EXPECT_EQ(chooseSegment(scene, 105)->name, "a");
    EXPECT_EQ(chooseSegment(scene, 110)->name, "b");
    EXPECT_EQ(scene.currentSegmentIndex, 2);
    EXPECT_EQ(chooseSegment(scene, 500)->name, "c");
    EXPECT_EQ(scene.currentSegment, &scene.segments[3]);
}
