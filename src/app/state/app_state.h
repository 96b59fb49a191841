#pragma once

#include "app/state/authoring_state.h"
#include "app/state/camera_recording.h"
#include "music/music_analysis.h"
#include "music/music_player.h"
#include "scene/scene.h"
#include "scene/timeline.h"
#include "scene/track_blocks.h"
#include "scene/track_set.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantorel {

// Movement axes, fast flag and mouse state written by the window procedure.
struct InputState {
    float moveForward = 0;
    float moveSide = 0;
    float moveUp = 0;
    bool fastMove = false;
    bool mouseDown = false;
    std::int32_t previousMouseX = 0, previousMouseY = 0;
    std::int32_t currentMouseX = 0, currentMouseY = 0;
    float mouseDeltaX = 0;
    float mouseDeltaY = 0;
};

// What playback does when the clock passes the timeline's end: wrap the ticks while the clock
// runs on (the default), end the program, or start again from tick 0 with the music.
enum class TimelineEnd { Wrap, Once, Loop };

// The program-wide toggles, timeline and timing values.
struct AppState {
    std::vector<Scene> scenes;
    std::int32_t totalTicks = 0;
    std::uint32_t currentSceneIndex = 0;
    std::int32_t currentTick = 0;
    float timeSeconds = 0;
    float frameMilliseconds = 0;
    std::int64_t counterFrequency = 0;
    std::int64_t startCounter = 0;
    std::int64_t lastFrameCounter = 0;
    std::unique_ptr<MusicPlayer> music; // the sound track until playback stops
    // The clock's last reading from the playing music and the counter value at it: once the
    // song has played out, the counter carries the clock on from there.
    double musicAnchorSeconds = 0;
    std::int64_t musicAnchorCounter = 0;
    MusicAnalysis musicAnalysis;        // the sound track as shaders see it, for the whole run

    bool playing = false;
    bool paused = false;
    bool freeFlight = true;
    bool postProcessing = false;
    bool wireframe = false;
    bool showBounds = false;
    std::int32_t gridLevelBias = 0;
    bool quitPosted = false; // the window was destroyed, or Escape pressed: the main loop ends
    TimelineEnd atEnd = TimelineEnd::Wrap;

    InputState input;
    CameraRecording recording;
    AuthoringState authoring;

    TrackSet tracks;         // every track and its keys; evaluated once per frame
    TrackBlocks trackBlocks; // the programs' Tracks blocks, filled from `tracks`

    Scene& currentScene() { return scenes[currentSceneIndex]; }
};

} // namespace vantorel
