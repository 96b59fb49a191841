// -sync against a fake Rocket editor over loopback: the handshake, the tracks it is sent, what
// each of its messages does, the row it hears while the demo plays, reconnecting, and every
// malformed message dropping the connection with one line while the demo plays on.
#include "app/playback/demo_clock.h"
#include "app/playback/playback.h"
#include "app/sync/fake_editor.h"
#include "app/sync/sync_client.h"
#include "app/sync/track_frame.h"
#include "scene/track_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

using namespace vantorel;
using namespace vantorel::test;

namespace {

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<std::uint8_t> greeting() {
    const std::string_view text = "hello, synctracker!";
    return {text.begin(), text.end()};
}

// The greeting, a GET_TRACK per shader track, and the row while playing.
constexpr std::size_t HandshakeBytes = 19 + 9 + 11 + 12 + 5;

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct SyncClientTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    std::ostringstream errors;
    AppState app;
    std::int64_t counter = 5000; // milliseconds
    TrackWriter writer{dir.path(), console, errors};
    FakeEditor editor;
    std::unique_ptr<SyncClient> client;

    void SetUp() override {
        Scene scene;
        scene.bpm = 60;
        scene.rowsPerBeat = 2;                                                   // two rows a second
        scene.segments.push_back(Segment{"all", 0, 1160, 0, 0, nullptr, "", 0}); // 100 s
        scene.length = 1160;
        app.scenes.push_back(std::move(scene));
        app.totalTicks = layScenesOnTimeline(app.scenes);
        app.counterFrequency = 1000;
        togglePlayback(app, [this] { return counter; });
        app.tracks.replaceAllKeys(
            {{"fade", {{0, 1, Interpolation::Step}}}, {"file:only", {{2, 3, Interpolation::Step}}}});
        for (const char* name : {"fade", "tint.x", "cam:fov"}) {
            app.tracks.addShaderTrack(name);
        }
    }

    void connectTo(const std::string& address) {
        client = std::make_unique<SyncClient>(
            SyncContext{app, parseSyncAddress(address), writer, console, errors, [this] { return counter; }});
    }

    // Pumps client and editor until `done` holds (5 s at most).
    template <typename Done> bool pumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            client->poll();
            editor.pump();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Connects and answers the greeting; the editor has then received the greeting and the
    // GET_TRACK of each shader track.
    void handshake() {
        if (!client) {
            connectTo(editor.address());
        }
        ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= 19; })) << errors.str();
        editor.send("hello, demo!");
        ASSERT_TRUE(pumpUntil([&] { return client->connected(); })) << errors.str();
        ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= HandshakeBytes; }));
    }

    void sendAndApply(const std::vector<std::uint8_t>& message) {
        const std::uint64_t before = client->messagesApplied();
        editor.send(message);
        ASSERT_TRUE(pumpUntil([&] { return client->messagesApplied() > before; })) << errors.str();
    }

    const Track& track(const char* name) { return app.tracks.track(*app.tracks.find(name)); }
};

