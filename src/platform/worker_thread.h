#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::platform {

// Runs jobs one at a time, in the order they were posted, on a thread of its own. A job returns
// the step that finishes it on the main thread (swapping in what it built); the main thread runs
// those steps between frames with runFinished(), which never waits for the worker.
class WorkerThread {
public:
    using Finish = std::function<void()>;
    using Job = std::function<Finish()>;

    WorkerThread();
    // Lets a running job end, drops the jobs not yet started and the finishing steps not yet run.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues `job`. The worker holds the queue only to take a job off it, never while one runs.
    void post(Job job);

    // Runs, in posting order, the finishing steps of the jobs done so far and returns how many
    // ran. Takes the results only when the worker does not hold them at that moment (it then
    // runs none this time), and allocates nothing when there are none. A job that threw hands
    // its exception over here: it is rethrown in its place in the order, and the steps after it
    // wait for the next call.
    std::size_t runFinished();

    // True when every posted job has finished and its step has run.
    bool idle() const { return outstanding_.load(std::memory_order_acquire) == 0; }

private:
    void run();

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<Job> jobs_;
    bool stopping_ = false;

    std::mutex finishedMutex_;
    std::vector<Finish> finished_;              // filled by the worker
    std::atomic<std::size_t> finishedCount_{0}; // finished_.size(), read without the lock
    std::vector<Finish> taken_;                 // main thread only
    std::size_t nextTaken_ = 0;

    std::atomic<std::size_t> outstanding_{0}; // posted and not yet finished on the main thread
    std::thread thread_;                      // declared last: starts once the rest exists
};

} // namespace vantorel::platform
