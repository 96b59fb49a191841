#include "platform/event_script.h"

#include "error.h"

#include <SDL.h>

#include <fstream>
#include <sstream>

namespace vantorel::platform {
namespace {

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    const auto end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

ScriptedEvent parseLine(const std::string& line, const std::string& where) {
    std::istringstream in(line);
    ScriptedEvent event;
    std::string action;
    if (!(in >> event.atMilliseconds >> action) || event.atMilliseconds < 0) {
        throw Error("Bad event line " + where + ": expected a time in milliseconds and an action");
    }
    if (action == "down" || action == "up") {
        std::string name;
        std::getline(in, name);
        event.kind = action == "down" ? ScriptedEvent::Kind::KeyDown : ScriptedEvent::Kind::KeyUp;
        event.key = SDL_GetKeyFromName(trimmed(name).c_str());
        if (event.key == SDLK_UNKNOWN) {
            throw Error("Bad event line " + where + ": unknown key '" + trimmed(name) + "'");
        }
    } else if (action == "move") {
        event.kind = ScriptedEvent::Kind::Move;
        if (!(in >> event.x >> event.y)) {
            throw Error("Bad event line " + where + ": move needs x and y");
        }
    } else if (action == "press" || action == "release") {
        event.kind = action == "press" ? ScriptedEvent::Kind::Press : ScriptedEvent::Kind::Release;
    } else if (action == "close") {
        event.kind = ScriptedEvent::Kind::Close;
    } else if (action == "snapshot") {
        event.kind = ScriptedEvent::Kind::Snapshot;
        std::getline(in, event.path);
        event.path = trimmed(event.path);
        if (event.path.empty()) {
            throw Error("Bad event line " + where + ": snapshot needs a file name");
        }
    } else {
        throw Error("Bad event line " + where + ": unknown action '" + action + "'");
    }
    return event;
}

std::uint16_t modifierOf(std::int32_t key) {
    switch (key) {
    case SDLK_LSHIFT: return KMOD_LSHIFT;
    case SDLK_RSHIFT: return KMOD_RSHIFT;
    case SDLK_LCTRL: return KMOD_LCTRL;
    case SDLK_RCTRL: return KMOD_RCTRL;
    case SDLK_LALT:
        return KMOD_LALT;
    case SDLK_RALT:
        return KMOD_RALT;
    default: return 0;
    }
}

} // namespace

EventScript EventScript::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw Error("Cannot open " + path);
    }
    EventScript script;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        script.events_.push_back(parseLine(text, path + ":" + std::to_string(number)));
    }
    return script;
}

void EventScript::pushDue(std::int64_t elapsedMilliseconds) {
    for (; next_ < events_.size() && events_[next_].atMilliseconds <= elapsedMilliseconds; ++next_) {
        const ScriptedEvent& scripted = events_[next_];
        SDL_Event event{};
        switch (scripted.kind) {
        case ScriptedEvent::Kind::KeyDown:
        case ScriptedEvent::Kind::KeyUp: {
            const bool down = scripted.kind == ScriptedEvent::Kind::KeyDown;
            const std::uint16_t modifier = modifierOf(scripted.key);
            modifiers_ = down ? (modifiers_ | modifier) : (modifiers_ & ~modifier);
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = scripted.key;
            event.key.keysym.scancode = SDL_GetScancodeFromKey(scripted.key);
            event.key.keysym.mod = modifiers_;
            break;
        }
        case ScriptedEvent::Kind::Move:
            event.type = SDL_MOUSEMOTION;
            event.motion.x = scripted.x;
            event.motion.y = scripted.y;
            break;
        case ScriptedEvent::Kind::Press:
        case ScriptedEvent::Kind::Release:
            event.type = scripted.kind == ScriptedEvent::Kind::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = SDL_BUTTON_LEFT;
            break;
        case ScriptedEvent::Kind::Close: event.type = SDL_QUIT; break;
        case ScriptedEvent::Kind::Snapshot:
            event.type = SDL_USEREVENT;
            event.user.code = static_cast<Sint32>(next_);
            break;
        }
        SDL_PushEvent(&event);
    }
}

const std::string* EventScript::snapshotPath(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size() ||
        events_[static_cast<std::size_t>(index)].kind != ScriptedEvent::Kind::Snapshot) {
        return nullptr;
    }
    return &events_[static_cast<std::size_t>(index)].path;
}

} // namespace vantorel::platform
