#pragma once

#include "app/state/app_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantorel {

// The start of the window title: "Vantorel" without errors, else "Vantorel — NAME:LINE: error"
// for the first one (NAME the file's last component; without a line "Vantorel — NAME: error"),
// followed by " (+N more)" when N more stand. Writes into `out` without allocating.
void formatErrorTitle(const LiveErrors& errors, char* out, std::size_t size);

// "Vantorel - FILE - SEGMENT - m:ss.mmm": the scene's file (its name where none is known), the
// segment playing and the time on the timeline; while live reload errors stand, "Vantorel" is
// followed by the first of them (formatErrorTitle).
void formatWindowTitle(const AppState& app, char* out, std::size_t size);

// Puts that title on the window a few times a second, not every frame.
class TitleUpdater {
public:
    static constexpr double IntervalSeconds = 0.25;

    explicit TitleUpdater(std::function<void(const char*)> setTitle) : setTitle_(std::move(setTitle)) {}

    // Sets the title when the interval has passed since the last time and the text changed.
    void update(const AppState& app, std::int64_t now);

private:
    std::function<void(const char*)> setTitle_;
    std::int64_t lastUpdate_ = 0;
    bool updated_ = false;
    std::array<char, 256> shown_{};
};

} // namespace vantorel
