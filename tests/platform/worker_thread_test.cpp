// The worker thread: jobs off the main thread, their finishing steps on it, in order.
#include "allocation_counter.h"
#include "platform/worker_thread.h"
#include "test_support.h"

#include "error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>


namespace {

using namespace std::chrono_literals;
using vantorel::Error;
using vantorel::platform::WorkerThread;

// Runs the finished steps until the worker is idle, for at most two seconds.
void finishAll(WorkerThread& worker) {
    // The two-second limit keeps a job that never finishes from hanging the test; the caller's
    // next idle() check then fails instead.
    const auto limit = std::chrono::steady_clock::now() + 2s;
    while (!worker.idle() && std::chrono::steady_clock::now() < limit) {
        worker.runFinished();
        std::this_thread::sleep_for(1ms);
    }
}

// Five jobs are posted at once, and their finishing steps must run only when runFinished is
// called, on the calling thread, and in posting order.
TEST(WorkerThreadTest, JobsRunOffTheMainThreadAndFinishOnItInPostingOrder) {
    WorkerThread worker;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> finished;
    std::atomic<int> jobsRun{0};
    std::atomic<bool> jobOnMainThread{false};
    bool finishOffMainThread = false;
    for (int job = 0; job < 5; ++job) {
        // The job index is captured by value because the loop variable changes before the job
        // runs; everything else is captured by reference and outlives the worker.
        worker.post([&, job]() -> WorkerThread::Finish {
            if (std::this_thread::get_id() == mainThread) {
                jobOnMainThread = true;
            }
            // Job 0 sleeps 5 ms and job 4 sleeps 1 ms, yet the expected finish order is still 0 to
            // 4, so that order cannot come from which job's work ends first.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 - job)); // later jobs are quicker
            std::string built = "program " + std::to_string(job);
            ++jobsRun;
            // The built string moves into the finishing step; finishOffMainThread can stay a plain
            // bool because the test expects every finishing step on the main thread.
            return [&, built = std::move(built)] {
                finishOffMainThread = finishOffMainThread || std::this_thread::get_id() != mainThread;
                finished.push_back(built);
            };
        });
    }
    // Right after posting, the queued jobs already make the worker busy.
    EXPECT_FALSE(worker.idle());
    // Done jobs wait for the main thread: nothing is swapped in behind its back.
    while (jobsRun < 5) {
        std::this_thread::sleep_for(1ms);
    }
    // All five jobs have returned, but no finishing step has run because runFinished has not been
    // called yet.
    EXPECT_TRUE(finished.empty());
    EXPECT_FALSE(worker.idle());
    finishAll(worker);
    EXPECT_TRUE(worker.idle());
    EXPECT_EQ(finished,
              (std::vector<std::string>{"program 0", "program 1", "program 2", "program 3", "program 4"}));
    EXPECT_FALSE(jobOnMainThread);
    EXPECT_FALSE(finishOffMainThread);
    // Once everything is collected, a further call runs nothing and reports 0.
    EXPECT_EQ(worker.runFinished(), 0u);
}

TEST(WorkerThreadTest, AJobThatThrowsHandsItsErrorToTheMainThreadInItsPlace) {
    WorkerThread worker;
    std::vector<int> finished;
    worker.post([&]() -> WorkerThread::Finish { return [&] { finished.push_back(1); }; });
    // This job throws instead of returning a finishing step; its error takes that step's place in
    // the queue.
    worker.post([]() -> WorkerThread::Finish { throw Error("Cannot compile vertex shader in broken.hlsl"); });
    worker.post([&]() -> WorkerThread::Finish { return [&] { finished.push_back(3); }; });
    worker.post([]() -> WorkerThread::Finish { return {}; }); // nothing to swap in

    const auto limit = std::chrono::steady_clock::now() + 2s;
    std::string error = "no error";
    // runFinished is called repeatedly until an error surfaces, for at most two seconds.
    while (error == "no error" && std::chrono::steady_clock::now() < limit) {
        error = vantorel::test::errorText([&] { worker.runFinished(); });
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(error, "Cannot compile vertex shader in broken.hlsl");
    // The call that rethrows stops at the failed job, so step 3 and the empty step stay queued.
    EXPECT_EQ(finished, std::vector<int>{1}) << "the steps after the failed job wait for the next call";
    finishAll(worker);
    EXPECT_EQ(finished, (std::vector<int>{1, 3}));
    EXPECT_TRUE(worker.idle());
}

TEST(WorkerThreadTest, DestructionLetsTheRunningJobEndAndDropsTheRest) {
    std::promise<void> release;
    // The future is shared so that the job can wait on it while the promise is set from another
    // thread.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondRan{false};
    // The releaser is declared outside the block so that it can be joined after the worker's
    // destructor has returned.
    std::thread releaser;
    {
        WorkerThread worker;
        worker.post([&]() -> WorkerThread::Finish {
            started = true;
            released.wait();
            firstEnded = true;
            return {};
        });
        worker.post([&]() -> WorkerThread::Finish {
            secondRan = true;
            return {};
        });
        // The worker is destroyed only after the first job has started, so destruction happens
        // while that job is running.
        while (!started) {
            std::this_thread::sleep_for(1ms);
        }
        // Another thread must set the promise, because the main thread is about to block in the
        // worker's destructor until the running job ends.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            release.set_value();
        });
    }
    releaser.join();
    // firstEnded shows that the destructor waited for the running job; secondRan shows that the
    // queued job was dropped and never started.
    EXPECT_TRUE(firstEnded);
    EXPECT_FALSE(secondRan);
}

TEST(WorkerThreadTest, CollectingAllocatesNothingWhileNoJobHasFinished) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator bypasses the counter, so a zero count would prove nothing.
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
    WorkerThread worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.post([released]() -> WorkerThread::Finish {
        released.wait();
        return {};
    });
    allocations = 0;
    countingAllocations = true;
    std::size_t ran = 0;
    // The job stays blocked on the future for all 100 calls, so each call finds nothing finished.
    for (int frame = 0; frame < 100; ++frame) {
        ran += worker.runFinished();
    }
    countingAllocations = false;
    EXPECT_EQ(ran, 0u);
    EXPECT_EQ(allocations, 0u);
    // Releasing the job and draining it lets the worker end idle before it is destroyed.
    release.set_value();
    finishAll(worker);
    EXPECT_TRUE(worker.idle());
}

} // namespace
