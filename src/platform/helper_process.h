#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantorel::platform {

// A copy of the running program, started to do work that may run away (a compile of hostile
// source) where it can be stopped. It is the program's own file started afresh (posix_spawn
// of /proc/self/exe), so it begins as a single thread, whatever threads the program runs; the
// environment variable HelperChannelVariable tells its main that it is a helper, and names the
// descriptor of its end of the channel, a socket on which requests and answers travel as whole
// messages.
inline constexpr const char* HelperChannelVariable = "VANTOREL_HELPER_CHANNEL";

// The most bytes one message may hold.
inline constexpr std::uint32_t MaxHelperMessage = 256u << 20;

// What the helper may spend on one request.
struct HelperBudget {
    double processorSeconds = 0;     // user and system time of the helper
    std::uint64_t residentBytes = 0; // resident memory of the whole helper
    double waitSeconds = 0;          // time waited for the answer, working or not
    // Set (from any thread) when the answer is no longer wanted: the helper is stopped and the
    // request ends as Ended.
    const std::atomic<bool>* abandoned = nullptr;
};

enum class HelperOutcome {
    Answered,
    OutOfTime,   // processorSeconds or waitSeconds ran out; the helper was stopped
    OutOfMemory, // residentBytes ran out; the helper was stopped
    Ended,       // the helper ended without answering (endText says how)
};

class HelperProcess {
public:
    // Starts the helper. Throws Error("Cannot start a helper process") when it cannot, and in a
    // process that is itself a helper (a program that forgot to serve would start itself again).
    HelperProcess();
    // Closes the channel, which ends a waiting helper, and waits for it.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends `request` and waits for the answer within `budget`, checking the helper's processor
    // time and memory every few milliseconds. Unless the answer came, the helper is stopped and
    // no further request can be made. For one thread at a time.
    HelperOutcome ask(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& answer,
                      const HelperBudget& budget);
    // False once the helper has ended, on its own or stopped.
    bool running();
    // How an ended helper ended: "exit status N" or "signal N".
    std::string endText() const;

private:
    HelperOutcome receive(std::vector<std::uint8_t>& answer, const HelperBudget& budget);
    void stop();
    void reap(int options);

    int pid_ = -1;
    int channel_ = -1;
    int status_ = 0; // the wait status once it has ended
};

// The helper's end of the channel when this process was started as a helper, else -1.
int helperChannel();

// Prepares a helper process: it ends as soon as the program closes its end of the channel (or
// ends), also in the middle of a request, so that no helper outlives the program that waits for it.
void becomeHelper(int channel);

// Blocking message transfer on the helper's side. readMessage is false at the end of the channel
// or on a malformed message; writeMessage is false when the program no longer listens.
bool readMessage(int channel, std::vector<std::uint8_t>& message);
bool writeMessage(int channel, std::span<const std::uint8_t> message);

} // namespace vantorel::platform
