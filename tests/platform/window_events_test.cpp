// SDL events become the window procedure's messages; scripted input goes through SDL's queue.
#include "error.h"
#include "platform/event_script.h"
#include "platform/window.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

using vantorel::test::errorText;

namespace {

using namespace vantorel::platform;

// Only the type, key and modifiers are set. Everything else is zero, so `repeat` is 0.
SDL_Event keyEvent(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

TEST(WindowEvents, KeysBecomeVirtualKeyCodes) {
    // SDL keycodes and the codes they must become. Letters become their upper-case ASCII codes, so
    // a gives 0x41, and both Shift keys give 0x10.
    const std::vector<std::pair<SDL_Keycode, std::uint32_t>> keys = {
        {SDLK_a, 0x41},      {SDLK_w, 0x57},          {SDLK_z, 0x5A},          {SDLK_LSHIFT, 0x10},
        {SDLK_RSHIFT, 0x10}, {SDLK_ESCAPE, 0x1B},     {SDLK_F1, 0x70},         {SDLK_KP_PLUS, 0x6B},
        {SDLK_KP_MINUS, 0x6D}, {SDLK_LCTRL, 0x11},
    };
    for (const auto& [key, code] : keys) {
        const WindowMessage down = translateEvent(keyEvent(SDL_KEYDOWN, key));
        EXPECT_EQ(down.kind, MessageKind::KeyDown) << key;
        EXPECT_EQ(down.key, code) << key;
        EXPECT_EQ(translateEvent(keyEvent(SDL_KEYUP, key)).kind, MessageKind::KeyUp) << key;
    }
    // The minus of the main keyboard is not the keypad's.
    EXPECT_EQ(translateEvent(keyEvent(SDL_KEYDOWN, SDLK_MINUS)).kind, MessageKind::None);
}

TEST(WindowEvents, TheAuthoringKeysAndShift) {
    // The same mapping with the named constants. The lower-case SDLK_l becomes letter('L').
    const std::vector<std::pair<SDL_Keycode, std::uint32_t>> keys = {
        {SDLK_TAB, VirtualKey::Tab},
        {SDLK_LEFT, VirtualKey::Left},
        {SDLK_RIGHT, VirtualKey::Right},
        {SDLK_PAGEUP, VirtualKey::PageUp},
        {SDLK_PAGEDOWN, VirtualKey::PageDown},
        {SDLK_HOME, VirtualKey::Home},
        {SDLK_LEFTBRACKET, VirtualKey::OpenBracket},
        {SDLK_RIGHTBRACKET, VirtualKey::CloseBracket},
        {SDLK_BACKSLASH, VirtualKey::Backslash},
        {SDLK_1, VirtualKey::digit(1)},
        {SDLK_9, VirtualKey::digit(9)},
        {SDLK_l, VirtualKey::letter('L')},
    };
    for (const auto& [key, code] : keys) {
        const WindowMessage down = translateEvent(keyEvent(SDL_KEYDOWN, key));
        EXPECT_EQ(down.kind, MessageKind::KeyDown) << key;
        EXPECT_EQ(down.key, code) << key;
        // With no modifier held, shift is false.
        EXPECT_FALSE(down.shift);
    }
    EXPECT_TRUE(translateEvent(keyEvent(SDL_KEYDOWN, SDLK_RIGHT, KMOD_RSHIFT)).shift);
    // Shift is carried on key-up as well as key-down, from either Shift key.
    EXPECT_TRUE(translateEvent(keyEvent(SDL_KEYUP, SDLK_LEFT, KMOD_LSHIFT)).shift);
}

TEST(WindowEvents, CtrlIsCarriedAndAltMakesASystemKey) {
    EXPECT_TRUE(translateEvent(keyEvent(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL)).control);
    EXPECT_FALSE(translateEvent(keyEvent(SDL_KEYDOWN, SDLK_c)).control);
    // With Alt held, F1 becomes a SystemKey instead of a KeyDown.
    EXPECT_EQ(translateEvent(keyEvent(SDL_KEYDOWN, SDLK_F1, KMOD_LALT)).kind, MessageKind::SystemKey);
    // Alt+Enter: a system key that says whether it went down and whether the keyboard repeated it.
    SDL_Event enter = keyEvent(SDL_KEYDOWN, SDLK_RETURN, KMOD_RALT);
    WindowMessage message = translateEvent(enter);
    EXPECT_EQ(message.kind, MessageKind::SystemKey);
    EXPECT_EQ(message.key, VirtualKey::Return);
    EXPECT_TRUE(message.down);
    EXPECT_FALSE(message.repeat);
    // A nonzero repeat field in the SDL event turns on the message's repeat flag.
    enter.key.repeat = 1;
    EXPECT_TRUE(translateEvent(enter).repeat);
    // Releasing the key gives down = false, and left Alt works like right Alt.
    EXPECT_FALSE(translateEvent(keyEvent(SDL_KEYUP, SDLK_RETURN, KMOD_LALT)).down);
}

TEST(WindowEvents, MouseAndWindowEvents) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 320;
    // A negative y is passed through unchanged.
    motion.motion.y = -4;
    const WindowMessage move = translateEvent(motion);
    EXPECT_EQ(move.kind, MessageKind::MouseMove);
    EXPECT_EQ(move.x, 320);
    EXPECT_EQ(move.y, -4);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    EXPECT_EQ(translateEvent(button).kind, MessageKind::LeftButtonDown);
    button.type = SDL_MOUSEBUTTONUP;
    EXPECT_EQ(translateEvent(button).kind, MessageKind::LeftButtonUp);
    button.button.button = SDL_BUTTON_RIGHT;
    // Only the left button is translated; the right button gives None.
    EXPECT_EQ(translateEvent(button).kind, MessageKind::None);

    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    // Window sub-events and the messages they become. A move gives None.
    const std::vector<std::pair<Uint8, MessageKind>> windowEvents = {
        {SDL_WINDOWEVENT_CLOSE, MessageKind::Destroy},
        {SDL_WINDOWEVENT_EXPOSED, MessageKind::Paint},
        {SDL_WINDOWEVENT_LEAVE, MessageKind::MouseLeave},
        {SDL_WINDOWEVENT_FOCUS_LOST, MessageKind::FocusLost},
        {SDL_WINDOWEVENT_MOVED, MessageKind::None},
    };
    for (const auto& [event, kind] : windowEvents) {
        window.window.event = event;
        EXPECT_EQ(translateEvent(window).kind, kind) << int(event);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quitting and closing the window both give Destroy.
    EXPECT_EQ(translateEvent(quit).kind, MessageKind::Destroy);
}

// The events subsystem must be running so the script can push onto SDL's queue and drain() can
// read it back.
struct EventScriptTest : ::testing::Test {
    vantorel::test::TempDir dir;
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

    // Pops every queued event, translates it and keeps only the messages that are not None.
    std::vector<WindowMessage> drain() {
        std::vector<WindowMessage> messages;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            const WindowMessage message = translateEvent(event);
            if (message.kind != MessageKind::None) {
                messages.push_back(message);
            }
        }
        return messages;
    }
};

TEST_F(EventScriptTest, EventsArePushedWhenDueWithTheModifiersHeld) {
    // Each line holds a time in milliseconds, an action and its arguments. Comment and blank lines
    // are skipped.
    const auto file = dir.write("events.txt", "# comment\n\n100 down Left Ctrl\n100 down C\n150 up Left Ctrl\n"
                                              "200 move 5 6\n200 press\n300 release\n400 close\n");
    EventScript script = EventScript::load(file.string());
    // Nothing is due at 99 ms, since the first event is at 100 ms.
    script.pushDue(99);
    EXPECT_TRUE(drain().empty());
    // Both 100 ms events come out: Ctrl down, then C down. C is 0x43 and carries control because
    // Ctrl is still held.
    script.pushDue(100);
    std::vector<WindowMessage> messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].key, 0x43u);
    EXPECT_TRUE(messages[1].control);
    // The rest come out in file order: Ctrl up, a move to (5, 6), press as left button down,
    // release as left button up, and close as Destroy.
    script.pushDue(1000);
    messages = drain();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].kind, MessageKind::KeyUp);
    EXPECT_EQ(messages[1].kind, MessageKind::MouseMove);
    EXPECT_EQ(messages[1].x, 5);
    EXPECT_EQ(messages[2].kind, MessageKind::LeftButtonDown);
    EXPECT_EQ(messages[3].kind, MessageKind::LeftButtonUp);
    EXPECT_EQ(messages[4].kind, MessageKind::Destroy);
    // Once every line has been pushed, the script is finished.
    EXPECT_TRUE(script.finished());
}

