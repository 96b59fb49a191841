// The real program with -window -live on a virtual X display: files are saved while it plays,
// and the screen and the window title are read back from the X server.
#include "png_encoding.h"
#include "render/quad_patch_shader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using vantorel::test::TempDir;
using Pixel = std::array<int, 3>;

// The virtual screen and the program's window get the same size, so the pixels read from the root
// window are the ones the program draws; the checks read (80, 120) on the left half and (240, 120)
// on the right.
constexpr int Width = 320;
constexpr int Height = 240;


// A full-screen-high half of the screen in clip space; the pixel stage is the caller's.
std::string halfShader(const std::string& pixelStage) {
    // The domain stage places each patch corner through clipPosition, and the half it covers comes
    // from the Mesh's scale and pos in the scene; the caller's pixel stage, which must define PS,
    // decides the colour.
    return vantorel::test::quadPatchStages("triangle_cw") + R"(
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    o.pos = clipPosition(corner(patch, uv).xy);
    return o;
}
)" + pixelStage;
}

// The mesh at pos -0.5 draws the left half with live.hlsl, and the one at 0.5 draws the right half
// as texel times fogColor. So with fog "255 0 255" on a yellow (255, 255, 0) texture, the right
// half reads (255, 0, 0).
std::string scene(const char* fogColour) {
    return std::string("Scene { music = \"song.mp3\" }\nSegment { length = 100000 }\n"
                       "Mesh { shader = \"shaders/live.hlsl\" postprocess = 1 lod = 6 scale = \"1 2 1\" pos = \"-0.5 0 0\" }\n"
                       "Mesh { shader = \"shaders/texel.hlsl\" postprocess = 1 lod = 6 scale = \"1 2 1\" pos = \"0.5 0 0\" "
                       "texture0 = \"tex.png\" fogcolor = \"") +
           fogColour + "\" }\n";
}

// For example, "0, 1, 0, 1" gives "#define COLOUR float4(0, 1, 0, 1)"; rewriting this include is
// how the test edits live.hlsl without touching it.
std::string colourInclude(const char* rgba) { return std::string("#define COLOUR float4(") + rgba + ")\n"; }

std::string png(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // A 1×1 opaque 8-bit RGBA image, with its bytes copied into a string so it can be written like
    // any other file.
    const std::vector<std::uint8_t> bytes = vantorel::test::encodePng({r, g, b, 255}, 1, 1, LCT_RGBA, 8);
    return {bytes.begin(), bytes.end()};
}

// Each channel may be off by 2, so a reading of (253, 1, 0) counts as (255, 0, 0). A failed read
// of (-1, -1, -1) matches no colour this test expects, since each expected colour has a 255
// channel.
bool near(const Pixel& actual, const Pixel& expected) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(actual[c] - expected[c]) > 2) {
            return false;
        }
    }
    return true;
}

std::string describe(const Pixel& pixel) {
    return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

// This counts the zero bits below the mask's lowest set bit. For 0xFF0000 it gives 16, so (value &
// mask) >> 16 leaves red in 0..255; a zero mask gives 0.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The X server the program draws on: its screen and the program window's title.
class XScreen {
public:
    // XAUTHORITY must be set before XOpenDisplay connects. "-" is what the runner writes when the
    // program had none, and then the variable is removed. If the connection fails, display_ stays
    // null, which open() reports.
    XScreen(const std::string& name, const std::string& authority) {
        if (authority == "-") {
            unsetenv("XAUTHORITY");
        } else {
            setenv("XAUTHORITY", authority.c_str(), 1);
        }
        display_ = XOpenDisplay(name.c_str());
    }
    ~XScreen() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool open() const { return display_ != nullptr; }

    Pixel pixel(int x, int y) const {
        // This reads the root window, so it returns whatever lies on top at that point. The
        // channel masks of the image split the pixel value.
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return {-1, -1, -1};
        }
        const unsigned long value = XGetPixel(image, 0, 0);
        const Pixel pixel{static_cast<int>((value & image->red_mask) >> shiftOf(image->red_mask)),
                          static_cast<int>((value & image->green_mask) >> shiftOf(image->green_mask)),
                          static_cast<int>((value & image->blue_mask) >> shiftOf(image->blue_mask))};
        XDestroyImage(image);
        return pixel;
    }

    // The UTF-8 title of the top-level window whose title starts with "Vantorel".
    std::string title() const {
        const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::string found;
        // Only the root's direct children are searched. If the query fails, or no title starts
        // with "Vantorel", the result is empty.
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            return found;
        }
        for (unsigned int i = 0; i < count && found.empty(); ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            // The length is counted in 32-bit units, and items gives the number of bytes when the
            // text is UTF-8. A window without the property can return Success with a null value,
            // which is skipped; each value returned is freed.
            if (XGetWindowProperty(display_, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                                   &value) == Success &&
                value) {
                const std::string text(reinterpret_cast<const char*>(value), items);
                if (text.starts_with("Vantorel")) {
                    found = text;
                }
                XFree(value);
            }
        }
        XFree(children);
        return found;
    }

