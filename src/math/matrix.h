#pragma once

#include <xmmintrin.h>

namespace vantorel {

// Four floats in one SSE register's layout; the fourth lane of a direction is 0.
struct alignas(16) Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// 4 x 4 floats in the row-vector convention: a point is multiplied on the left, and in a
// product the left matrix acts first.
struct alignas(16) Mat4 {
    float m[4][4] = {};
};

inline __m128 loadVec(const Vec4& v) { return _mm_load_ps(&v.x); }
inline Vec4 storeVec(__m128 r) {
    Vec4 v;
    _mm_store_ps(&v.x, r);
    return v;
}

inline Vec4 operator+(const Vec4& a, const Vec4& b) { return storeVec(_mm_add_ps(loadVec(a), loadVec(b))); }
inline Vec4 operator*(const Vec4& a, float s) { return storeVec(_mm_mul_ps(loadVec(a), _mm_set1_ps(s))); }
inline float dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec4 cross3(const Vec4& a, const Vec4& b) {
    return Vec4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

Mat4 identityMatrix();
Mat4 translationMatrix(float x, float y, float z);
// Rotations about X and Y by `radians`, rows as in Direct3D's row-vector convention.
Mat4 rotationXMatrix(float radians);
Mat4 rotationYMatrix(float radians);
Mat4 rotationZMatrix(float radians);
Mat4 scalingMatrix(float x, float y, float z);

// a x b on whole SSE rows: each row of the result is a row of `a` times `b`.
Mat4 multiply(const Mat4& a, const Mat4& b);
// The row vector (p.x, p.y, p.z, 1) times `m`.
Vec4 transformPoint(const Vec4& p, const Mat4& m);
Mat4 transpose(const Mat4& m);

// Right-handed rotation of `v` about the unit axis `u` by `radians` (Rodrigues' formula).
Vec4 rotateAboutAxis(const Vec4& v, const Vec4& u, float radians);

} // namespace vantorel