TEST_F(EventScriptTest, SnapshotsArriveInOrderAndNameTheirFile) {
    // Spaces around a snapshot name are trimmed and spaces inside it are kept: "  shots/a b.png "
    // becomes "shots/a b.png".
    const auto file = dir.write("events.txt", "100 down Right\n100 snapshot  shots/a b.png \n200 snapshot b.png\n");
    EventScript script = EventScript::load(file.string());
    script.pushDue(1000);
    const std::vector<WindowMessage> messages = drain();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, MessageKind::KeyDown);
    ASSERT_EQ(messages[1].kind, MessageKind::Snapshot);
    ASSERT_EQ(messages[2].kind, MessageKind::Snapshot);
    // A Snapshot message's x carries a number that snapshotPath() turns back into the file name.
    // Numbers that do not belong to a snapshot give nullptr.
    ASSERT_NE(script.snapshotPath(messages[1].x), nullptr);
    EXPECT_EQ(*script.snapshotPath(messages[1].x), "shots/a b.png");
    EXPECT_EQ(*script.snapshotPath(messages[2].x), "b.png");
    EXPECT_EQ(script.snapshotPath(0), nullptr); // a key event
    EXPECT_EQ(script.snapshotPath(7), nullptr);
    EXPECT_EQ(script.snapshotPath(-1), nullptr);
}

