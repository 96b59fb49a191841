/*
 * Wraps one SDL window for a Vulkan renderer and turns SDL events into WindowMessage values in
 * virtual-key terms. The constructor sets the character locale, starts SDL's video subsystem and
 * creates the window. The destructor leaves full screen, destroys the window and stops the
 * subsystem. pollMessage takes one SDL event at a time and hands it to the observer, when one is
 * set. It then converts the event through translateEvent, which passes window and keyboard events
 * to their own helpers. Free functions put text on the clipboard and show an error box.
 */
#include "platform/window.h"

#include "error.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace vantorel::platform {
namespace {

// Maps an SDL keycode to the virtual-key code the program reads, by offset for the contiguous
// letter, digit and F-key ranges and by table for the rest. For example, SDLK_c gives 'A' + 2 =
// 0x43. Any other key gives 0.
std::uint32_t virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return VirtualKey::letter('A') + static_cast<std::uint32_t>(key - SDLK_a);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        // The same value VirtualKey::digit gives: SDLK_7 becomes 0x37.
        return 0x30 + static_cast<std::uint32_t>(key - SDLK_0);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        // F5 becomes F1 + 4 = 0x74.
        return VirtualKey::F1 + static_cast<std::uint32_t>(key - SDLK_F1);
    }
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VirtualKey::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VirtualKey::Control;
    case SDLK_ESCAPE: return VirtualKey::Escape;
    case SDLK_KP_PLUS: return VirtualKey::Add;
    case SDLK_KP_MINUS: return VirtualKey::Subtract;
    case SDLK_SPACE: return 0x20;
    case SDLK_RETURN:
        return VirtualKey::Return;
    case SDLK_TAB: return VirtualKey::Tab;
    case SDLK_PAGEUP: return VirtualKey::PageUp;
    case SDLK_PAGEDOWN: return VirtualKey::PageDown;
    case SDLK_HOME: return VirtualKey::Home;
    case SDLK_LEFT: return VirtualKey::Left;
    case SDLK_RIGHT: return VirtualKey::Right;
    case SDLK_LEFTBRACKET: return VirtualKey::OpenBracket;
    case SDLK_BACKSLASH: return VirtualKey::Backslash;
    case SDLK_RIGHTBRACKET: return VirtualKey::CloseBracket;
    // 0 marks a key the program does not read; keyMessage leaves its kind at None.
    default: return 0;
    }
}

// Key, modifiers, direction and repeat are filled in even for unmapped keys, but only a mapped key
// gets a kind. With Alt held, both presses and releases become SystemKey, and `down` tells them
// apart.
WindowMessage keyMessage(const SDL_KeyboardEvent& key) {
    WindowMessage message;
    message.key = virtualKey(key.keysym.sym);
    message.control = (key.keysym.mod & KMOD_CTRL) != 0;
    message.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    message.down = key.type == SDL_KEYDOWN;
    message.repeat = key.repeat != 0;
    if (message.key == 0) {
        return message;
    }
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    // For example, Alt+F4 going down gives SystemKey with down true, and F4 alone gives KeyDown.
    message.kind = alt ? MessageKind::SystemKey : key.type == SDL_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
    return message;
}

// Only close, expose, pointer-leave and focus-loss events get a kind; every other window event
// stays None.
WindowMessage windowEventMessage(const SDL_WindowEvent& event) {
    WindowMessage message;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: message.kind = MessageKind::Destroy; break;
    case SDL_WINDOWEVENT_EXPOSED: message.kind = MessageKind::Paint; break;
    case SDL_WINDOWEVENT_LEAVE: message.kind = MessageKind::MouseLeave; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: message.kind = MessageKind::FocusLost; break;
    default: break;
    }
    return message;
}

// Appends SDL's last error text to `what`, as "what: reason".
std::string sdlFailure(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// SDL hands window titles to Xlib as UTF-8, which Xlib converts by the C library's character
// locale: in the default "C" locale a title with non-ASCII characters never reaches the window
// manager. Take the user's locale when it is UTF-8, else C.UTF-8. Only character types change.
void useUtf8CharacterLocale() {
    // setlocale with "" adopts the environment's locale, and nl_langinfo then reports that
    // locale's codeset. If either step fails, C.UTF-8 is tried next.
    if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        return;
    }
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::setlocale(LC_CTYPE, "C");
    }
}

} // namespace

