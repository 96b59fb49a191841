/*
 * Checks objectConstants, which packs a render object's values into the per-object constant block
 * with the world matrix transposed, and isVisibleIn, which matches segment names.
 */
#include "render/mesh.h"

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// Gives draw an empty body so that a RenderObject can be made in tests.
struct TestObject : RenderObject {
    void draw(RenderContext&, const DrawSettings&) const override {}
};

} // namespace

TEST(ObjectConstants, CarryTheObjectsValuesTheWorldTransposedAndTheFixedOnes) {
    TestObject object;
    object.world = translationMatrix(7, 8, 9);
    object.particle = 2;
    object.texscale = 3;
    object.fogcolor[0] = 0.25f;
    object.gamma = 4;
    object.fogdist = 9;
    const ObjectConstants c = objectConstants(object, 1920, 1080);
    // The offsets from translationMatrix show up at indices 3, 7 and 11, the last column of a
    // row-major 4×4 after transposing.
    EXPECT_EQ(c.world[3], 7.0f) << "the translation is the fourth column's top";
    EXPECT_EQ(c.world[7], 8.0f);
    EXPECT_EQ(c.world[11], 9.0f);
    EXPECT_EQ(c.particle, 2.0f);
    // particleAspect is particle scaled by width/height: 2 · 1920 / 1080 ≈ 3.556.
    EXPECT_NEAR(c.particleAspect, 2.0f * 1920 / 1080, 1e-5);
    EXPECT_EQ(c.one, 1.0f);
    EXPECT_EQ(c.texscale, 3.0f);
    EXPECT_EQ(c.fogcolor[0], 0.25f);
    EXPECT_EQ(c.fogcolor[3], 1.0f);
    EXPECT_EQ(c.gamma, 4.0f);
    EXPECT_EQ(c.reserved, 0.0f);
    EXPECT_EQ(c.fogdist, 9.0f);
    EXPECT_EQ(c.unused, 0.0f);
}

TEST(RenderObject, VisibilityFollowsTheSegmentList) {
    TestObject object;
    // An empty segment list means visible in every segment. Once the list is filled, names must
    // match exactly, case included.
    EXPECT_TRUE(object.isVisibleIn("anything"));
    object.segmentNames = {"a", "b"};
    EXPECT_TRUE(object.isVisibleIn("b"));
    EXPECT_FALSE(object.isVisibleIn("B"));
    EXPECT_FALSE(object.isVisibleIn("c"));
}
