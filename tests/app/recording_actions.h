#pragma once

#include "app/controls/window_procedure.h"

#include <string>
#include <vector>

namespace vantorel::test {

// What the controls ask of the window, noted instead of done.
struct RecordingActions : WindowActions {
    std::vector<std::string> calls;
    std::string clipboard;

    void copyTextToClipboard(const std::string& text) override {
        calls.push_back("clipboard");
        clipboard = text;
    }
    void leaveFullScreen() override { calls.push_back("leaveFullScreen"); }
    void hideWindow() override { calls.push_back("hideWindow"); }
    void toggleFullScreen() override { calls.push_back("toggleFullScreen"); }
};

} // namespace vantorel::test
