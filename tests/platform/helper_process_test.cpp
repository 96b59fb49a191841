// A helper process within its budget: this test program is its own helper (see main below), and
// answers "echo TEXT" with TEXT, "spin" by working forever ("answer then spin" after answering),
// "grow" by taking memory without end, "crash" by aborting and "quit" by ending without an answer.
#include "platform/helper_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vantorel::platform;

namespace {

// A budget that no request in these tests comes near: 1 << 30 bytes = 1 GiB of memory, with time
// limits of 30 and 60. The tests below shrink the first to stop a helper that keeps working and
// the last to stop one that never answers.
constexpr HelperBudget Roomy{30, std::uint64_t{1} << 30, 60};

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Sends the request, checks the outcome and returns the answer as text. An outcome with no answer
// usually leaves the text empty.
std::string askText(HelperProcess& helper, const std::string& request, HelperOutcome expected,
                    const HelperBudget& budget = Roomy) {
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(helper.ask(bytes(request), answer, budget), expected) << request;
    return {answer.begin(), answer.end()};
}

// Runs in the helper process. It serves requests until readMessage fails, which is when the
// channel closes. An unknown request such as "nothing" gets no answer, and the loop waits for the
// next request.
int serve(int channel) {
    becomeHelper(channel);
    std::vector<std::uint8_t> message;
    while (readMessage(channel, message)) {
        const std::string request(message.begin(), message.end());
        if (request.starts_with("echo ")) {
            writeMessage(channel, bytes(request.substr(5)));
        } else if (request == "spin" || request == "answer then spin") {
            if (request != "spin") {
                writeMessage(channel, bytes("spinning"));
            }
            // volatile keeps the compiler from removing the endless loop.
            volatile unsigned long turns = 0;
            while (true) {
                turns = turns + 1;
            }
        } else if (request == "grow") {
            for (;;) {
                // The blocks are never freed, and memset touches every byte, so memory use climbs
                // until the budget stops the helper.
                char* block = static_cast<char*>(std::malloc(1 << 20));
                std::memset(block, 1, 1 << 20);
            }
        } else if (request == "crash") {
            std::abort();
        } else if (request == "quit") {
            // Leaving serve ends the helper through main, and endText() reports this as "exit
            // status 3".
            return 3;
        }
    }
    return 0;
}

TEST(HelperProcess, AnswersRequestsOneAfterTheOther) {
    HelperProcess helper;
    EXPECT_EQ(askText(helper, "echo one", HelperOutcome::Answered), "one");
    // 5 MiB is sent in the request and echoed back in the answer.
    const std::string large(5 << 20, 'x'); // more than a socket buffer holds, both ways
    EXPECT_EQ(askText(helper, "echo " + large, HelperOutcome::Answered), large);
    // "echo " gets an empty answer, which still counts as Answered.
    EXPECT_EQ(askText(helper, "echo ", HelperOutcome::Answered), "");
    EXPECT_TRUE(helper.running());
}

TEST(HelperProcess, IsStoppedWhenItsTimeOrMemoryRunsOut) {
    HelperProcess spinning;
    const auto start = std::chrono::steady_clock::now();
    // The work limit is 0.3. The 20 s bound below only catches a helper that was never stopped.
    askText(spinning, "spin", HelperOutcome::OutOfTime, {0.3, std::uint64_t{1} << 30, 60});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(spinning.running());
    // The helper was stopped with SIGKILL.
    EXPECT_EQ(spinning.endText(), "signal 9");
    // Once stopped, the helper is not restarted: later requests are answered with Ended.
    askText(spinning, "echo again", HelperOutcome::Ended);

    HelperProcess growing;
    askText(growing, "grow", HelperOutcome::OutOfMemory, {30, std::uint64_t{200} << 20, 60});
    EXPECT_FALSE(growing.running());

    // Waiting counts too: a helper that neither works nor answers.
    HelperProcess idle;
    // "nothing" never gets an answer, so the waiting limit of 0.3 stops the helper.
    askText(idle, "nothing", HelperOutcome::OutOfTime, {30, std::uint64_t{1} << 30, 0.3});
}

TEST(HelperProcess, EndingWithoutAnAnswerIsReported) {
    HelperProcess crashing;
    askText(crashing, "crash", HelperOutcome::Ended);
    // The abort shows up as the helper ending by SIGABRT.
    EXPECT_EQ(crashing.endText(), "signal " + std::to_string(SIGABRT));
    HelperProcess quitting;
    askText(quitting, "quit", HelperOutcome::Ended);
    EXPECT_EQ(quitting.endText(), "exit status 3");
}

TEST(HelperProcess, OutlivesTheThreadThatStartedItButNotTheChannel) {
    std::unique_ptr<HelperProcess> helper;
    // The helper is created and first used on another thread, then used again from the main thread
    // once that thread has ended.
    std::thread([&] {
        helper = std::make_unique<HelperProcess>();
        EXPECT_EQ(askText(*helper, "echo from a thread", HelperOutcome::Answered), "from a thread");
    }).join();
    EXPECT_EQ(askText(*helper, "echo from the main thread", HelperOutcome::Answered), "from the main thread");
    // Working on after its answer, it ends when the channel closes: the destructor waits for that.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(askText(*helper, "answer then spin", HelperOutcome::Answered), "spinning");
    helper.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(HelperProcess, AHelperStartsNoHelperOfItsOwn) {
    // With the channel variable set, this process counts as a helper, and constructing a
    // HelperProcess throws.
    setenv(HelperChannelVariable, "3", 1);
    EXPECT_THROW(HelperProcess(), std::exception);
    unsetenv(HelperChannelVariable);
    // Once the variable is removed, helperChannel() reports no channel with -1.
    EXPECT_EQ(helperChannel(), -1);
}

} // namespace

// The same executable is also the helper: when helperChannel() finds a channel, main runs serve
// instead of the tests, and serve's return value becomes the exit status.
int main(int argc, char** argv) {
    if (const int channel = helperChannel(); channel >= 0) {
        return serve(channel);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
