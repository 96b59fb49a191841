/*
 * Loads a file of timed input lines into ScriptedEvents and later replays them as SDL events.
 * readScriptText reads the bytes within the size limits, load splits them into lines, skips blanks
 * and comments, and parses each remaining line in file order. During the run, pushDue is called
 * with the elapsed time and pushes each event that is due. It keeps two pieces of state between
 * calls: the next event to push, and the Shift, Ctrl and Alt keys still held. A snapshot event
 * carries its own index, which snapshotPath turns back into its file name.
 */
#include "platform/event_script.h"

#include "error.h"

#include <SDL.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::platform {
namespace {

// A string of only spaces, tabs and carriage returns gives an empty result; for example "  W \r"
// gives "W".
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    const auto end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// `where` is "path:number" and appears in every error message; the time must read as an integer of
// at least zero.
ScriptedEvent parseLine(const std::string& line, const std::string& where) {
    std::istringstream in(line);
    ScriptedEvent event;
    std::string action;
    if (!(in >> event.atMilliseconds >> action) || event.atMilliseconds < 0) {
        throw Error("Bad event line " + where + ": expected a time in milliseconds and an action");
    }
    if (action == "down" || action == "up") {
        std::string name;
        // The key name is the rest of the line, so names with spaces such as "Left Shift" work;
        // SDL_GetKeyFromName gives SDLK_UNKNOWN for a name it does not know.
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
        // The file name is the rest of the line with its ends trimmed, so it may contain spaces.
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

// Only the left and right Shift, Ctrl and Alt keys have a bit; every other key gives 0 and so
// leaves the held modifiers unchanged.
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

// Closes a descriptor when it goes.
struct OpenFile {
    // -1 means there is nothing to close, so the destructor is harmless after a failed open and
    // closes the file on every throw that follows.
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The whole text of the regular file `path`, opened without following a link and without
// waiting for a FIFO's writer, and no longer than MaxEventScriptBytes.
std::string readScriptText(const std::string& path) {
    // O_NONBLOCK stops open from waiting for a FIFO writer; O_NOFOLLOW makes a link fail with
    // ELOOP, which the message names.
    const OpenFile file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const bool link = errno == ELOOP;
        throw Error("Cannot open " + path + (link ? ": it is a symbolic link" : ""));
    }
    struct stat status {};
    // fstat checks the descriptor that was opened, not whatever the path names by now.
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Error("Cannot open " + path + ": not a regular file");
    }
    const std::string tooLong =
        "Cannot open " + path + ": longer than " + std::to_string(MaxEventScriptBytes) + " bytes";
    if (status.st_size > static_cast<off_t>(MaxEventScriptBytes)) {
        throw Error(tooLong);
    }
    // Read one byte more than allowed, in case the file grew since.
    std::string text(MaxEventScriptBytes + 1, '\0');
    std::size_t size = 0;
    // The loop ends at end of file or once MaxEventScriptBytes + 1 bytes are read, and an
    // interrupted read is retried. A file that grew past the limit after fstat fills the buffer,
    // and the size check below rejects it.
    while (size < text.size()) {
        const ssize_t got = read(file.fd, text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Error("Cannot open " + path);
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    if (size > MaxEventScriptBytes) {
        throw Error(tooLong);
    }
    text.resize(size);
    return text;
}

} // namespace

EventScript EventScript::load(const std::string& path) {
    std::istringstream in(readScriptText(path));
    EventScript script;
    std::string line;
    // Numbers count skipped lines too, so messages point at the line in the file; the length limit
    // applies before trimming.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.size() > MaxEventLineBytes) {
            throw Error("Bad event line " + path + ":" + std::to_string(number) + ": longer than " +
                        std::to_string(MaxEventLineBytes) + " bytes");
        }
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        script.events_.push_back(parseLine(text, path + ":" + std::to_string(number)));
    }
    return script;
}

void EventScript::pushDue(std::int64_t elapsedMilliseconds) {
    // next_ persists between calls, so each event is pushed only once. The loop stops at the first
    // event not yet due: with lines at 500 and then 300, nothing is pushed at 400.
    for (; next_ < events_.size() && events_[next_].atMilliseconds <= elapsedMilliseconds; ++next_) {
        const ScriptedEvent& scripted = events_[next_];
        SDL_Event event{};
        switch (scripted.kind) {
        case ScriptedEvent::Kind::KeyDown:
        case ScriptedEvent::Kind::KeyUp: {
            const bool down = scripted.kind == ScriptedEvent::Kind::KeyDown;
            const std::uint16_t modifier = modifierOf(scripted.key);
            // For example, "down Left Shift" sets KMOD_LSHIFT, and a later "down W" carries it
            // until "up Left Shift" clears it.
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
            // This is the event's index in events_, which snapshotPath resolves back to its file.
            event.user.code = static_cast<Sint32>(next_);
            break;
        }
        SDL_PushEvent(&event);
    }
}

const std::string* EventScript::snapshotPath(std::int32_t index) const {
    // Out-of-range and non-snapshot indices give nullptr; the pointer lives as long as this
    // script.
    if (index < 0 || static_cast<std::size_t>(index) >= events_.size() ||
        events_[static_cast<std::size_t>(index)].kind != ScriptedEvent::Kind::Snapshot) {
        return nullptr;
    }
    return &events_[static_cast<std::size_t>(index)].path;
}

} // namespace vantorel::platform
