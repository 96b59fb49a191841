#pragma once

namespace vantorel::platform {

// While one lives, SIGINT (Ctrl+C) and SIGTERM (kill, GNU parallel, SLURM) do not end the
// program: the first one is noted, for the work to stop at a point where what it finished is
// whole. A second signal of the same kind ends the program at once, as usual.
class InterruptSignals {
public:
    InterruptSignals();  // installs the handlers
    ~InterruptSignals(); // restores the ones before
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The first signal received (SIGINT or SIGTERM), 0 while none.
    int received() const;
};

} // namespace vantorel::platform
