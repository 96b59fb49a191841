#pragma once

#include "platform/window_message.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace vantorel::platform {

struct WindowSettings {
    int width = 0;
    int height = 0;
    bool fullScreen = true; // exclusive full screen at width x height; false: a normal window
};

// The program's one window, created visible with the loading indicator behind it.
class Window {
public:
    // Throws Error("Cannot create window") with the platform's reason.
    explicit Window(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // What a Vulkan instance needs to present here, and the surface itself (VkInstance in,
    // VkSurfaceKHR out, nullptr on failure).
    std::vector<std::string> vulkanInstanceExtensions() const;
    void* createVulkanSurface(void* instance) const;

    void show();
    void hide();
    void hideCursor();
    void leaveFullScreen();
    // Exclusive full screen at the window's size, or a normal window.
    void toggleFullScreen();
    // UTF-8.
    void setTitle(const std::string& title);

    // Takes the next waiting message off the queue without blocking; false when none waits.
    bool pollMessage(WindowMessage& message);

    // Shows every event that pollMessage takes to `observer` first, as SDL reported it.
    void setEventObserver(std::function<void(const SDL_Event&)> observer);
    void setTitle(const char* title);
    SDL_Window* sdlWindow() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
    std::function<void(const SDL_Event&)> observer_;
};

// Translates one SDL event; kind None for events the program does not handle.
WindowMessage translateEvent(const SDL_Event& event);

// Puts plain 8-bit text on the clipboard; failures are ignored.
void copyTextToClipboard(const std::string& text);

// Shows `text` in an error box when a display exists; without one, or with the environment
// variable VANTOREL_NO_MESSAGE_BOX set, it does nothing.
void showErrorBox(const std::string& text);

} // namespace vantorel::platform
