// The controls: every key of both tables, the mouse messages, the clipboard text and Escape.
#include "app/controls/window_procedure.h"
#include "app/recording_actions.h"
#include "scene/camera.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vantorel;
using platform::MessageKind;
using platform::WindowMessage;

// Each test drives windowProcedure through a context holding the app state, the camera, a record
// path in a temporary directory, actions that log platform calls and the clipboard, a counter the
// test sets, and an error stream.
struct WindowProcedureTest : ::testing::Test {
    test::TempDir dir;
    AppState app;
    CameraState camera;
    test::RecordingActions actions;
    std::ostringstream errors;
    std::int64_t counter = 1000;
    WindowContext context{app, camera, (dir.path() / "record.txt").string(), actions,
                          [this] { return counter; }, errors};

    // The result is windowProcedure's own: true when the message was handled, false when it is
    // left to the platform.
    bool send(MessageKind kind, std::uint32_t key = 0, bool control = false, int x = 0, int y = 0) {
        return windowProcedure(context, WindowMessage{kind, key, control, x, y});
    }
    // Letter keys are sent as their character codes.
    void down(char letter, bool control = false) { send(MessageKind::KeyDown, static_cast<std::uint32_t>(letter), control); }
    void up(char letter) { send(MessageKind::KeyUp, static_cast<std::uint32_t>(letter)); }
};

TEST_F(WindowProcedureTest, AxisKeysHoldTheLastPressedValueAndEitherReleaseStops) {
    // Each axis pairs a float member of InputState with the key that sets it to 1 and the key that
    // sets it to -1.
    struct Axis {
        float InputState::*field;
        char plus, minus;
    };
    for (const Axis axis : {Axis{&InputState::moveForward, 'W', 'S'}, Axis{&InputState::moveSide, 'A', 'D'},
                            Axis{&InputState::moveUp, 'Q', 'E'}}) {
        // Each axis runs twice, once releasing the plus key and once the minus key, to show that
        // both releases clear the value.
        for (const char released : {axis.plus, axis.minus}) {
            down(axis.plus);
            EXPECT_EQ(app.input.*axis.field, 1) << axis.plus;
            down(axis.minus);
            EXPECT_EQ(app.input.*axis.field, -1) << axis.minus;
            up(released); // either release stops, even with the other key still held
            EXPECT_EQ(app.input.*axis.field, 0) << released;
        }
    }
    send(MessageKind::KeyDown, platform::VirtualKey::Shift);
    EXPECT_TRUE(app.input.fastMove);
    send(MessageKind::KeyUp, platform::VirtualKey::Shift);
    EXPECT_FALSE(app.input.fastMove);
}

TEST_F(WindowProcedureTest, TogglesFlipOnEveryKeyDownIncludingRepeats) {
    for (int repeat = 1; repeat <= 3; ++repeat) {
        down('B');
        down('F');
        down('P');
        // B, F and P flip showBounds, paused and postProcessing on each press, so after an odd
        // number of presses all three are on.
        EXPECT_EQ(app.showBounds, repeat % 2 == 1);
        EXPECT_EQ(app.paused, repeat % 2 == 1);
        EXPECT_EQ(app.postProcessing, repeat % 2 == 1);
    }
    // Releases of toggle keys do nothing; F1 toggles wireframe on release only.
    up('B');
    EXPECT_TRUE(app.showBounds);
    // Pressing F1 leaves wireframe off; only its release flips it.
    send(MessageKind::KeyDown, platform::VirtualKey::F1);
    EXPECT_FALSE(app.wireframe);
    send(MessageKind::KeyUp, platform::VirtualKey::F1);
    EXPECT_TRUE(app.wireframe);
}

TEST_F(WindowProcedureTest, KeypadKeysMoveTheGridBiasWithinZeroToSix) {
    // Nine presses from 0 stop at 6, so the bias is clamped, not wrapped.
    for (int i = 0; i < 9; ++i) {
        send(MessageKind::KeyDown, platform::VirtualKey::Add);
    }
    EXPECT_EQ(app.gridLevelBias, 6);
    send(MessageKind::KeyDown, platform::VirtualKey::Subtract);
    EXPECT_EQ(app.gridLevelBias, 5);
    // From 5, nine more presses stop at 0.
    for (int i = 0; i < 9; ++i) {
        send(MessageKind::KeyDown, platform::VirtualKey::Subtract);
    }
    EXPECT_EQ(app.gridLevelBias, 0);
}

TEST_F(WindowProcedureTest, MStartsAndStopsPlayback) {
    down('M');
    EXPECT_TRUE(app.playing);
    EXPECT_FALSE(app.freeFlight);
    // Starting playback stores the current counter, 1000, as the start time.
    EXPECT_EQ(app.startCounter, 1000);
    down('M');
    EXPECT_FALSE(app.playing);
    // Stopping playback gives the camera back to free flight.
    EXPECT_TRUE(app.freeFlight);
}

TEST_F(WindowProcedureTest, CtrlCCopiesTheCameraAndCAloneTogglesFreeFlightUnlessRecording) {
    camera.position = {10, -2.5f, 100, 0};
    camera.rotation[0] = 15;
    camera.rotation[1] = 90;
    camera.rotation[2] = 0;
    down('C', true);
    // Ctrl+C writes position and rotation as two tab-indented key = "value" lines, with the
    // numbers in shortest form (10, -2.5), and leaves freeFlight as it was.
    EXPECT_EQ(actions.clipboard, "\tpos = \"10 -2.5 100\"\n\trot = \"15 90 0\"\n");
    EXPECT_TRUE(app.freeFlight);

    // C on its own turns free flight off.
    down('C');
    EXPECT_FALSE(app.freeFlight);
    down('R'); // recording gives the camera to the user and locks C
    EXPECT_TRUE(app.freeFlight);
    down('C');
    EXPECT_TRUE(app.freeFlight);
    // Stopping the recording unlocks C, which then turns free flight off again.
    down('R');
    down('C');
    EXPECT_FALSE(app.freeFlight);
}

