/*
 * Starts a copy of the running executable as a helper and exchanges length-prefixed messages with
 * it over a Unix stream socket pair. The constructor spawns the helper with its end on descriptor
 * 3. ask sends a request, then receive reads the answer without blocking while sampling the
 * helper's /proc usage against the budget. Any outcome but an answer makes ask kill and reap the
 * helper, so later asks return Ended. On the helper's side, helperChannel, becomeHelper,
 * readMessage and writeMessage use the same framing on that descriptor.
 */
#include "platform/helper_process.h"

#include "error.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantorel::platform {
namespace {

// The helper's end of the channel, where the helper finds it.
constexpr int HelperChannelNumber = 3;
// How often a working helper's processor time and memory are looked at.
constexpr int CheckMilliseconds = 5;

struct Usage {
    double processorSeconds = 0;
    std::uint64_t residentBytes = 0;
};

// The processor time and resident memory of process `pid` so far.
Usage usageOf(int pid) {
    Usage usage;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
    if (std::FILE* file = std::fopen(path, "r")) {
        char text[1024] = {};
        const std::size_t length = std::fread(text, 1, sizeof(text) - 1, file);
        std::fclose(file);
        text[length] = '\0';
        // The fields after the command name, which may hold anything up to its last ')'.
        unsigned long userTicks = 0;
        unsigned long systemTicks = 0;
        // Scanning starts after the last ')' so spaces or parentheses in the command name cannot
        // shift fields; after the skipped ones come user and system ticks, summed and divided by
        // ticks per second: 250 + 50 ticks at 100 per second give 3 seconds.
        if (const char* rest = std::strrchr(text, ')');
            rest && std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &userTicks,
                                &systemTicks) == 2) {
            usage.processorSeconds =
                static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
        }
    }
    std::snprintf(path, sizeof(path), "/proc/%d/statm", pid);
    if (std::FILE* file = std::fopen(path, "r")) {
        unsigned long sizePages = 0;
        unsigned long residentPages = 0;
        if (std::fscanf(file, "%lu %lu", &sizePages, &residentPages) == 2) {
            // The second statm field counts resident pages, so 1000 pages of 4096 bytes give
            // 4,096,000 bytes; unreadable files leave the figures at zero.
            usage.residentBytes =
                static_cast<std::uint64_t>(residentPages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        }
        std::fclose(file);
    }
    return usage;
}

// The environment of the helper: this one's, with the channel variable set.
std::vector<std::string> helperEnvironment() {
    // Any inherited entry for the channel variable is dropped and one naming descriptor 3 is put
    // first, so the helper sees exactly one definition.
    const std::string prefix = std::string(HelperChannelVariable) + "=";
    std::vector<std::string> environment{prefix + std::to_string(HelperChannelNumber)};
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix)) {
            environment.emplace_back(*entry);
        }
    }
    return environment;
}

int spawnHelper(int channel) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on descriptor 3, so the helper end survives the exec while the
    // SOCK_CLOEXEC original does not.
    posix_spawn_file_actions_adddup2(&actions, channel, HelperChannelNumber);
    // The helper starts with no signal blocked or ignored, whatever this thread does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    // These two are left out because their handling cannot be changed.
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment = helperEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string name = "vantorel-helper";
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    // /proc/self/exe names this process's own executable, so the helper runs the same program
    // under a different argv[0].
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? pid : -1;
}

