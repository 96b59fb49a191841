/*
 * Moves and measures playback on the tick timeline: converts between ticks and seconds, finds the
 * segment at a tick and its neighbours across scenes, seeks, changes speed and loops a segment.
 * seekTo sets the counter start, the music position and anchor, timeSeconds, currentTick and the
 * current scene together, so the next clock step continues from the new place. setSpeed instead
 * rebases both clocks at the current moment, so the time does not jump when the rate changes.
 */
#include "app/playback/timeline_navigation.h"

#include "app/playback/demo_clock.h"
#include "music/music_player.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

// A 64th of a tick past the start keeps rounding on the way through float seconds, the music's
// sample frames and the counter from landing in the tick before.
constexpr double TickMargin = 1.0 / 64;

// The scene's start plus the segment's start inside its scene.
std::int32_t startOf(const AppState& app, SegmentPlace place) {
    const Scene& scene = app.scenes[place.scene];
    return addTicks(scene.startTick, scene.segments[place.segment].startTick);
}

std::optional<SegmentPlace> stepBack(const AppState& app, SegmentPlace place) {
    if (place.segment > 0) {
        return SegmentPlace{place.scene, place.segment - 1};
    }
    // scene counts down to 1 and reads scene - 1, so the unsigned index never drops below 0;
    // scenes without segments are skipped.
    for (std::uint32_t scene = place.scene; scene > 0; --scene) {
        const auto& segments = app.scenes[scene - 1].segments;
        if (!segments.empty()) {
            return SegmentPlace{scene - 1, static_cast<std::uint32_t>(segments.size() - 1)};
        }
    }
    return std::nullopt;
}

// The segment after, skipping scenes without segments; none after the last one.
std::optional<SegmentPlace> stepForward(const AppState& app, SegmentPlace place) {
    if (place.segment + 1 < app.scenes[place.scene].segments.size()) {
        return SegmentPlace{place.scene, place.segment + 1};
    }
    for (std::uint32_t scene = place.scene + 1; scene < app.scenes.size(); ++scene) {
        if (!app.scenes[scene].segments.empty()) {
            return SegmentPlace{scene, 0};
        }
    }
    return std::nullopt;
}

} // namespace

double timelineSeconds(std::int32_t totalTicks) {
    // With totalTicks equal to 2 * TicksPerSecond this gives 2 seconds.
    return totalTicks > 0 ? static_cast<double>(totalTicks) / static_cast<double>(TicksPerSecond) : 0.0;
}

double tickStartSeconds(std::int32_t tick) {
    return std::round(static_cast<double>(tick) / static_cast<double>(TicksPerSecond) * 1000) / 1000;
}

double secondsAtTick(std::int32_t tick) {
    tick = std::max(tick, 0);
    // Starts a 64th of a tick past the tick's start in float, the type of timeSeconds, then steps
    // one float value down while tickAt reads a later tick and up while it reads an earlier one,
    // so the result maps back to `tick`. Negative ticks are taken as 0.
    auto seconds = static_cast<float>((static_cast<double>(tick) + TickMargin) / static_cast<double>(TicksPerSecond));
    while (tickAt(seconds, 0) > tick) {
        seconds = std::nextafter(seconds, 0.0f);
    }
    while (tickAt(seconds, 0) < tick) {
        seconds = std::nextafter(seconds, HUGE_VALF);
    }
    return seconds;
}

double clampToTimeline(double seconds, std::int32_t totalTicks) {
    // !(seconds > 0) sends negative values and NaN to 0.
    if (totalTicks <= 0 || !(seconds > 0)) {
        return 0.0;
    }
    // Inside the last tick, since totalTicks itself would read as past the end.
    return std::min(seconds, secondsAtTick(totalTicks - 1));
}

double timelinePosition(double timeSeconds, std::int32_t totalTicks) {
    const double length = timelineSeconds(totalTicks);
    const double seconds = std::max(timeSeconds, 0.0);
    // Only times at or past the end wrap: with a length of 10 seconds, 23.5 gives 3.5 and 9.9
    // stays 9.9.
    return length > 0 && seconds >= length ? std::fmod(seconds, length) : seconds;
}

double timelinePosition(const AppState& app) {
    return timelinePosition(app.timeSeconds, app.totalTicks);
}