// Events not listed here, and mouse buttons other than the left, come back with kind None and
// zeroed fields.
WindowMessage translateEvent(const SDL_Event& event) {
    WindowMessage message;
    switch (event.type) {
    case SDL_QUIT: message.kind = MessageKind::Destroy; break;
    case SDL_WINDOWEVENT: message = windowEventMessage(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: message = keyMessage(event.key); break;
    case SDL_MOUSEMOTION:
        message.kind = MessageKind::MouseMove;
        message.x = static_cast<std::int16_t>(event.motion.x);
        message.y = static_cast<std::int16_t>(event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            message.kind = event.type == SDL_MOUSEBUTTONDOWN ? MessageKind::LeftButtonDown : MessageKind::LeftButtonUp;
            message.x = event.button.x;
            message.y = event.button.y;
        }
        break;
    // A user event carries the script's event number in its code, passed on in x.
    case SDL_USEREVENT:
        message.kind = MessageKind::Snapshot;
        message.x = event.user.code;
        break;
    default: break;
    }
    return message;
}

// The locale is set first so that every title set later converts. If the video subsystem cannot
// start, the constructor throws before any window exists.
Window::Window(const WindowSettings& settings) {
    useUtf8CharacterLocale();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw Error(sdlFailure("Cannot create window"));
    }
    Uint32 flags = SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN;
    if (settings.fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    // The window opens at the top-left corner of the screen. With fullScreen set, it takes
    // exclusive full screen at width x height.
    window_ = SDL_CreateWindow("Vantorel", 0, 0, settings.width, settings.height, flags);
    if (!window_) {
        // The reason is copied before SDL_QuitSubSystem, so the error reported is the one from
        // creating the window.
        const std::string failure = sdlFailure("Cannot create window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw Error(failure);
    }
}

// Full screen is left before the window is destroyed. The video subsystem started by the
// constructor is stopped last.
Window::~Window() {
    leaveFullScreen();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Queries SDL twice: first for the count, then for the names, which are copied into strings. If
// the first query fails, it throws.
std::vector<std::string> Window::vulkanInstanceExtensions() const {
    unsigned int count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr)) {
        throw Error(sdlFailure("Device creation failed"));
    }
    std::vector<const char*> names(count);
    // The second call's result is not checked; `names` was already sized by the first call.
    SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data());
    return {names.begin(), names.end()};
}

// The VkInstance arrives as void*, and the VkSurfaceKHR handle goes back the same way. On failure
// the caller gets nullptr.
void* Window::createVulkanSurface(void* instance) const {
    VkSurfaceKHR surface{};
    if (!SDL_Vulkan_CreateSurface(window_, static_cast<VkInstance>(instance), &surface)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(surface);
}

// The window is raised as well as shown, so it comes to the front.
void Window::show() {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void Window::hide() {
    SDL_HideWindow(window_);
}

void Window::hideCursor() { SDL_ShowCursor(SDL_DISABLE); }

// Acts only when the window is in exclusive full screen; otherwise it does nothing.
void Window::leaveFullScreen() {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(window_, 0);
    }
}

// Reads the current flags each time, so two calls in a row return the window to where it started.
void Window::toggleFullScreen() {
    const bool fullScreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullScreen ? 0 : SDL_WINDOW_FULLSCREEN);
}

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

// The observer sees every event taken, including those that translate to kind None.
bool Window::pollMessage(WindowMessage& message) {
    SDL_Event event;
    if (!SDL_PollEvent(&event)) {
        return false;
    }
    if (observer_) {
        observer_(event);
    }
    message = translateEvent(event);
    return true;
}

void Window::setEventObserver(std::function<void(const SDL_Event&)> observer) { observer_ = std::move(observer); }

void Window::setTitle(const char* title) { SDL_SetWindowTitle(window_, title); }

void copyTextToClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

// A display counts as present when DISPLAY or WAYLAND_DISPLAY is set. The box has no parent
// window, so it can appear without a Window.
void showErrorBox(const std::string& text) {
    // Automated runs (tests, scripts) set VANTOREL_NO_MESSAGE_BOX: nobody would close the box.
    const bool displayNamed = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
    if (displayNamed && !SDL_getenv("VANTOREL_NO_MESSAGE_BOX")) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), nullptr);
    }
}

} // namespace vantorel::platform
