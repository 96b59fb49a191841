/*
 * Turns the camera's pose into the vectors and matrices used to render. advanceFreeFlight applies
 * mouse deltas to pitch and yaw and moves the position along forward, side and up. updateCamera
 * then clamps the fov and rebuilds forward and viewProjection from the angles. Movement therefore
 * uses the forward written by the previous updateCamera.
 */
#include "app/camera.h"

#include "app/app_state.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

constexpr float SlowSpeed = 0.15f; // world units per millisecond
constexpr float FastSpeed = 1.0f;
constexpr float MouseDegreesPerPixel = 0.1f;
constexpr float MinusQuarterTurn = -1.57079637f; // the float nearest to -pi/2
constexpr float NearPlane = 0.1f;
constexpr float FarPlane = 10000.0f;

Mat4 viewMatrix(const CameraState& camera) {
    const float pitch = camera.rotation[0] * DegreesToRadians;
    const float yaw = camera.rotation[1] * DegreesToRadians;
    Mat4 view = translationMatrix(-camera.position.x, -camera.position.y, -camera.position.z);
    // The translation comes first in the product, followed by a fixed -pi/2 turn about X, yaw
    // about Y and pitch about X. The order of these multiplications decides the view.
    view = multiply(view, rotationXMatrix(MinusQuarterTurn));
    view = multiply(view, rotationYMatrix(-yaw));
    return multiply(view, rotationXMatrix(-pitch));
}

Vec4 forwardVector(const CameraState& camera) {
    const float pitch = camera.rotation[0] * DegreesToRadians;
    const float yaw = camera.rotation[1] * DegreesToRadians;
    // Forward starts as +Y, is pitched about X and then yawed about Z. rotation[2] (roll) is not
    // read here or in viewMatrix.
    const Vec4 pitched = rotateAboutAxis(Vec4{0, 1, 0, 0}, Vec4{1, 0, 0, 0}, pitch);
    return rotateAboutAxis(pitched, Vec4{0, 0, 1, 0}, yaw);
}

Mat4 projectionMatrix(float fovDegrees, int screenWidth, int screenHeight) {
    const float f = fovDegrees * DegreesToRadians;
    // h is the cotangent of half the fov: 90° gives 1. With a 1920x1080 screen, w = 1 / 1.778 ≈
    // 0.5625.
    const float h = std::cos(f / 2) / std::sin(f / 2);
    const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const float w = h / aspect;
    // With m[2][3] = -1 and m[3][2] = q * near, a point at z = -near gets depth 0 and one at z =
    // -far gets depth 1 (row vectors).
    const float q = FarPlane / (NearPlane - FarPlane);
    Mat4 p;
    p.m[0][0] = w;
    p.m[1][1] = h;
    p.m[2][2] = q;
    p.m[2][3] = -1;
    p.m[3][2] = q * NearPlane;
    return p;
}

} // namespace

void advanceFreeFlight(CameraState& camera, InputState& input, float frameMilliseconds) {
    camera.rotation[1] -= MouseDegreesPerPixel * input.mouseDeltaX;
    camera.rotation[0] -= MouseDegreesPerPixel * input.mouseDeltaY;
    // The deltas are consumed here, so the same mouse motion is never applied twice.
    input.mouseDeltaX = 0;
    input.mouseDeltaY = 0;

    const float speed = input.fastMove ? FastSpeed : SlowSpeed;
    // The step is in world units. For example, 16 ms at the slow speed gives 2.4 units.
    const float step = frameMilliseconds * speed;
    Vec4 side = cross3(camera.up, camera.forward);
    // w = 0 keeps `side` a direction, so it adds no offset to the position.
    side.w = 0;
    const Vec4 motion =
        camera.forward * input.moveForward + side * input.moveSide + camera.up * input.moveUp;
    camera.position = camera.position + motion * step;
}

void updateCamera(CameraState& camera, int screenWidth, int screenHeight) {
    camera.fov = std::clamp(camera.fov, 10.0f, 100.0f);
    const Mat4 view = viewMatrix(camera);
    camera.forward = forwardVector(camera);
    camera.viewProjection = multiply(view, projectionMatrix(camera.fov, screenWidth, screenHeight));
}

} // namespace vantorel
