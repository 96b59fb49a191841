/*
 * Runs frames through a fixed set of slots: acquire marks a slot Taken, submit queues it, a worker
 * moves it through Encoding to Encoded, and the writing thread frees it again. Slot states, the
 * queue, the counters and the failure share one mutex and one condition variable, notified after
 * each change another thread waits for, so every waiter rechecks its own condition. Writes follow
 * submission order, tracked by submitted_ and written_, so encoders may finish in any order. The
 * first failure on any thread is kept and ends every loop.
 */
#include "app/capture/capture_pipeline.h"

#include <algorithm>

namespace vantorel {

CapturePipeline::CapturePipeline(CaptureOutput& output, std::size_t slots, std::size_t workers,
                                 WrittenCallback onWritten)
    : output_(output), onWritten_(std::move(onWritten)), slots_(std::max<std::size_t>(slots, 1)) {
    queue_.reserve(slots_.size());
    try {
        for (std::size_t worker = 0; worker < std::max<std::size_t>(workers, 1); ++worker) {
            threads_.emplace_back([this, worker] { encodeLoop(worker); });
        }
        threads_.emplace_back([this] { writeLoop(); });
    } catch (...) {
        // If a thread cannot start, the running ones see the failure, return and are joined before
        // the exception leaves, since destroying a joinable std::thread ends the program.
        fail(std::current_exception());
        for (std::thread& thread : threads_) {
            thread.join();
        }
        throw;
    }
}

CapturePipeline::~CapturePipeline() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before notifying, so no thread can test its condition and then miss
        // the wakeup.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void CapturePipeline::fail(std::exception_ptr failure) {
    {
        std::lock_guard lock(mutex_);
        // Only the first failure is kept; later ones are dropped.
        if (!failure_) {
            failure_ = failure;
        }
    }
    changed_.notify_all();
}

void CapturePipeline::throwFailure() {
    // Called with mutex_ held.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

std::size_t CapturePipeline::acquire() {
    std::unique_lock lock(mutex_);
    std::size_t found = slots_.size();
    // found is recomputed on each wakeup; slots_.size() means no slot is free.
    changed_.wait(lock, [&] {
        const auto free = std::find_if(slots_.begin(), slots_.end(),
                                       [](const Slot& slot) { return slot.state == SlotState::Free; });
        found = static_cast<std::size_t>(free - slots_.begin());
        return failure_ || found < slots_.size();
    });
    throwFailure();
    slots_[found].state = SlotState::Taken;
    return found;
}

void CapturePipeline::submit(std::size_t slot, std::int64_t frame, std::span<const std::uint8_t> pixels) {
    {
        std::lock_guard lock(mutex_);
        Slot& target = slots_[slot];
        target.frame = frame;
        target.pixels = pixels;
        // Orders run 0, 1, 2, ...; writeLoop writes the slot whose order equals written_, so a
        // frame that finishes encoding early waits for those submitted before it.
        target.order = submitted_++;
        target.state = SlotState::Queued;
        queue_.push_back(slot);
    }
    changed_.notify_all();
}

void CapturePipeline::finish() {
    std::unique_lock lock(mutex_);
    // onWritten_ runs before written_ is raised, so every callback has returned by the time this
    // wait ends.
    changed_.wait(lock, [&] { return failure_ || written_ == submitted_; });
    throwFailure();
}

void CapturePipeline::encodeLoop(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || failure_ || !queue_.empty(); });
        if (stopping_ || failure_) {
            return;
        }
        Slot& slot = slots_[queue_.front()];
        queue_.erase(queue_.begin());
        slot.state = SlotState::Encoding;
        // Encoding runs unlocked so workers and the writer proceed in parallel; no other thread
        // touches a slot while it is Encoding.
        lock.unlock();
        try {
            output_.encode(worker, slot.frame, slot.pixels, slot.encoded);
        } catch (...) {
            // This worker ends; fail wakes the others, which see the failure and return too.
            fail(std::current_exception());
            return;
        }
        lock.lock();
        slot.state = SlotState::Encoded;
        changed_.notify_all();
    }
}

CapturePipeline::Slot* CapturePipeline::nextToWrite() {
    for (Slot& slot : slots_) {
        if (slot.state == SlotState::Encoded && slot.order == written_) {
            return &slot;
        }
    }
    return nullptr;
}

void CapturePipeline::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        changed_.wait(lock, [&] {
            slot = nextToWrite();
            return stopping_ || failure_ || slot;
        });
        if (stopping_ || failure_) {
            return;
        }
        // The count including this frame: 1 after the first write.
        const auto written = static_cast<std::int64_t>(written_ + 1);
        lock.unlock();
        try {
            output_.write(slot->frame, slot->pixels, slot->encoded);
            if (onWritten_) {
                onWritten_(written); // before finish() can return
            }
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        lock.lock();
        // Freed only after write returns, so the pixels stay in use until then; an acquire waiting
        // for a slot wakes here.
        slot->state = SlotState::Free;
        ++written_;
        changed_.notify_all();
    }
}

} // namespace vantorel