TEST_F(EventScriptTest, BadLinesNameTheFileAndLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"soon down W", "expected a time in milliseconds and an action"},
        {"-5 down W", "expected a time in milliseconds and an action"},
        {"10 down NoSuchKey", "unknown key 'NoSuchKey'"},
        {"10 move 5", "move needs x and y"},
        {"10 jump", "unknown action 'jump'"},
        {"10 snapshot ", "snapshot needs a file name"},
    };
    for (const auto& [line, reason] : cases) {
        const auto file = dir.write("bad.txt", "1 down W\n" + line + "\n");
        EXPECT_EQ(errorText([&] { EventScript::load(file.string()); }),
                  "Bad event line " + file.string() + ":2: " + reason);
    }
    // A file that does not exist throws.
    EXPECT_THROW(EventScript::load((dir.path() / "none.txt").string()), vantorel::Error);
}

// A script is a regular file of bounded size read at once: folders, FIFOs, devices and links are
// refused without waiting or reading, and so are overlong files and lines.
// `size` bytes of comment lines, then a close event.
std::string scriptOfSize(std::size_t size) {
    // Fills the script with comment lines of at most 64 bytes (63 '#' and a newline), then adds
    // the 9-byte close event. For size 100, that is lines of 64 and 27 bytes plus the event: 100
    // bytes exactly. A size below 9 gives just the event.
    const std::string event = "10 close\n";
    std::string text;
    // Each line takes as much of the remaining room as it can, up to 64 bytes, so the total hits
    // `size` exactly.
    while (text.size() + event.size() < size) {
        const std::size_t line = std::min<std::size_t>(64, size - event.size() - text.size());
        text += std::string(line - 1, '#') + "\n";
    }
    return text + event;
}

TEST_F(EventScriptTest, OnlyBoundedRegularFilesAreRead) {
    const std::string at = dir.path().string();
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    const auto real = dir.write("real.txt", "10 close\n");
    std::filesystem::create_symlink(real, dir.path() / "link.txt");
    // One byte over MaxEventScriptBytes, which the error message below gives as 1048576.
    dir.write("long.txt", scriptOfSize(MaxEventScriptBytes + 1));
    dir.write("line.txt", "10 close\n10 snapshot " + std::string(MaxEventLineBytes, 'a') + ".png\n");
    const std::pair<std::string, std::string> refused[] = {
        {at + "/folder", "Cannot open " + at + "/folder: not a regular file"},
        {at + "/fifo", "Cannot open " + at + "/fifo: not a regular file"},
        {"/dev/zero", "Cannot open /dev/zero: not a regular file"},
        {at + "/link.txt", "Cannot open " + at + "/link.txt: it is a symbolic link"},
        {at + "/long.txt", "Cannot open " + at + "/long.txt: longer than 1048576 bytes"},
        {at + "/line.txt", "Bad event line " + at + "/line.txt:2: longer than 4096 bytes"},
        {at + "/none.txt", "Cannot open " + at + "/none.txt"},
    };
    // The 5 s bound catches a load that blocks on the FIFO or keeps reading /dev/zero.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [path, message] : refused) {
        EXPECT_EQ(errorText([&] { EventScript::load(path); }), message);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The file behind the link loads normally when named directly.
    EXPECT_EQ(EventScript::load(real.string()).events().size(), 1u);
    dir.write("long.txt", scriptOfSize(MaxEventScriptBytes));
    // A script of exactly MaxEventScriptBytes is accepted, so the limit includes its own value.
    EXPECT_EQ(EventScript::load((dir.path() / "long.txt").string()).events().size(), 1u) << "1 MiB exactly";
}

} // namespace
