/*
 * Tests the 4x4 matrix helpers: the order in which a product applies its factors, the direction of
 * the axis rotations, and transpose. Each test builds matrices from the scaling, translation and
 * rotation constructors and checks points pushed through transformPoint, so it covers both the
 * constructors and the product convention.
 */
#include "math/matrix.h"

#include "math/angles.h"

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// Only x, y and z are compared, within 1e-5, so rounding in the trigonometry does not fail a test;
// w is checked separately where it matters.
void expectPoint(const Vec4& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

} // namespace

TEST(Matrix, InAProductTheLeftMatrixActsFirst) {
    const Vec4 p{1, 2, 3, 0};
    const Mat4 scaleThenMove = multiply(scalingMatrix(2, 2, 2), translationMatrix(10, 0, 0));
    const Mat4 moveThenScale = multiply(translationMatrix(10, 0, 0), scalingMatrix(2, 2, 2));
    // Scaling first gives (2, 4, 6), then the move gives (12, 4, 6); moving first gives (11, 2,
    // 3), then scaling gives (22, 4, 6).
    expectPoint(transformPoint(p, scaleThenMove), 12, 4, 6);
    expectPoint(transformPoint(p, moveThenScale), 22, 4, 6);
    expectPoint(transformPoint(p, multiply(identityMatrix(), scaleThenMove)), 12, 4, 6);
    EXPECT_EQ(transformPoint(p, identityMatrix()).w, 1.0f) << "a point carries w = 1";
}

TEST(Matrix, RotationsAreRightHandedAndAgreeWithTheAxisRotation) {
    const float quarter = 90 * DegreesToRadians;
    expectPoint(transformPoint({1, 0, 0, 0}, rotationZMatrix(quarter)), 0, 1, 0);
    expectPoint(transformPoint({0, 1, 0, 0}, rotationXMatrix(quarter)), 0, 0, 1);
    expectPoint(transformPoint({0, 0, 1, 0}, rotationYMatrix(quarter)), 1, 0, 0);
    const Vec4 v{0.3f, -0.7f, 0.2f, 0};
    const float angle = 37 * DegreesToRadians;
    // A 37 degree turn about the z axis must land where rotationZMatrix puts the same vector.
    const Vec4 byAxis = rotateAboutAxis(v, Vec4{0, 0, 1, 0}, angle);
    const Vec4 byMatrix = transformPoint(v, rotationZMatrix(angle));
    expectPoint(byAxis, byMatrix.x, byMatrix.y, byMatrix.z);
}

TEST(Matrix, TransposeSwapsRowsAndColumnsAndUndoesItself) {
    const Mat4 m = multiply(rotationXMatrix(0.4f), translationMatrix(1, 2, 3));
    const Mat4 t = transpose(m);
    EXPECT_EQ(t.m[3][0], m.m[0][3]);
    EXPECT_EQ(t.m[0][3], m.m[3][0]);
    EXPECT_EQ(t.m[1][2], m.m[2][1]);
    // Exact equality holds because transposing only moves values and does no arithmetic.
    const Mat4 back = transpose(t);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(back.m[row][column], m.m[row][column]);
        }
    }
}
