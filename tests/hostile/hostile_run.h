#pragma once

// Runs the real program on a hostile demo folder and measures what it costs: wall and processor
// time, peak resident memory, exit status and what it printed.
#include "render/quad_patch_shader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantorel::test {

#ifdef VANTOREL_SANITIZED
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif

// What one run on any hostile input may cost, on top of the bytes it must read: a few seconds of
// processor time and well under 1 GB. The sanitizers slow the program down and add memory of their
// own. Wall time only has to show that nothing hangs: other work may share the machine.
inline constexpr double MaxCpuSeconds = Sanitized ? 40 : 5;
inline constexpr double MaxWallSeconds = 120;
inline constexpr std::uint64_t MaxPeakBytes = std::uint64_t{Sanitized ? 768u : 384u} << 20;

struct MeasuredRun {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user and system time of all its threads
    std::uint64_t peakBytes = 0;
};

// Runs `command` (a program's full path and its arguments, no shell) in `directory`, without a
// display or message box, with `extraEnvironment` added. Standard output and error go to out.log
// and err.log in `directory`.
inline MeasuredRun runCommandMeasured(const std::filesystem::path& directory,
                                      const std::vector<std::string>& command,
                                      const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> environment{"VANTOREL_NO_MESSAGE_BOX=1"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("VANTOREL_NO_MESSAGE_BOX=")) {
            environment.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> copies = command;
    const std::string program = command.front();
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string folder = directory.string();
    const std::string outPath = (directory / "out.log").string();
    const std::string errPath = (directory / "err.log").string();

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    MeasuredRun run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto read = [](const std::string& path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    };
    run.out = read(outPath);
    run.err = read(errPath);
    return run;
}

// Runs VANTOREL_BINARY in `directory` with `arguments` as they are.
inline MeasuredRun runMeasured(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments) {
    std::vector<std::string> command{VANTOREL_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommandMeasured(directory, command);
}

// The virtual display runner for runs in a window; empty when Xvfb is not installed.
inline std::string xvfbRun() { return haveVirtualDisplay() ? virtualDisplayRunner() : std::string(); }

// Runs VANTOREL_BINARY in a window on a virtual display of its own, without sound, for at most a
// minute. What it costs includes the display server's share.
inline MeasuredRun runInWindowMeasured(const std::filesystem::path& directory,
                                       const std::vector<std::string>& arguments) {
    std::vector<std::string> command{
        "/usr/bin/timeout", "60", xvfbRun(), "-a", "-s", "-screen 0 640x480x24", VANTOREL_BINARY, "-window"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommandMeasured(directory, command, {"SDL_AUDIODRIVER=dummy"});
}

// The run stayed within the time and memory every hostile input must keep to, beyond the
// `readBytes` it had to read whole.
inline void expectBounded(const MeasuredRun& run, std::uint64_t readBytes = 0) {
    EXPECT_LT(run.cpuSeconds, MaxCpuSeconds);
    EXPECT_LT(run.seconds, MaxWallSeconds);
    EXPECT_LT(run.peakBytes, MaxPeakBytes + readBytes) << run.peakBytes / (1 << 20) << " MiB";
}

// The run ended with status 1 and `message` as the one line on standard error, within bounds.
inline void expectRefused(const MeasuredRun& run, const std::string& message, std::uint64_t readBytes = 0) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message + "\n");
    expectBounded(run, readBytes);
}

// Writes `head`, then `zeros` zero bytes as a hole that takes no disk space, then `tail`.
inline void writeWithHole(const std::filesystem::path& file, std::string_view head, std::uint64_t zeros,
                          std::string_view tail = {}) {
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    std::filesystem::resize_file(file, head.size() + zeros);
    std::ofstream stream(file, std::ios::binary | std::ios::app);
    stream.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// The line shader every run compiles, and a tessellated mesh shader that samples t0.
inline constexpr const char* LineShader =
    "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
    "float4 PS() : SV_Target { return 1; }\n";
inline const std::string FlatShader = quadPatchStages("triangle_cw") + R"(
Texture2D t0 : register(t0);
SamplerState s0 : register(s0);
struct DO { float4 position : SV_Position; float2 uv : TEXCOORD0; };
[domain("quad")] DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    float3 p = corner(patch, uv);
    o.position = float4(p.xy * 2 - 1, 0.5, 1);
    o.uv = p.xy;
    return o;
}
float4 PS(DO i) : SV_Target { return t0.SampleLevel(s0, i.uv, 0); }
)";

// A demo folder: Data/ with the line shader and the mesh shader "flat.hlsl".
struct HostileDemo {
    TempDir dir;

    HostileDemo() {
        dir.write("Data/line.hlsl", LineShader);
        dir.write("Data/flat.hlsl", FlatShader);
    }

    std::filesystem::path data(const std::string& name) const { return dir.path() / "Data" / name; }

    // A capture of one small frame of the scene file Data/s.txt.
    MeasuredRun capture(const std::string& scene) const {
        dir.write("Data/s.txt", scene);
        return runMeasured(dir.path(), {"-width", "32", "-height", "16", "-capture", "cap", "-frames", "1",
                                        "-scene", "s.txt"});
    }
};

// A scene of one segment and one mesh that names `textures` in slots 0, 1, ...
inline std::string meshScene(const std::vector<std::string>& textures) {
    std::string scene = "Segment { length = 5 }\nMesh { shader = \"flat.hlsl\"";
    for (std::size_t slot = 0; slot < textures.size(); ++slot) {
        scene += " texture" + std::to_string(slot) + " = \"" + textures[slot] + "\"";
    }
    return scene + " }\n";
}

} // namespace vantorel::test