private:
    Display* display_ = nullptr;
};

// This polls every 20 ms and checks once more after the deadline, so a state reached during the
// last sleep still counts.
bool waitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The program on a virtual display of its own in `dir`, started in a process group of its own.
class LiveProgram {
public:
    explicit LiveProgram(const TempDir& dir) : dir_(dir) {
        // The inner shell writes its pid, display and authority to display.tmp and then renames
        // the file, so a reader never sees half a line. Its exec makes that pid the program's.
        // timeout 300 ends the run even if the test hangs.
        const std::string command =
            "VANTOREL_NO_MESSAGE_BOX=1 SDL_AUDIODRIVER=dummy exec timeout 300 " +
            vantorel::test::virtualDisplayRunner() + " -s '-screen 0 " +
            std::to_string(Width) + "x" + std::to_string(Height) +
            "x24' sh -c 'echo \"$$ $DISPLAY ${XAUTHORITY:--}\" > display.tmp && mv display.tmp display.txt && exec \"" +
            std::string(VANTOREL_BINARY) + "\" -window -width " + std::to_string(Width) + " -height " +
            std::to_string(Height) + " -live -scene live.txt' > out.log 2> err.log";
        // The child gets a group of its own and works in dir, so the relative paths (display.txt,
        // the logs, -scene live.txt) land there. It exits with 127 if chdir or execl fails.
        group_ = fork();
        if (group_ == 0) {
            setpgid(0, 0);
            if (chdir(dir.path().c_str()) == 0) {
                execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        // The parent also sets the group, so that kill(-group_) finds it whichever process runs
        // first.
        setpgid(group_, group_);
    }

    ~LiveProgram() {
        // Unless stop saw the group leader end, the whole group (shell chain, display server,
        // program) is killed and the leader is reaped.
        if (group_ > 0 && !ended_) {
            kill(-group_, SIGKILL);
            waitpid(group_, nullptr, 0);
        }
    }
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    // The program's pid, display and X authority file, once it runs.
    bool started(pid_t& program, std::string& display, std::string& authority) {
        // This waits up to 60 s for display.txt. It fails if the file never appears, the pid is
        // not positive or the display is empty.
        if (!waitFor([&] { return std::filesystem::exists(dir_.path() / "display.txt"); }, 60)) {
            return false;
        }
        std::istringstream line(dir_.read("display.txt"));
        line >> program >> display >> authority;
        return program > 0 && !display.empty();
    }

    // Asks the program to close its window (SDL turns SIGTERM into a quit) and returns its status.
    int stop(pid_t program) {
        // SIGTERM goes only to the program, and the status is taken from the group leader that
        // runs it. It returns -1 when 60 s pass or the leader did not exit normally, and ended_
        // spares the destructor's kill.
        kill(program, SIGTERM);
        int status = -1;
        const bool ended = waitFor([&] { return waitpid(group_, &status, WNOHANG) == group_; }, 60);
        ended_ = ended;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // This is a reference, so the TempDir must outlive the program; in the test, dir is declared
    // first.
    const TempDir& dir_;
    pid_t group_ = -1;
    bool ended_ = false;
};

TEST(LiveWindow, SavedShaderTextureAndSceneShowInTheWindowAndABrokenShaderKeepsTheLastGood) {
    if (!vantorel::test::haveVirtualDisplay()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
    dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                "float4 PS() : SV_Target { return 1; }\n");
    std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                               dir.path() / "Data/song.mp3");
    dir.write("Data/include/colour.hlsl", colourInclude("1, 0, 0, 1"));
    dir.write("Data/shaders/live.hlsl",
              halfShader("#include \"../include/colour.hlsl\"\nfloat4 PS(DO i) : SV_Target { return COLOUR; }\n"));
    dir.write("Data/shaders/texel.hlsl",
              halfShader("Texture2D t0 : register(t0);\n"
                         "float4 PS(DO i) : SV_Target { return t0.Load(int3(0, 0, 0)) * fogColor; }\n"));
    dir.write("Data/tex.png", png(255, 255, 255));
    dir.write("Data/live.txt", scene("255 255 255"));

    LiveProgram program(dir);
    pid_t pid = 0;
    std::string display, authority;
    ASSERT_TRUE(program.started(pid, display, authority)) << dir.read("err.log");
    // The optional lets the connection be closed before the program stops, which also takes its
    // display server away.
    std::optional<XScreen> connection(std::in_place, display, authority);
    ASSERT_TRUE(connection->open()) << display;
    const XScreen& screen = *connection;
    const auto left = [&] { return screen.pixel(Width / 4, Height / 2); };
    const auto right = [&] { return screen.pixel(3 * Width / 4, Height / 2); };
    const auto shows = [](const std::function<Pixel()>& half, const Pixel& colour) {
        return [=] { return near(half(), colour); };
    };
    const auto errors = [&] { return dir.read("err.log"); };

    // Start-up includes the first shader builds, hence 120 s. White texture times white fog gives
    // the white right half.
    ASSERT_TRUE(waitFor(shows(left, {255, 0, 0}), 120)) << describe(left()) << errors();
    EXPECT_TRUE(near(right(), {255, 255, 255})) << describe(right());

    // A shader edit (through its include) shows.
    dir.write("Data/include/colour.hlsl", colourInclude("0, 1, 0, 1"));
    EXPECT_TRUE(waitFor(shows(left, {0, 255, 0}), 30)) << describe(left()) << errors();

    // A broken edit: the diagnostic with file and line, the title, and the last good colour.
    dir.write("Data/include/colour.hlsl", colourInclude("0, 0, 1, 1") + "float4 broken(;\n");
    EXPECT_TRUE(waitFor([&] { return errors().find("Data/include/colour.hlsl:2: error") != std::string::npos; }, 30))
        << errors();
    EXPECT_TRUE(waitFor([&] { return screen.title().starts_with("Vantorel \u2014 colour.hlsl:2: error"); }, 10))
        << screen.title();
    for (int sample = 0; sample < 5; ++sample) {
        EXPECT_TRUE(near(left(), {0, 255, 0})) << describe(left());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Once fixed, the new colour shows, the title returns to the plain "Vantorel - " form, and
    // err.log reports the reload of the shader that includes the file.
    dir.write("Data/include/colour.hlsl", colourInclude("0, 0, 1, 1"));
    EXPECT_TRUE(waitFor(shows(left, {0, 0, 255}), 30)) << describe(left()) << errors();
    EXPECT_TRUE(waitFor([&] { return screen.title().starts_with("Vantorel - "); }, 10)) << screen.title();
    EXPECT_NE(errors().find("Loaded again: shaders/live.hlsl\n"), std::string::npos) << errors();

    // A texture edit and a scene edit show; a broken scene keeps the last good one.
    dir.write("Data/tex.png", png(255, 255, 0));
    EXPECT_TRUE(waitFor(shows(right, {255, 255, 0}), 30)) << describe(right()) << errors();
    dir.write("Data/live.txt", scene("255 0 255"));
    EXPECT_TRUE(waitFor(shows(right, {255, 0, 0}), 30)) << describe(right()) << errors();
    // "Segment {" cannot be parsed, so after the error both halves keep the last good scene and
    // shaders.
    dir.write("Data/live.txt", "Segment {");
    EXPECT_TRUE(waitFor([&] { return errors().find("Error in live.txt : Attribute expected\n") != std::string::npos; },
                        30))
        << errors();
    EXPECT_TRUE(near(right(), {255, 0, 0})) << describe(right());
    EXPECT_TRUE(near(left(), {0, 0, 255})) << describe(left());

    connection.reset(); // before the server goes with the program
    // A clean quit on SIGTERM must exit with 0, and out.log must list a reload of each edited kind
    // of file.
    EXPECT_EQ(program.stop(pid), 0) << errors();
    const std::string out = dir.read("out.log");
    EXPECT_NE(out.find("Reloaded shaders/live.hlsl\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Reloaded tex.png\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Reloaded live.txt\n"), std::string::npos) << out;
}

} // namespace