TEST_F(SyncClientTest, HandshakeTakesTheKeysAndRequestsEveryTrackInShaderOrder) {
    handshake();
    EXPECT_EQ(editor.received,
              concat({greeting(), FakeEditor::getTrack("fade"), FakeEditor::getTrack("tint.x"),
                      FakeEditor::getTrack("cam:fov"), FakeEditor::setRow(0)}));
    EXPECT_TRUE(track("fade").keys.empty());       // the editor is the master of the tracks it was sent
    EXPECT_EQ(track("file:only").keys.size(), 1u); // no shader reads it: its keys stay for the file
    EXPECT_TRUE(app.authoring.editorConnected);
    EXPECT_EQ(console.str(), "Sync: connected to the editor at " + editor.address() + "\n");

    // A track that appears later (a live shader edit) is requested when it appears.
    editor.received.clear();
    app.tracks.addShaderTrack("late");
    ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= 9; }));
    EXPECT_EQ(editor.received, FakeEditor::getTrack("late"));
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SyncClientTest, EditorMessagesSetKeysSeekPauseAndSave) {
    handshake();
    sendAndApply(FakeEditor::setKey(1, 4, 0.5f, 1));
    sendAndApply(FakeEditor::setKey(1, 8, 1.5f, 2));
    EXPECT_EQ(track("tint.x").keys,
              (std::vector<TrackKey>{{4, 0.5f, Interpolation::Linear}, {8, 1.5f, Interpolation::Smooth}}));
    sendAndApply(FakeEditor::deleteKey(1, 4));
    EXPECT_EQ(track("tint.x").keys.size(), 1u);

    // SET_ROW seeks there (two rows a second), also while paused, and shows that row.
    sendAndApply(FakeEditor::pause(true));
    EXPECT_TRUE(app.paused);
    sendAndApply(FakeEditor::setRow(30));
    EXPECT_EQ(static_cast<int>(std::floor(currentRow(app))), 30);
    counter += 3000;
    advanceDemoClock(app, counter);
    EXPECT_EQ(static_cast<int>(std::floor(currentRow(app))), 30); // paused: the row stands
    sendAndApply(FakeEditor::pause(false));
    EXPECT_FALSE(app.paused);
    counter += 1000;
    advanceDemoClock(app, counter);
    EXPECT_EQ(static_cast<int>(std::floor(currentRow(app))), 32); // plays on from the row shown

    // SAVE_TRACKS writes the track file inside the data folder: the editor's keys and the file's own.
    sendAndApply(FakeEditor::saveTracks());
    EXPECT_EQ(dir.read("tracks.txt"),
              "Key { track = \"file:only\" row = 2 value = 3 interpolation = \"step\" }\n"
              "Key { track = \"tint.x\" row = 8 value = 1.5 interpolation = \"smooth\" }\n");
    EXPECT_EQ(console.str().substr(console.str().find('\n') + 1), "Saved 2 keys to Data/tracks.txt\n");
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SyncClientTest, TheEditorHearsEachNewRowWhilePlayingOnly) {
    handshake();
    editor.received.clear();
    for (int second = 1; second <= 3; ++second) {
        counter += 1000;
        advanceDemoClock(app, counter);
        ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= 5u * static_cast<unsigned>(second); }));
    }
    // The handshake told it row 0; each second is two rows on.
    EXPECT_EQ(editor.received, concat({FakeEditor::setRow(2), FakeEditor::setRow(4), FakeEditor::setRow(6)}))
        << "rows heard: " << editor.received.size() / 5;
    app.paused = true;
    counter += 1000;
    editor.received.clear();
    for (int i = 0; i < 20; ++i) {
        client->poll();
        editor.pump();
    }
    EXPECT_TRUE(editor.received.empty());
}

TEST_F(SyncClientTest, ReconnectsAboutOnceASecondAfterTheEditorGoes) {
    handshake();
    const std::uint16_t port = editor.port();
    editor.dropClient();
    ASSERT_TRUE(pumpUntil([&] { return !client->connected(); }));
    EXPECT_NE(errors.str().find("Sync: lost the editor at " + editor.address()), std::string::npos);
    EXPECT_FALSE(app.authoring.editorConnected);

    // The editor restarts on its port; nothing is tried before a second has passed.
    editor.restart();
    ASSERT_EQ(editor.port(), port);
    const int accepted = editor.accepted();
    for (int i = 0; i < 20; ++i) {
        client->poll();
        editor.pump();
    }
    EXPECT_EQ(editor.accepted(), accepted);
    counter += 1000;
    handshake();
    EXPECT_EQ(lineCount(errors.str()), 1);
    EXPECT_EQ(lineCount(console.str()), 2);
}

