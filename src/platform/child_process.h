#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::platform {

// Where the program `name` is found on PATH, or nothing.
std::optional<std::string> findProgram(const std::string& name);

// Another program, fed through a pipe on its standard input. What it prints on standard output
// and error is kept aside (in an unnamed temporary file), to be shown only when it fails. It runs
// in a process group of its own, so a Ctrl+C in the terminal does not reach it.
class ChildProcess {
public:
    // Starts `arguments[0]`, looked up on PATH, with the rest as its arguments.
    // Throws Error("Cannot start " + name) when it cannot be found or started.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    // A program still running is stopped and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes all of `bytes` to its standard input; false once it no longer reads them (it ended).
    bool write(std::span<const std::uint8_t> bytes);
    // Closes its standard input and waits for it to end: its exit status, or 128 + the signal
    // that ended it.
    int finish();
    // What it has printed so far.
    std::string output() const;

private:
    int pid_ = -1;
    int input_ = -1;  // our end of its standard input
    int output_ = -1; // the file holding what it prints
};

} // namespace vantorel::platform
