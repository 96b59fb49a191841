/*
 * One background thread takes posted jobs off a mutex-guarded deque, in order, and runs each
 * outside that lock. It puts each job's returned finishing step into a second vector with its own
 * mutex. The main thread's runFinished swaps that vector into taken_ and runs the steps there.
 * outstanding_ counts each job from post until its step is taken, which is what idle() reads.
 */
#include "platform/worker_thread.h"

#include <exception>
#include <utility>

namespace vantorel::platform {

// thread_ is declared last, so the worker starts only after every other member exists.
WorkerThread::WorkerThread() : thread_([this] { run(); }) {}

WorkerThread::~WorkerThread() {
    {
        const std::lock_guard lock(jobsMutex_);
        stopping_ = true;
        jobs_.clear();
    }
    // Wakes the worker so it sees stopping_; join then waits for any running job to end.
    jobsChanged_.notify_one();
    thread_.join();
}

void WorkerThread::post(Job job) {
    // The count is raised before the job is queued, so idle() never reads zero while a job is
    // waiting.
    outstanding_.fetch_add(1, std::memory_order_acq_rel);
    {
        const std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

std::size_t WorkerThread::runFinished() {
    if (nextTaken_ == taken_.size()) {
        taken_.clear(); // keeps the capacity, which goes back to the worker at the next swap
        nextTaken_ = 0;
        // Checks the count without the lock, so nothing is locked when no step has finished.
        if (finishedCount_.load(std::memory_order_acquire) == 0) {
            return 0;
        }
        // try_to_lock means this call never waits for the worker; a busy worker just defers the
        // steps.
        std::unique_lock lock(finishedMutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            return 0;
        }
        taken_.swap(finished_);
        finishedCount_.store(0, std::memory_order_release);
    }
    std::size_t ran = 0;
    while (nextTaken_ < taken_.size()) {
        // The index moves on before the step runs, so if a step rethrows, the remaining steps stay
        // for the next call.
        const Finish finish = std::move(taken_[nextTaken_++]);
        outstanding_.fetch_sub(1, std::memory_order_acq_rel);
        ++ran;
        if (finish) {
            finish();
        }
    }
    return ran;
}

void WorkerThread::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Finish finish;
        try {
            finish = job();
        } catch (...) {
            // The exception is captured in a step, which rethrows it on the main thread.
            finish = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        const std::lock_guard lock(finishedMutex_);
        finished_.push_back(std::move(finish));
        finishedCount_.store(finished_.size(), std::memory_order_release);
    }
}

} // namespace vantorel::platform
