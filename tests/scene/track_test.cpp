// Sync tracks: evaluation by the four interpolations and at the edges, key edits, the track set
// and the row clock.
#include "scene/row_clock.h"
#include "scene/scene.h"
#include "scene/track.h"
#include "scene/track_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vantorel;

namespace {

Track trackOf(std::vector<TrackKey> keys) {
    return Track{"t", std::move(keys), 0};
}

TEST(TrackValue, FollowsEachInterpolationBetweenTwoKeys) {
    struct Case {
        Interpolation interpolation;
        float atQuarter;
        float atHalf;
    };
    // From 2 at row 10 to 6 at row 14: t = 0.25 and 0.5.
    for (const Case& c :
         {Case{Interpolation::Step, 2, 2}, Case{Interpolation::Linear, 3, 4},
          Case{Interpolation::Smooth, 2 + 4 * 0.15625f, 4}, Case{Interpolation::Ramp, 2.25f, 3}}) {
        SCOPED_TRACE(interpolationName(c.interpolation));
        Track track = trackOf({{10, 2, c.interpolation}, {14, 6, Interpolation::Step}});
        EXPECT_FLOAT_EQ(trackValue(track, 11), c.atQuarter);
        EXPECT_FLOAT_EQ(trackValue(track, 12), c.atHalf);
        EXPECT_FLOAT_EQ(trackValue(track, 10), 2);
        EXPECT_FLOAT_EQ(trackValue(track, 14), 6); // the next key's own row shows its value
    }
}

TEST(TrackValue, EdgesHoldTheOuterKeysAndNoKeysReadZero) {
    Track none = trackOf({});
    EXPECT_EQ(trackValue(none, 5), 0);
    Track track = trackOf({{4, -1, Interpolation::Linear}, {8, 3, Interpolation::Linear}});
    EXPECT_EQ(trackValue(track, 0), -1); // before the first key: its value
    EXPECT_EQ(trackValue(track, -7.5), -1);
    EXPECT_EQ(trackValue(track, 8.5), 3); // after the last: its value, whatever its interpolation
    EXPECT_EQ(trackValue(track, 1e12), 3);
    Track single = trackOf({{0, 7, Interpolation::Smooth}});
    EXPECT_EQ(trackValue(single, 0), 7);
    EXPECT_EQ(trackValue(single, 100), 7);
    // The interpolation of the earlier key decides: linear into a step key, step out of it.
    Track mixed = trackOf(
        {{0, 0, Interpolation::Linear}, {2, 10, Interpolation::Step}, {4, 20, Interpolation::Linear}});
    EXPECT_FLOAT_EQ(trackValue(mixed, 1), 5);
    EXPECT_FLOAT_EQ(trackValue(mixed, 3.9), 10);
}

// The cursor only speeds up playing forwards: any order of rows gives what a search gives.
TEST(TrackValue, JumpsAnywhereGiveTheValuesOfPlayingThrough) {
    std::vector<TrackKey> keys;
    for (std::uint32_t i = 0; i < 200; ++i) {
        keys.push_back({i * 3, static_cast<float>(i % 7), static_cast<Interpolation>(i % 4)});
    }
    Track forwards = trackOf(keys);
    std::vector<float> expected;
    for (int r = -4; r < 620; ++r) {
        expected.push_back(trackValue(forwards, r * 0.97));
    }
    Track jumping = trackOf(keys);
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        const int r = static_cast<int>(random() % expected.size());
        ASSERT_EQ(trackValue(jumping, (r - 4) * 0.97), expected[static_cast<std::size_t>(r)])
            << "row " << r - 4;
    }
}

TEST(TrackKeys, SetReplacesAtItsRowAndDeleteRemoves) {
    Track track = trackOf({});
    setTrackKey(track, {8, 1, Interpolation::Step});
    setTrackKey(track, {2, 5, Interpolation::Linear});
    setTrackKey(track, {8, 4, Interpolation::Ramp});
    ASSERT_EQ(track.keys.size(), 2u);
    EXPECT_EQ(track.keys[0], (TrackKey{2, 5, Interpolation::Linear}));
    EXPECT_EQ(track.keys[1], (TrackKey{8, 4, Interpolation::Ramp}));
    EXPECT_EQ(trackValue(track, 9), 4);
    EXPECT_FALSE(deleteTrackKey(track, 3));
    EXPECT_TRUE(deleteTrackKey(track, 8));
    EXPECT_EQ(trackValue(track, 9), 5); // the cursor stood on the deleted key
    ASSERT_NE(trackKeyAt(track, 2), nullptr);
    EXPECT_EQ(trackKeyAt(track, 8), nullptr);
    EXPECT_EQ(interpolationNamed("smooth"), Interpolation::Smooth);
    EXPECT_FALSE(interpolationNamed("Smooth"));
}

TEST(TrackSet, KeepsShaderOrderAndReplacesKeysFromAFile) {
    TrackSet tracks;
    const std::uint32_t fileOnly = tracks.add("only:file");
    EXPECT_EQ(tracks.addShaderTrack("fade"), 1u);
    EXPECT_EQ(tracks.addShaderTrack("tint.x"), 2u);
    EXPECT_EQ(tracks.addShaderTrack("fade"), 1u);
    EXPECT_EQ(tracks.shaderTracks(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_FALSE(tracks.isShaderTrack(fileOnly));

    tracks.setKey(1, {0, 9, Interpolation::Step});
    tracks.replaceAllKeys(
        {{"tint.x", {{4, 2, Interpolation::Step}}}, {"new", {{1, 1, Interpolation::Step}}}});
    EXPECT_TRUE(tracks.track(1).keys.empty()); // not in the file: no keys
    EXPECT_EQ(tracks.track(2).keys.size(), 1u);
    ASSERT_TRUE(tracks.find("new"));
    tracks.evaluate(10);
    EXPECT_EQ(tracks.value(1), 0);
    EXPECT_EQ(tracks.value(2), 2);
    EXPECT_EQ(tracks.allKeys().size(), 2u);
}

TEST(RowClock, CountsRowsOfTheMusicOrTicks) {
    Scene scene;
    EXPECT_NEAR(rowAt(rowClockOf(scene), 10), 116, 1e-4); // one row per tick
    scene.bpm = 96;
    EXPECT_DOUBLE_EQ(rowAt(rowClockOf(scene), 2.5), 16); // a bar of four beats, four rows a beat
    scene.rowsPerBeat = 8;
    EXPECT_DOUBLE_EQ(rowAt(rowClockOf(scene), 2.5), 32);
    EXPECT_DOUBLE_EQ(secondsAtRow(rowClockOf(scene), 32), 2.5);
}

} // namespace
