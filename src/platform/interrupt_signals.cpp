/*
 * Records the first SIGINT or SIGTERM in a file-level flag while an InterruptSignals lives, then
 * restores the earlier handlers; received() reads that flag.
 */
#include "platform/interrupt_signals.h"

#include <csignal>

namespace vantorel::platform {
namespace {

volatile std::sig_atomic_t receivedSignal = 0;
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

// Later signals leave the first one in place; a volatile sig_atomic_t is a type a handler may
// write.
extern "C" void noteSignal(int signal) {
    if (receivedSignal == 0) {
        receivedSignal = signal;
    }
}

} // namespace

InterruptSignals::InterruptSignals() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Once: the next one of the same kind takes its default course.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

InterruptSignals::~InterruptSignals() {
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

int InterruptSignals::received() const {
    return receivedSignal;
}

} // namespace vantorel::platform
