#pragma once

#include "gpu/program_layout.h"
#include "shaders/development/shader_cache.h"
#include "shaders/program_compiler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace vantorel {

class BudgetedStageCompiler;

// One stage compiled, or not.
struct StageCompile {
    std::optional<std::vector<std::uint32_t>> words; // none: it failed, and `diagnostics` says why
    std::string diagnostics;                          // the compiler's messages, one line each
    std::vector<std::string> sources;                 // data names the compile read, the file first
};

// Compiles stages side by side: one thread per core, each with a compile helper of its own
// (BudgetedStageCompiler, started at the thread's first compile), taking queued stages in order.
// A stage found in the cache is not compiled; one compiled goes into it.
class StageCompilePool {
public:
    class Job;

    // `cache` may be none.
    StageCompilePool(const CompileBudget& budget, std::unique_ptr<ShaderCache> cache,
                     std::size_t threads = std::max(1u, std::thread::hardware_concurrency()));
    // Abandons what is queued and stops the helpers at work.
    ~StageCompilePool();
    StageCompilePool(const StageCompilePool&) = delete;
    StageCompilePool& operator=(const StageCompilePool&) = delete;

    // Queues the compile of one stage of Data/<name>. A compile of the same stage queued ahead
    // (prefetch) and not taken yet is taken instead.
    std::shared_ptr<Job> submit(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
                                gpu::ProgramStage stage);
    // Queues a compile ahead of need, for a later submit to take. With `fresh`, one queued ahead
    // earlier and not taken is dropped for it: the file may have changed since (a live edit).
    void prefetch(const std::filesystem::path& dataDirectory, const std::string& name, gpu::ProgramStage stage,
                  bool fresh = false);
    // Abandons the compiles queued ahead and not taken (a file may change before they are).
    void dropPrefetched();

    // Waits for the job's result.
    static StageCompile wait(Job& job);
    // Nobody waits for the job any more: it does not start, or its helper is stopped.
    static void abandon(Job& job);

    // Builds and draws once with the program (stages by stageIndex) in a helper of its own,
    // within DriverCheckBudget; false after a line naming `name` and the reason. A program that
    // passed on this driver once (cache, driver identity) is not checked again.
    bool checkProgram(const std::string& name, const CompiledProgram& program, std::ostream& diagnostics);
    // Names the driver the player draws with; until then nothing is remembered about checks.
    void setDriverIdentity(const std::string& identity);

    ShaderCache* cache() const { return cache_.get(); }

private:
    using PrefetchKey = std::tuple<std::string, std::string, gpu::ProgramStage>;

    void work();
    void run(Job& job, std::unique_ptr<BudgetedStageCompiler>& compiler);
    std::shared_ptr<Job> queue(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
                               gpu::ProgramStage stage);

    CompileBudget budget_;
    std::unique_ptr<ShaderCache> cache_;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::map<PrefetchKey, std::shared_ptr<Job>> prefetched_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;

    std::mutex checkMutex_;
    std::unique_ptr<BudgetedStageCompiler> checker_; // a helper with a device, for checks only
    std::string driverIdentity_;
};

} // namespace vantorel