std::optional<SegmentPlace> segmentAt(const AppState& app, std::int32_t tick) {
    std::optional<SegmentPlace> place;
    // Scenes are walked while their start is not past the tick, the first scene always counting;
    // place is reset for each, so a reached scene without segments gives none. Example: scenes
    // starting at 0 and 100, segments of the second at 0 and 30, tick 150 gives local 50 and
    // segment 1. local is 64-bit, so the subtraction cannot overflow.
    for (std::uint32_t i = 0; i < app.scenes.size() && (i == 0 || app.scenes[i].startTick <= tick); ++i) {
        place.reset();
        const Scene& scene = app.scenes[i];
        const std::int64_t local = std::int64_t{tick} - scene.startTick;
        for (std::uint32_t j = 0; j < scene.segments.size() && (j == 0 || scene.segments[j].startTick <= local); ++j) {
            place = SegmentPlace{i, j};
        }
    }
    return place;
}

LoopRange segmentRange(const AppState& app, SegmentPlace place) {
    const std::int32_t start = startOf(app, place);
    return {start, addTicks(start, app.scenes[place.scene].segments[place.segment].length)};
}

std::optional<std::int32_t> previousSegmentStart(const AppState& app, std::int32_t tick) {
    const std::optional<SegmentPlace> place = segmentAt(app, tick);
    if (!place) {
        return std::nullopt;
    }
    // At the first segment stepBack finds none and value_or keeps the place, giving its own start.
    return startOf(app, stepBack(app, *place).value_or(*place));
}

std::optional<std::int32_t> nextSegmentStart(const AppState& app, std::int32_t tick) {
    const std::optional<SegmentPlace> place = segmentAt(app, tick);
    const std::optional<SegmentPlace> next = place ? stepForward(app, *place) : std::nullopt;
    if (!next) {
        return std::nullopt;
    }
    return startOf(app, *next);
}

void seekTo(AppState& app, double seconds, std::int64_t now) {
    const double target = clampToTimeline(seconds, app.totalTicks);
    const double speed = app.authoring.speed;
    app.startCounter =
        now - static_cast<std::int64_t>(std::ceil(target * static_cast<double>(app.counterFrequency) / speed));
    // Music restarts only while it plays; otherwise only the anchor moves.
    if (app.music && app.playing) {
        app.music->playFrom(musicFrameAt(target, app.music->songFrames()), speed);
    }
    setMusicAnchor(app, target, now);
    app.timeSeconds = static_cast<float>(target);
    app.currentTick = tickAt(app.timeSeconds, app.totalTicks);
    chooseCurrentScene(app);
}

void seekToTick(AppState& app, std::int32_t tick, std::int64_t now) { seekTo(app, secondsAtTick(tick), now); }

void setSpeed(AppState& app, double speed, std::int64_t now) {
    speed = std::clamp(speed, SlowestSpeed, FastestSpeed);
    const double old = app.authoring.speed;
    if (speed == old) {
        return;
    }
    // Both clocks are rebased at now. Example: frequency 1000 and 4000 counts at speed 1 read 4
    // seconds; at speed 2 startCounter becomes now - 2000, and 2000 counts times 2 over 1000 still
    // read 4 seconds.
    setMusicAnchor(app, musicClockAt(app, now), now);
    const auto frequency = static_cast<double>(app.counterFrequency);
    const double counterSeconds = static_cast<double>(now - app.startCounter) * old / frequency;
    app.startCounter = now - static_cast<std::int64_t>(std::llround(counterSeconds * frequency / speed));
    if (app.music && app.playing) {
        app.music->playFrom(app.music->framesPlayed(), speed);
    }
    // Set last, because musicClockAt and counterSeconds above must read the old speed.
    app.authoring.speed = speed;
}

void toggleSegmentLoop(AppState& app) {
    if (app.authoring.loop) {
        app.authoring.loop.reset();
        return;
    }
    if (const std::optional<SegmentPlace> place = segmentAt(app, app.currentTick)) {
        const LoopRange range = segmentRange(app, *place);
        // A segment whose end is not after its start sets no loop.
        if (range.endTick > range.startTick) {
            app.authoring.loop = range;
        }
    }
}

bool wrapLoop(AppState& app, std::int32_t previousTick, std::int64_t now) {
    const std::optional<LoopRange>& loop = app.authoring.loop;
    if (!loop || app.paused) {
        return false;
    }
    // Wrapping needs the previous tick inside the loop, so playing into the loop from outside runs
    // on. A tick lower than before counts as the end, as when the timeline wraps. Example: loop
    // 100 to 200, previous 198, now 203 returns to 100; previous 250, now 260 does nothing.
    const bool wasInside = previousTick >= loop->startTick && previousTick < loop->endTick;
    const bool reachedEnd = app.currentTick >= loop->endTick || app.currentTick < previousTick;
    if (!wasInside || !reachedEnd) {
        return false;
    }
    seekToTick(app, loop->startTick, now);
    return true;
}

} // namespace vantorel
