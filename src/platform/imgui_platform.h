#pragma once

#include <functional>

union SDL_Event;

namespace vantorel::platform {

class Window;

// Dear ImGui's SDL2 platform code on the program's window: display size, frame time, keys,
// text, clipboard and mouse cursors for the current ImGui context. It sees the window's events
// while `listening` says so.
class ImGuiPlatform {
public:
    ImGuiPlatform(Window& window, std::function<bool()> listening);
    ~ImGuiPlatform();
    ImGuiPlatform(const ImGuiPlatform&) = delete;
    ImGuiPlatform& operator=(const ImGuiPlatform&) = delete;

    // One event the window took off its queue.
    void processEvent(const SDL_Event& event);
    // Before ImGui::NewFrame.
    void newFrame();
    // Forgets held keys, buttons and typed text: events while the overlay was hidden went elsewhere.
    void clearInput();

private:
    Window& window_;
    std::function<bool()> listening_;
    // The pointer as the window's events tell it. SDL's ImGui code reads SDL's own pointer state,
    // which scripted input does not move; real input moves both alike.
    float mouseX_;
    float mouseY_;
    bool buttonsDown_[3] = {false, false, false};
    bool buttonsPressed_[3] = {false, false, false}; // went down since the last frame
};

} // namespace vantorel::platform
