/*
 * Connects Dear ImGui's SDL2 backend to the program's window. The constructor registers a window
 * event observer that forwards events only while listening_ returns true. processEvent tracks the
 * mouse position and buttons itself, and newFrame writes that state into ImGui's IO after the
 * backend's own frame update. The destructor removes the observer before shutting the backend
 * down, so no event reaches a destroyed object.
 */
#include "platform/imgui_platform.h"

#include "error.h"
#include "platform/window.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <cfloat>

namespace vantorel::platform {
namespace {

int buttonIndex(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

} // namespace

ImGuiPlatform::ImGuiPlatform(Window& window, std::function<bool()> listening)
    : window_(window), listening_(std::move(listening)), mouseX_(-FLT_MAX), mouseY_(-FLT_MAX) {
    if (!ImGui_ImplSDL2_InitForVulkan(window.sdlWindow())) {
        throw Error("Cannot start the overlay's window input");
    }
    window_.setEventObserver([this](const SDL_Event& event) {
        if (listening_()) {
            processEvent(event);
        }
    });
}

ImGuiPlatform::~ImGuiPlatform() {
    window_.setEventObserver(nullptr);
    ImGui_ImplSDL2_Shutdown();
}

void ImGuiPlatform::processEvent(const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mouseX_ = static_cast<float>(event.motion.x);
        mouseY_ = static_cast<float>(event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const int index = buttonIndex(event.button.button); index >= 0) {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            buttonsDown_[index] = down;
            // buttonsPressed_ latches a press until newFrame, so a press and release between two
            // frames is not lost.
            buttonsPressed_[index] = buttonsPressed_[index] || down;
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            mouseX_ = mouseY_ = -FLT_MAX;
        }
        break;
    default: break;
    }
}

void ImGuiPlatform::newFrame() {
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // This overwrites what the backend set, so the position and buttons come only from events that
    // passed the listening_ check.
    io.MousePos = ImVec2(mouseX_, mouseY_);
    for (int i = 0; i < 3; ++i) {
        // A click that went down and up between two frames still counts for one frame.
        io.MouseDown[i] = buttonsDown_[i] || buttonsPressed_[i];
        buttonsPressed_[i] = false;
    }
}

void ImGuiPlatform::clearInput() {
    ImGuiIO& io = ImGui::GetIO();
    io.ClearInputKeys();
    io.ClearInputCharacters();
    for (int i = 0; i < 3; ++i) {
        // Clearing both arrays keeps a button held at this moment from carrying into later frames.
        buttonsDown_[i] = buttonsPressed_[i] = false;
    }
}

} // namespace vantorel::platform