bool sendAll(int channel, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return rather than SIGPIPE; an
        // interrupted call is retried, and a short send continues where it stopped.
        const ssize_t sent = send(channel, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int channel, std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t got = recv(channel, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool sendMessage(int channel, std::span<const std::uint8_t> message) {
    if (message.size() > MaxHelperMessage) {
        return false;
    }
    // The length goes first as four bytes in the machine's own byte order, which both ends share
    // because they run the same executable on one host.
    const auto size = static_cast<std::uint32_t>(message.size());
    return sendAll(channel, reinterpret_cast<const std::uint8_t*>(&size), sizeof(size)) &&
           sendAll(channel, message.data(), message.size());
}

} // namespace

HelperProcess::HelperProcess() {
    int ends[2] = {-1, -1};
    // A process started as a helper refuses. Both ends are close-on-exec, so the helper never
    // inherits the program's end and sees a hang-up once the program closes it.
    if (helperChannel() >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw Error("Cannot start a helper process");
    }
    // dup2 onto itself would keep close-on-exec: the helper's end must not already be number 3.
    if (ends[1] == HelperChannelNumber) {
        // The copy lands on 4 or above, so spawnHelper's dup2 really moves it; if the copy fails,
        // moved is -1 and no helper is spawned.
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, HelperChannelNumber + 1);
        close(ends[1]);
        ends[1] = moved;
    }
    pid_ = ends[1] >= 0 ? spawnHelper(ends[1]) : -1;
    if (ends[1] >= 0) {
        // The program drops its copy of the helper end, leaving the helper as the only holder, so
        // the helper's exit reads as end-of-file on channel_.
        close(ends[1]);
    }
    if (pid_ < 0) {
        close(ends[0]);
        throw Error("Cannot start a helper process");
    }
    channel_ = ends[0];
}

HelperProcess::~HelperProcess() {
    // Closing first lets the helper's watcher thread see the hang-up and exit; waiting first could
    // block on a helper still expecting requests.
    close(channel_);
    if (pid_ > 0) {
        reap(0);
    }
}

HelperOutcome HelperProcess::ask(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& answer,
                                 const HelperBudget& budget) {
    answer.clear();
    if (!running()) {
        return HelperOutcome::Ended;
    }
    if (!sendMessage(channel_, request)) {
        stop();
        return HelperOutcome::Ended;
    }
    const HelperOutcome outcome = receive(answer, budget);
    if (outcome != HelperOutcome::Answered) {
        stop();
    }
    return outcome;
}

HelperOutcome HelperProcess::receive(std::vector<std::uint8_t>& answer, const HelperBudget& budget) {
    const auto start = std::chrono::steady_clock::now();
    // The baseline makes only processor time spent on this request count against the budget.
    const double startSeconds = usageOf(pid_).processorSeconds;
    std::uint8_t header[sizeof(std::uint32_t)];
    std::size_t headerBytes = 0;
    std::size_t expected = 0;
    bool sized = false;
    while (true) {
        pollfd wait{channel_, POLLIN, 0};
        // The 5 ms timeout is also the interval of the budget checks below, which run whether or
        // not bytes arrived.
        if (poll(&wait, 1, CheckMilliseconds) > 0) {
            // Bytes go into the next free header byte or into the unfilled tail of answer: for a
            // 10-byte answer with 4 received, expected is 6 and reading starts at answer.data() +
            // 4.
            std::uint8_t* into = sized ? answer.data() + answer.size() - expected : header + headerBytes;
            const std::size_t room = sized ? expected : sizeof(header) - headerBytes;
            const ssize_t got = recv(channel_, into, room, MSG_DONTWAIT);
            // 0 from recv means the helper closed its end; EAGAIN and EINTR count as zero bytes.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                return HelperOutcome::Ended;
            }
            const auto count = static_cast<std::size_t>(std::max<ssize_t>(got, 0));
            if (sized) {
                expected -= count;
            } else if ((headerBytes += count) == sizeof(header)) {
                std::uint32_t size = 0;
                std::memcpy(&size, header, sizeof(size));
                if (size > MaxHelperMessage) {
                    return HelperOutcome::Ended;
                }
                answer.resize(size);
                expected = size;
                sized = true;
            }
            // A zero-length answer is complete as soon as its header is.
            if (sized && expected == 0) {
                return HelperOutcome::Answered;
            }
        }
        // Abandonment is checked first, then time, then memory, so a helper over both limits
        // reports OutOfTime.
        if (budget.abandoned && budget.abandoned->load()) {
            return HelperOutcome::Ended;
        }
        const Usage usage = usageOf(pid_);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (usage.processorSeconds - startSeconds > budget.processorSeconds || waited > budget.waitSeconds) {
            return HelperOutcome::OutOfTime;
        }
        if (usage.residentBytes > budget.residentBytes) {
            return HelperOutcome::OutOfMemory;
        }
    }
}

bool HelperProcess::running() {
    if (pid_ > 0) {
        reap(WNOHANG);
    }
    return pid_ > 0;
}

std::string HelperProcess::endText() const {
    // A helper killed by stop() gives "signal 9"; status_ stays 0, read as "exit status 0", before
    // the end or after an ECHILD reap.
    if (WIFSIGNALED(status_)) {
        return "signal " + std::to_string(WTERMSIG(status_));
    }
    return "exit status " + std::to_string(WIFEXITED(status_) ? WEXITSTATUS(status_) : -1);
}

void HelperProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(0);
    }
}

void HelperProcess::reap(int options) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
    }
    // ECHILD means there is no such child left to wait for, so it counts as ended with status 0;
    // other errors, and 0 from WNOHANG, leave pid_ as it was.
    if (ended == pid_ || (ended < 0 && errno == ECHILD)) {
        status_ = ended == pid_ ? status : 0;
        pid_ = -1;
    }
}

int helperChannel() {
    const char* value = std::getenv(HelperChannelVariable);
    if (!value || std::string_view(value) != std::to_string(HelperChannelNumber)) {
        return -1;
    }
    return HelperChannelNumber;
}

void becomeHelper(int channel) {
    // A thread that only waits for the program's end of the channel to close: then the work in
    // hand, whatever it is, is abandoned.
    std::thread([channel] {
        pollfd watch{channel, POLLRDHUP, 0};
        // POLLRDHUP reports the program shutting its end, while POLLHUP and POLLERR are always
        // reported; an interrupted poll, or a wake without these, waits again.
        while (poll(&watch, 1, -1) < 0 || (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) {
        }
        // _exit ends the whole helper at once, mid-request included, without running destructors
        // or exit handlers.
        _exit(0);
    }).detach();
}

bool readMessage(int channel, std::vector<std::uint8_t>& message) {
    std::uint32_t size = 0;
    if (!receiveAll(channel, reinterpret_cast<std::uint8_t*>(&size), sizeof(size)) ||
        size > MaxHelperMessage) {
        return false;
    }
    message.resize(size);
    return receiveAll(channel, message.data(), size);
}

bool writeMessage(int channel, std::span<const std::uint8_t> message) {
    return sendMessage(channel, message);
}

} // namespace vantorel::platform
