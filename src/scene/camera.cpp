/*
 * Turns the camera's pose into the derived view data the renderer reads, and moves that pose along
 * a segment's camera path. applyCameraPath overwrites position, rotation and fov from the path.
 * updateCamera then clamps fov and rebuilds forward and viewProjection from the pose, so it must
 * run after any change to the pose. Neither helper reads rotation[2].
 */
#include "scene/camera.h"

#include "math/angles.h"
#include "scene/scene.h"
#include "scene/timeline.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

constexpr float MinusQuarterTurn = -1.57079637f; // the float nearest to -pi/2
constexpr float NearPlane = 0.1f;
constexpr float FarPlane = 10000.0f;

// Composes, in this order, the translation by the negated position, the fixed turn about x, the
// inverse yaw about y and the inverse pitch about x.
Mat4 viewMatrix(const CameraState& camera) {
    const float pitch = camera.rotation[0] * DegreesToRadians;
    const float yaw = camera.rotation[1] * DegreesToRadians;
    Mat4 view = translationMatrix(-camera.position.x, -camera.position.y, -camera.position.z);
    view = multiply(view, rotationXMatrix(MinusQuarterTurn));
    view = multiply(view, rotationYMatrix(-yaw));
    return multiply(view, rotationXMatrix(-pitch));
}

// Starts from +y, pitches it about x, then yaws it about z, so yaw turns the view around the up
// axis.
Vec4 forwardVector(const CameraState& camera) {
    const float pitch = camera.rotation[0] * DegreesToRadians;
    const float yaw = camera.rotation[1] * DegreesToRadians;
    const Vec4 pitched = rotateAboutAxis(Vec4{0, 1, 0, 0}, Vec4{1, 0, 0, 0}, pitch);
    return rotateAboutAxis(pitched, Vec4{0, 0, 1, 0}, yaw);
}

// h is cot(fov/2): a 90-degree fov gives h = 1, and a 1920x1080 screen gives w = 0.5625. With row
// vectors, z = -near maps to depth 0 and z = -far to depth 1, since m[2][3] = -1 puts -z into w.
Mat4 projectionMatrix(float fovDegrees, int screenWidth, int screenHeight) {
    const float f = fovDegrees * DegreesToRadians;
    const float h = std::cos(f / 2) / std::sin(f / 2);
    const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const float w = h / aspect;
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

void updateCamera(CameraState& camera, int screenWidth, int screenHeight) {
    // The clamped value is written back, so a path or declaration cannot leave an fov outside 10
    // to 100 degrees in the state.
    camera.fov = std::clamp(camera.fov, 10.0f, 100.0f);
    const Mat4 view = viewMatrix(camera);
    camera.forward = forwardVector(camera);
    camera.viewProjection = multiply(view, projectionMatrix(camera.fov, screenWidth, screenHeight));
}

void applyCameraPath(const Scene& scene, const Segment& segment, float timeSeconds, CameraState& camera) {
    if (!segment.cameraPath || segment.cameraPath->keys.empty()) {
        return;
    }
    // t counts ticks from the segment start and is read by the sampler as a row index. For
    // example, 10 s with the scene at tick 50 and the segment at 20 gives 116 - 70 = 46.
    const float t = TicksPerSecond * timeSeconds - static_cast<float>(scene.startTick) -
                    static_cast<float>(segment.startTick) + segment.camOffset;
    // Starts from the current pose, so channels a narrow path does not write are copied back
    // unchanged.
    float channels[CameraChannels] = {camera.position.x, camera.position.y, camera.position.z, camera.rotation[0],
                                      camera.rotation[1], camera.rotation[2], camera.fov};
    sampleCameraPath(*segment.cameraPath, t, channels);
    camera.position = Vec4{channels[0], channels[1], channels[2], 0};
    camera.rotation[0] = channels[3];
    camera.rotation[1] = channels[4];
    camera.rotation[2] = channels[5];
    camera.fov = channels[6];
}

} // namespace vantorel