TEST_F(SyncClientTest, ARefusedConnectionIsOneLineHoweverOftenItIsTried) {
    std::uint16_t closedPort = 0;
    {
        FakeEditor gone;
        closedPort = gone.port();
    }
    connectTo("127.0.0.1:" + std::to_string(closedPort));
    for (int attempt = 0; attempt < 4; ++attempt) {
        for (int i = 0; i < 50; ++i) {
            client->poll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        counter += 1100;
    }
    EXPECT_EQ(errors.str(), "Sync: cannot connect to 127.0.0.1:" + std::to_string(closedPort) +
                                ": Connection refused (trying again every second)\n");
}

TEST_F(SyncClientTest, AnEditorCannotGrowATrackPastItsKeyLimit) {
    handshake();
    const std::uint32_t fade = *app.tracks.find("fade");
    for (std::uint32_t row = 0; row < MaxTrackKeys; ++row) {
        app.tracks.setKey(fade, {row, 1, Interpolation::Step});
    }
    // A key on a row the track has replaces it; one on a new row drops the editor, keys kept.
    sendAndApply(FakeEditor::setKey(0, 7, 2, 0));
    EXPECT_EQ(trackKeyAt(track("fade"), 7)->value, 2);
    editor.send(FakeEditor::setKey(0, MaxTrackKeys, 3, 0));
    ASSERT_TRUE(pumpUntil([&] { return !client->connected(); }));
    EXPECT_EQ(errors.str(), "Sync: dropped the editor at " + editor.address() +
                                ": SET_KEY past 65536 keys on track fade (trying again every second)\n");
    EXPECT_EQ(track("fade").keys.size(), MaxTrackKeys);
}

TEST_F(SyncClientTest, EveryMalformedMessageDropsTheConnectionWithOneLine) {
    const std::vector<std::uint8_t> notFinite =
        FakeEditor::setKey(0, 1, std::numeric_limits<float>::infinity(), 0);
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{9}, "unknown command byte 9"},
        {FakeEditor::getTrack("x"), "unknown command byte 2"},
        {FakeEditor::setKey(3, 1, 1, 0), "SET_KEY for track 3, which was never sent (3 tracks)"},
        {FakeEditor::deleteKey(7, 1), "DELETE_KEY for track 7, which was never sent (3 tracks)"},
        {notFinite, "SET_KEY with a value that is not a finite number"},
        {FakeEditor::setKey(0, 0x80000000u, 1, 0), "SET_KEY at row 2147483648, at or above 2^31"},
        {FakeEditor::setRow(0xffffffffu), "SET_ROW at row 4294967295, at or above 2^31"},
        {FakeEditor::setKey(0, 1, 1, 4), "SET_KEY with interpolation 4, above 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        errors.str("");
        editor.received.clear();
        handshake();
        // A good key in the same burst is applied before the bad message drops the connection.
        editor.send(concat({FakeEditor::setKey(2, 5, 7, 0), c.bytes}));
        ASSERT_TRUE(pumpUntil([&] { return !client->connected(); }));
        EXPECT_EQ(errors.str(), "Sync: dropped the editor at " + editor.address() + ": " + c.line +
                                    " (trying again every second)\n");
        EXPECT_EQ(track("cam:fov").keys.size(), 1u);
        EXPECT_FALSE(app.authoring.editorConnected);
        ASSERT_TRUE(pumpUntil([&] { return !editor.hasClient(); }));
        counter += 1000; // the demo plays on; the next try comes a second later
        advanceDemoClock(app, counter);
    }

    errors.str("");
    editor.received.clear();
    connectTo(editor.address());
    ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= 19; }));
    editor.send("hello, world");
    ASSERT_TRUE(pumpUntil([&] { return !editor.hasClient(); }));
    EXPECT_EQ(errors.str(),
              "Sync: dropped " + editor.address() +
                  ": wrong greeting \"hello, world\", not \"hello, demo!\" (trying again every second)\n");
}

TEST(SyncAddress, IsHostColonPort) {
    EXPECT_EQ(parseSyncAddress("127.0.0.1:1338").port, 1338);
    EXPECT_EQ(parseSyncAddress("[::1]:9").host, "::1");
    EXPECT_EQ(parseSyncAddress("localhost:65535").host, "localhost");
    for (const char* bad : {"1338", ":1338", "host:", "host:0", "host:65536", "host:12ab", "[::1]1338"}) {
        EXPECT_THROW(parseSyncAddress(bad), Error) << bad;
    }
}

} // namespace
