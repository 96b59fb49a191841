// Camera recording: the file, the row format, the cadence and the failures.
#include "app/controls/recording.h"
#include "error.h"
#include "scene/camera.h"
#include "scene/camera_path.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/resource.h>

using vantorel::test::errorText;

namespace {

using namespace vantorel;

constexpr std::int64_t Frequency = 1'000'000; // microsecond counter

// Each test owns a temporary directory, an app state with a microsecond clock and a counter that
// the test sets by hand. toggle starts or stops a recording at path and reads the time from that
// counter.
struct RecordingTest : ::testing::Test {
    test::TempDir dir;
    AppState app;
    CameraState camera;
    std::ostringstream errors;
    std::int64_t counter = 0;
    std::string path = (dir.path() / "cam_record.txt").string();

    RecordingTest() { app.counterFrequency = Frequency; }
    void toggle() { toggleRecording(app, path, [this] { return counter; }, errors); }
    std::string file() const { return dir.read("cam_record.txt"); }
};

TEST_F(RecordingTest, SixtyFramesPerSecondWriteEverySixthFrameAndAHundredRowsInTenSeconds) {
    toggle();
    std::vector<int> writingFrames;
    for (int frame = 1; frame <= 600; ++frame) {
        // Frame n falls at n/60 s on the microsecond clock; for example, frame 6 is at 100000.
        counter = frame * Frequency / 60;
        // Five frames (83.3 ms) fall short of one 86.2 ms tick, while six frames (100 ms) pass it.
        // So every sixth frame writes, and 600 frames give 100 rows.
        if (recordCameraSample(app.recording, camera, counter, Frequency, errors)) {
            writingFrames.push_back(frame);
        }
    }
    toggle();
    ASSERT_EQ(writingFrames.size(), 100u);
    EXPECT_EQ(writingFrames[0], 6);
    EXPECT_EQ(writingFrames[1], 12);
    const std::string text = file();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
    EXPECT_TRUE(errors.str().empty());
}

TEST_F(RecordingTest, RowsAreTheCameraPathFormatAndReadBack) {
    camera.position = {0, -50, 10, 0};
    camera.rotation[0] = -10;
    camera.fov = 45;
    toggle();
    counter = Frequency; // one second later
    EXPECT_TRUE(recordCameraSample(app.recording, camera, counter, Frequency, errors));
    camera.position.y = 1.0f / 3.0f;
    counter += Frequency;
    EXPECT_TRUE(recordCameraSample(app.recording, camera, counter, Frequency, errors));
    toggle();
    // Each row holds three position values, the three rotation values and the field of view,
    // separated by spaces and ended by a newline. 1/3 prints with six significant digits, as
    // 0.333333.
    EXPECT_EQ(file(), "0 -50 10 -10 0 0 45\n0 0.333333 10 -10 0 0 45\n");

    // The written text loads as a camera path, which shows that the recorder and loadCameraPath
    // agree on the order of the values.
    const DataFile data = test::makeDataFile("cam_record.txt", file());
    const CameraPath loaded = loadCameraPath(data);
    ASSERT_EQ(loaded.keys.size(), 2u);
    EXPECT_FLOAT_EQ(loaded.keys[0].values[1], -50);
    EXPECT_NEAR(loaded.keys[1].values[1], 1.0f / 3.0f, 1e-6f);
}

TEST_F(RecordingTest, StartingStopsPlaybackAndFreesTheCameraAndTwoPressesTruncate) {
    dir.write("cam_record.txt", "old rows\n");
    app.playing = true;
    app.freeFlight = false;
    app.postProcessing = true;
    // Starting a recording stops playback, hands the camera to free flight and turns
    // post-processing off.
    toggle();
    EXPECT_FALSE(app.playing);
    EXPECT_TRUE(app.freeFlight);
    EXPECT_FALSE(app.postProcessing);
    toggle();
    // Two toggles with no sample between them leave the file empty, so opening the file dropped
    // the old rows.
    EXPECT_EQ(file(), "");
    EXPECT_FALSE(app.recording.isOpen());
}

TEST_F(RecordingTest, NothingIsWrittenWithinOneTickOrWithoutARecording) {
    // No recording is open yet, so even a sample ten seconds in writes nothing.
    EXPECT_FALSE(recordCameraSample(app.recording, camera, 10 * Frequency, Frequency, errors));
    toggle();
    counter = Frequency * 86 / 1000; // 86 ms: less than a tick (86.2 ms)
    EXPECT_FALSE(recordCameraSample(app.recording, camera, counter, Frequency, errors));
    // 87 ms passes the tick, counted from counter 0, where the recording started.
    counter = Frequency * 87 / 1000;
    EXPECT_TRUE(recordCameraSample(app.recording, camera, counter, Frequency, errors));
}

TEST_F(RecordingTest, AFileThatCannotBeOpenedEndsWithTheMessage) {
    // The directory named missing does not exist, so opening fails and the error text carries the
    // full path.
    path = (dir.path() / "missing" / "cam.txt").string();
    EXPECT_EQ(errorText([&] { toggle(); }), "Cannot record to file: " + path);
}

TEST_F(RecordingTest, AFailedWriteIsReportedOnce) {
    // A file size limit of 10 bytes makes the writes fail (SIGXFSZ ignored: they fail with EFBIG).
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // SIGXFSZ is ignored so that an oversized write returns an error instead of ending the test
    // process. Both the limit and the handler are restored before the check.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    toggle();
    for (int i = 1; i <= 3; ++i) {
        counter = i * Frequency;
        recordCameraSample(app.recording, camera, counter, Frequency, errors);
    }
    closeRecording(app.recording, errors);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    // Three failing samples and the close still produce the message only once.
    EXPECT_EQ(errors.str(), "Cannot write to record file: " + path + "\n");
}

} // namespace

namespace {

// A release program started without -record has nowhere to record: R says so and the demo plays on.
TEST_F(RecordingTest, WithoutAPlaceToRecordRSaysSoAndChangesNothing) {
    app.playing = true;
    app.freeFlight = false;
    // An empty path leaves nowhere to record. The toggle only prints the message, keeps playing
    // and freeFlight as set above and creates no file.
    path.clear();
    toggle();
    EXPECT_FALSE(app.recording.isOpen());
    EXPECT_TRUE(app.playing);
    EXPECT_FALSE(app.freeFlight);
    EXPECT_EQ(errors.str(), "Recording is off: start the program with -record FILE to record the camera\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
