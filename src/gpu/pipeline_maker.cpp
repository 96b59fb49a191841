// Pipelines made ahead of need on threads of their own: making one only reads the device and the
// program's modules, so several are made at once while the main thread goes on loading.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantorel::gpu {

// All fields are guarded by `mutex`. `pending` holds every key that has been queued and not yet
// collected. `made` holds finished results, so the two are equal in size exactly when every key
// has a result.
struct PipelineMaker {
    struct Made {
        PipelineKey key;
        VkPipeline pipeline = VK_NULL_HANDLE;
        double seconds = 0;
        std::string error;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PipelineKey> queued;
    std::vector<PipelineKey> pending; // queued or being made
    std::vector<Made> made;
    bool stopping = false;
    std::vector<std::thread> threads;

    // The lock is released while a pipeline is created, so several workers build at once. A
    // failure of type Error is kept as text in the result instead of ending the thread.
    void work(DeviceImpl& device) {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return stopping || !queued.empty(); });
            // `stopping` is checked before the queue, so keys still queued at shutdown are never
            // made.
            if (stopping) {
                return;
            }
            Made result{queued.front()};
            queued.pop_front();
            lock.unlock();
            const auto start = std::chrono::steady_clock::now();
            try {
                result.pipeline = device.createPipeline(result.key);
            } catch (const Error& error) {
                result.error = error.text();
            }
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            lock.lock();
            made.push_back(std::move(result));
            changed.notify_all();
        }
    }
};

DeviceImpl::DeviceImpl() = default;
DeviceImpl::~DeviceImpl() = default;

// Keys already made or already pending are skipped. The workers are started on first use, one per
// hardware thread and at least one, because hardware_concurrency may report 0.
void DeviceImpl::preparePipeline(const PipelineKey& key) {
    if (pipelines.contains(key) || isBeingPrepared(key)) {
        return;
    }
    if (!pipelineMaker) {
        pipelineMaker = std::make_unique<PipelineMaker>();
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < threads; ++i) {
            pipelineMaker->threads.emplace_back([this] { pipelineMaker->work(*this); });
        }
    }
    const std::lock_guard lock(pipelineMaker->mutex);
    pipelineMaker->queued.push_back(key);
    pipelineMaker->pending.push_back(key);
    pipelineMaker->changed.notify_one();
}

bool DeviceImpl::isBeingPrepared(const PipelineKey& key) const {
    if (!pipelineMaker) {
        return false;
    }
    const std::lock_guard lock(pipelineMaker->mutex);
    return std::find(pipelineMaker->pending.begin(), pipelineMaker->pending.end(), key) !=
           pipelineMaker->pending.end();
}

// Blocks until every pending key has a result, then moves the results into the table. Each success
// is stored before the first failure's text is thrown, and failed keys get no table entry.
void DeviceImpl::collectPreparedPipelines() {
    if (!pipelineMaker) {
        return;
    }
    std::vector<PipelineMaker::Made> made;
    {
        std::unique_lock lock(pipelineMaker->mutex);
        // The wait is woken by each worker's notify_all after it pushes a result.
        pipelineMaker->changed.wait(lock, [this] { return pipelineMaker->made.size() == pipelineMaker->pending.size(); });
        made = std::move(pipelineMaker->made);
        pipelineMaker->made.clear();
        pipelineMaker->pending.clear();
    }
    std::string firstError;
    for (PipelineMaker::Made& result : made) {
        if (result.pipeline == VK_NULL_HANDLE) {
            firstError = firstError.empty() ? result.error : firstError;
            continue;
        }
        pipelines.emplace(result.key, result.pipeline);
        stats.pipelinesCreated++;
        stats.pipelineSeconds += result.seconds;
    }
    if (!firstError.empty()) {
        throw Error(firstError);
    }
}

// Workers that are mid-creation finish their pipeline before they see `stopping`. Pipelines that
// were made but never collected are destroyed here, not added to the table.
void DeviceImpl::stopPipelineMaker() {
    if (!pipelineMaker) {
        return;
    }
    {
        const std::lock_guard lock(pipelineMaker->mutex);
        pipelineMaker->stopping = true;
    }
    pipelineMaker->changed.notify_all();
    for (std::thread& thread : pipelineMaker->threads) {
        thread.join();
    }
    for (const PipelineMaker::Made& result : pipelineMaker->made) {
        if (result.pipeline != VK_NULL_HANDLE) {
            vkDestroyPipeline(device, result.pipeline, nullptr);
        }
    }
    pipelineMaker.reset();
}

// Only queues the work; the result enters the table on the next collect, for example through
// finishPipelines.
void Device::preparePipeline(const Program* program, const PipelineDesc& desc) {
    impl_->preparePipeline(pipelineKey(program, desc));
}

void Device::finishPipelines() { impl_->collectPreparedPipelines(); }

} // namespace vantorel::gpu
