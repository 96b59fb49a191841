/*
 * Builds and combines 4 x 4 float matrices for row vectors: points multiply on the left,
 * translation sits in row 3, and multiply(a, b) applies a first, then b. Products and point
 * transforms use SSE on whole rows, and _mm_load_ps and _mm_store_ps require every row to be
 * 16-byte aligned.
 */
#include "math/matrix.h"

#include <cmath>

namespace vantorel {

Mat4 identityMatrix() { return scalingMatrix(1, 1, 1); }

Mat4 scalingMatrix(float x, float y, float z) {
    Mat4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1;
    return r;
}

Mat4 translationMatrix(float x, float y, float z) {
    Mat4 r = identityMatrix();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Mat4 rotationXMatrix(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Mat4 r = identityMatrix();
    // For a row vector, (0, 1, 0) picks out row 1, (0, c, s): at 90 degrees the y axis turns onto
    // +z.
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Mat4 rotationYMatrix(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Mat4 r = identityMatrix();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Mat4 rotationZMatrix(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Mat4 r = identityMatrix();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// Row i of the result is the sum of b's rows weighted by row i of a, the ordinary product a times
// b.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    const __m128 b0 = _mm_load_ps(b.m[0]);
    const __m128 b1 = _mm_load_ps(b.m[1]);
    const __m128 b2 = _mm_load_ps(b.m[2]);
    const __m128 b3 = _mm_load_ps(b.m[3]);
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        __m128 row = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
        _mm_store_ps(r.m[i], row);
    }
    return r;
}

Vec4 transformPoint(const Vec4& p, const Mat4& m) {
    // p.w is ignored and taken as 1, so row 3 is always added; the result's w is column 3 of that
    // sum, with no perspective divide.
    __m128 row = _mm_mul_ps(_mm_set1_ps(p.x), _mm_load_ps(m.m[0]));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(p.y), _mm_load_ps(m.m[1])));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(p.z), _mm_load_ps(m.m[2])));
    row = _mm_add_ps(row, _mm_load_ps(m.m[3]));
    return storeVec(row);
}

Mat4 transpose(const Mat4& m) {
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = m.m[j][i];
        }
    }
    return r;
}

Vec4 rotateAboutAxis(const Vec4& v, const Vec4& u, float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Rodrigues' formula; u must be unit length for a pure rotation, and w is cleared so the
    // result is a direction.
    Vec4 r = v * c + cross3(u, v) * s + u * (dot3(u, v) * (1.0f - c));
    r.w = 0;
    return r;
}

} // namespace vantorel