TEST_F(WindowProcedureTest, MouseDeltasComeFromTheLastMoveWhileTheButtonIsDown) {
    send(MessageKind::MouseMove, 0, false, 100, 50);
    EXPECT_EQ(app.input.mouseDeltaX, 0);
    send(MessageKind::LeftButtonDown, 0, false, 999, 999); // the press's own position is not read
    EXPECT_TRUE(app.input.mouseDown);
    // Each delta is this position minus the last move's position: 110 - 100 = 10 and 45 - 50 = -5.
    send(MessageKind::MouseMove, 0, false, 110, 45);
    EXPECT_EQ(app.input.mouseDeltaX, 10);
    EXPECT_EQ(app.input.mouseDeltaY, -5);
    send(MessageKind::MouseMove, 0, false, 111, 45); // replaced, not summed
    EXPECT_EQ(app.input.mouseDeltaX, 1);
    EXPECT_EQ(app.input.mouseDeltaY, 0);
    send(MessageKind::LeftButtonUp);
    EXPECT_FALSE(app.input.mouseDown);
    // After the release, moves are still tracked but the deltas stay zero.
    send(MessageKind::MouseMove, 0, false, 200, 200);
    EXPECT_EQ(app.input.mouseDeltaX, 0);
    send(MessageKind::LeftButtonDown);
    // Leaving the window releases the button just as a button-up does.
    send(MessageKind::MouseLeave);
    EXPECT_FALSE(app.input.mouseDown);
}

TEST_F(WindowProcedureTest, LosingTheFocusReleasesHeldKeysAndTheButton) {
    down('W');
    down('A');
    down('Q');
    send(MessageKind::KeyDown, platform::VirtualKey::Shift);
    send(MessageKind::LeftButtonDown);
    // Losing focus clears every held axis, the fast flag and the button, because the releases of
    // those keys no longer come to this window.
    send(MessageKind::FocusLost);
    EXPECT_EQ(app.input.moveForward, 0);
    EXPECT_EQ(app.input.moveSide, 0);
    EXPECT_EQ(app.input.moveUp, 0);
    EXPECT_FALSE(app.input.fastMove);
    EXPECT_FALSE(app.input.mouseDown);
}

TEST_F(WindowProcedureTest, EscapeSavesTheRecordingHidesTheWindowAndEndsTheLoop) {
    down('R');
    counter += 1'000'000'000; // a second at the test's nanosecond counter
    app.counterFrequency = 1'000'000'000;
    ASSERT_TRUE(app.recording.isOpen());
    // With the last sample at 0 and a full second gone by, a sample is due when Escape closes the
    // recording.
    app.recording.lastSampleCounter = 0;
    send(MessageKind::KeyDown, platform::VirtualKey::Escape);
    EXPECT_FALSE(app.recording.isOpen());
    // Full screen is left before the window is hidden, in that order.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"leaveFullScreen", "hideWindow"}));
    EXPECT_TRUE(app.quitPosted);
}

TEST_F(WindowProcedureTest, DestroyPostsQuitAndUnhandledMessagesGoToThePlatform) {
    // SystemKey messages other than Alt+Return return false so the platform handles them, and B
    // sent this way does not toggle bounds.
    EXPECT_FALSE(send(MessageKind::SystemKey, 'B'));
    EXPECT_FALSE(app.showBounds);
    EXPECT_FALSE(send(MessageKind::None));
    EXPECT_TRUE(send(MessageKind::KeyDown, 0x5A)); // Z: not in the table, ignored but handled
    // Paint is handled, but it changes none of the state checked here.
    EXPECT_TRUE(send(MessageKind::Paint));
    EXPECT_FALSE(app.quitPosted);
    // Of the messages sent in this test, only Destroy posts quit.
    EXPECT_TRUE(send(MessageKind::Destroy));
    EXPECT_TRUE(app.quitPosted);
}

TEST_F(WindowProcedureTest, AltEnterSwitchesFullScreenOncePerPress) {
    // A SystemKey message carries the key together with separate down and repeat flags; Alt+Return
    // arrives as a SystemKey with key Return.
    const auto systemKey = [this](std::uint32_t key, bool down, bool repeat) {
        WindowMessage message{MessageKind::SystemKey, key};
        message.down = down;
        message.repeat = repeat;
        return windowProcedure(context, message);
    };
    EXPECT_TRUE(systemKey(platform::VirtualKey::Return, true, false));
    EXPECT_FALSE(systemKey(platform::VirtualKey::Return, true, true)); // held: the repeats do nothing
    // The release returns false and does not switch back, so each press gives exactly one switch.
    EXPECT_FALSE(systemKey(platform::VirtualKey::Return, false, false));
    EXPECT_TRUE(systemKey(platform::VirtualKey::Return, true, false));
    EXPECT_FALSE(systemKey('M', true, false)); // other Alt keys stay the platform's
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"toggleFullScreen", "toggleFullScreen"}));
    // Switching full screen leaves playback and free flight as they were.
    EXPECT_TRUE(app.playing == false && app.freeFlight);
    // Enter without Alt is an ordinary key the table ignores.
    EXPECT_TRUE(send(MessageKind::KeyDown, platform::VirtualKey::Return));
    // There are still two calls, so the plain Return was handled without switching.
    EXPECT_EQ(actions.calls.size(), 2u);
}

} // namespace
