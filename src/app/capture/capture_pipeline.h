#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace vantorel {

// Where captured frames go, in two steps: encode() turns a frame's pixels into what write()
// stores, on several threads at once; write() stores the frames one at a time, in frame order.
class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    // On worker thread `worker`: the frame's pixels (rows of B8G8R8A8) into `encoded`.
    virtual void encode(std::size_t worker, std::int64_t frame, std::span<const std::uint8_t> pixels,
                        std::vector<std::uint8_t>& encoded) = 0;
    // On the writing thread, in frame order.
    virtual void write(std::int64_t frame, std::span<const std::uint8_t> pixels,
                       const std::vector<std::uint8_t>& encoded) = 0;
    // After the last frame is written: completes the result.
    virtual void finish() {}
    // After an interruption, once every frame submitted is written: completes the result with
    // the first `written` frames only (none: nothing is kept).
    virtual void finishPart(std::int64_t written) { (void)written; }
};

// Frames in flight between the device and the output: a fixed number of slots, each holding one
// frame from its rendering until it is written, so memory stays bounded. The caller takes a slot,
// renders into it and submits it when its pixels are ready; a pool of worker threads encodes and
// one thread writes, in the order of submission. A failure on any thread stops the pipeline and
// is thrown to the caller by the next acquire() or finish().
class CapturePipeline {
public:
    // Told the number of frames written so far, on the writing thread, after each frame.
    using WrittenCallback = std::function<void(std::int64_t written)>;

    CapturePipeline(CaptureOutput& output, std::size_t slots, std::size_t workers, WrittenCallback onWritten);
    ~CapturePipeline(); // stops the threads; frames not yet written are dropped
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // A free slot; waits while every slot holds a frame.
    std::size_t acquire();
    // The pixels of `frame` for slot `slot` are ready; they must stay valid until it is written.
    void submit(std::size_t slot, std::int64_t frame, std::span<const std::uint8_t> pixels);
    // Waits until every submitted frame is written.
    void finish();

private:
    enum class SlotState { Free, Taken, Queued, Encoding, Encoded };
    struct Slot {
        SlotState state = SlotState::Free;
        std::int64_t frame = 0;
        std::uint64_t order = 0;
        std::span<const std::uint8_t> pixels;
        std::vector<std::uint8_t> encoded;
    };

    void encodeLoop(std::size_t worker);
    void writeLoop();
    Slot* nextToWrite();
    void fail(std::exception_ptr failure);
    void throwFailure();

    CaptureOutput& output_;
    WrittenCallback onWritten_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> queue_; // slots waiting for a worker, oldest first
    std::uint64_t submitted_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

} // namespace vantorel
