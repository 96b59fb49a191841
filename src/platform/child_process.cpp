/*
 * Runs a helper program on POSIX with posix_spawn. Data goes to it through a pipe, and its
 * standard output and error are collected in an unlinked temporary file. The constructor resolves
 * the program with findProgram, opens the file and the pipe, then spawns the child in its own
 * process group with SIGPIPE reset to its default. write feeds the pipe, finish closes it and
 * reaps the child, and output reads the file back from its start. The destructor closes the pipe,
 * sends SIGTERM to a child not yet reaped, and waits for it.
 */
#include "platform/child_process.h"

#include "error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantorel::platform {
namespace {

constexpr int PipeBytes = 1 << 20; // room for a good part of a frame: fewer wake-ups

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An unnamed file in the temporary folder.
int openUnnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/vantorel-output-XXXXXX";
    // O_CLOEXEC keeps the descriptor out of other spawned programs; this child gets it only
    // through the dup2 actions below.
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        // Unlinking at once leaves the file reachable only through fd, so it disappears when the
        // last descriptor is closed.
        unlink(pattern.c_str());
    }
    return fd;
}

int exitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // This follows the shell convention: a child ended by SIGKILL (9) gives 137, and anything that
    // neither exited nor was signalled gives 255.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

} // namespace

std::optional<std::string> findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    // The <= means an empty last field, as after a trailing colon, is still tried as "."; an empty
    // PATH tries only ".".
    while (begin <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        const std::string candidate = folder + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    const std::string name = arguments.empty() ? std::string() : arguments.front();
    const std::optional<std::string> program = findProgram(name);
    int pipeEnds[2] = {-1, -1};
    output_ = openUnnamedFile();
    // With no arguments the name is empty, which findProgram cannot resolve to a regular file, so
    // this throws too.
    if (!program || output_ < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        if (output_ >= 0) {
            close(output_);
        }
        throw Error("Cannot start " + name);
    }
    fcntl(pipeEnds[1], F_SETPIPE_SZ, PipeBytes); // a hint: the default size works too
    // A program that stops reading must make our writes fail, not end this process.
    std::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output_, 1);
    posix_spawn_file_actions_adddup2(&actions, output_, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An ignored SIGPIPE would be inherited across exec. Resetting it to the default lets the
    // child end normally when its own output pipe closes.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // In a process group of its own: Ctrl+C in a terminal reaches this program, which decides
    // how the child ends (closing its input), instead of both at once.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv points into `arguments`, which outlive this call, and environ passes this process's
    // environment on.
    const int spawned = posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child now holds the read end. Closing ours lets it see end of input as soon as input_ is
    // closed.
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        close(output_);
        throw Error("Cannot start " + name);
    }
    pid_ = pid;
    input_ = pipeEnds[1];
}

ChildProcess::~ChildProcess() {
    if (input_ >= 0) {
        close(input_);
    }
    if (pid_ > 0) {
        // SIGTERM ends a child that may still be running, so the waitpid that reaps it does not
        // wait for the child to finish on its own.
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(output_);
}

bool ChildProcess::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // After finish has set input_ to -1, every write fails at once.
        const ssize_t written = input_ >= 0 ? ::write(input_, bytes.data(), bytes.size()) : -1;
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero or an error such as EPIPE, which arrives as an error because SIGPIPE is ignored,
        // means the child no longer reads.
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

int ChildProcess::finish() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    if (pid_ <= 0) {
        return 255;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            // A failed wait is encoded as a normal exit with code 255, which exitStatus then
            // returns.
            status = 255 << 8;
            break;
        }
    }
    pid_ = -1;
    return exitStatus(status);
}

std::string ChildProcess::output() const {
    std::string text;
    char chunk[4096];
    for (off_t offset = 0;;) {
        // pread reads from offset 0 onward without moving the shared file position the child
        // writes at.
        const ssize_t got = pread(output_, chunk, sizeof(chunk), offset);
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

} // namespace vantorel::platform
