/*
 * Runs stage compiles on worker threads. Each worker starts its own BudgetedStageCompiler when it
 * first has to compile. Callers get a shared Job: submit either queues a new one or hands over a
 * job that prefetch queued earlier for the same folder, name and stage, and wait blocks until a
 * worker calls finish. A worker asks the cache before compiling and stores successful compiles
 * that nobody abandoned. mutex_ guards the queue, the prefetched map and stopping_, while
 * checkMutex_ guards the driver identity and the one checker that runs whole-program checks.
 */
#include "shaders/development/stage_compile_pool.h"

#include "shaders/development/budgeted_stage_compiler.h"
#include "shaders/development/program_check.h"
#include "shaders/development/sha256.h"

#include <sstream>

namespace vantorel {

class StageCompilePool::Job {
public:
    std::optional<std::filesystem::path> dataDirectory;
    std::string name;
    gpu::ProgramStage stage = gpu::ProgramStage::Vertex;
    // Set without the lock from any thread. A worker skips a job already abandoned, and it hands a
    // running compile the flag's address.
    std::atomic<bool> abandoned{false};

    // The result is set under the lock and then every waiter is woken. wait returns a copy, so
    // more than one caller may wait on the same job.
    void finish(StageCompile result) {
        {
            const std::lock_guard lock(mutex_);
            result_ = std::move(result);
        }
        done_.notify_all();
    }
    StageCompile wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return result_.has_value(); });
        return *result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<StageCompile> result_;
};

StageCompilePool::StageCompilePool(const CompileBudget& budget, std::unique_ptr<ShaderCache> cache,
                                   std::size_t threads)
    : budget_(budget), cache_(std::move(cache)) {
    // At least one thread runs, even for a count of 0.
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

// Queued and prefetched jobs are abandoned and the workers told to stop. A worker mid-compile
// returns once that job is finished. Workers check stopping_ before taking a job, so jobs still
// queued after the join are finished here with an empty result to release their waiters.
StageCompilePool::~StageCompilePool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const std::shared_ptr<Job>& job : jobs_) {
            job->abandoned = true;
        }
        for (const auto& [key, job] : prefetched_) {
            job->abandoned = true;
        }
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    for (const std::shared_ptr<Job>& job : jobs_) {
        job->finish({});
    }
}

// Callers hold mutex_.
std::shared_ptr<StageCompilePool::Job> StageCompilePool::queue(const std::optional<std::filesystem::path>& dataDirectory,
                                                               const std::string& name, gpu::ProgramStage stage) {
    auto job = std::make_shared<Job>();
    job->dataDirectory = dataDirectory;
    job->name = name;
    job->stage = stage;
    jobs_.push_back(job);
    queued_.notify_one();
    return job;
}

std::shared_ptr<StageCompilePool::Job> StageCompilePool::submit(const std::optional<std::filesystem::path>& dataDirectory,
                                                                const std::string& name, gpu::ProgramStage stage) {
    const std::lock_guard lock(mutex_);
    if (dataDirectory) {
        // Only requests with a folder can match a prefetch. A matched job leaves the map, so each
        // prefetch is handed out at most once.
        if (const auto found = prefetched_.find({dataDirectory->string(), name, stage}); found != prefetched_.end()) {
            std::shared_ptr<Job> job = std::move(found->second);
            prefetched_.erase(found);
            return job;
        }
    }
    return queue(dataDirectory, name, stage);
}

void StageCompilePool::prefetch(const std::filesystem::path& dataDirectory, const std::string& name,
                                gpu::ProgramStage stage, bool fresh) {
    const std::lock_guard lock(mutex_);
    const PrefetchKey key{dataDirectory.string(), name, stage};
    const auto found = prefetched_.find(key);
    // An existing prefetch is kept unless fresh is set. In that case the old job is abandoned and
    // replaced by a new one queued at the back.
    if (found == prefetched_.end()) {
        prefetched_.emplace(key, queue(dataDirectory, name, stage));
    } else if (fresh) {
        found->second->abandoned = true;
        found->second = queue(dataDirectory, name, stage);
    }
}

void StageCompilePool::dropPrefetched() {
    const std::lock_guard lock(mutex_);
    for (const auto& [key, job] : prefetched_) {
        job->abandoned = true;
    }
    prefetched_.clear();
}

StageCompile StageCompilePool::wait(Job& job) { return job.wait(); }

void StageCompilePool::abandon(Job& job) { job.abandoned = true; }

void StageCompilePool::work() {
    std::unique_ptr<BudgetedStageCompiler> compiler; // this thread's helper, started when first needed
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // An abandoned job is finished with an empty result and not compiled, so any waiter still
        // wakes.
        if (job->abandoned) {
            job->finish({});
            continue;
        }
        run(*job, compiler);
    }
}

void StageCompilePool::run(Job& job, std::unique_ptr<BudgetedStageCompiler>& compiler) {
    StageCompile result;
    // Only jobs with a folder are looked up in the cache. A hit reports, by name, the files the
    // stored compile read, and carries no diagnostics.
    if (cache_ && job.dataDirectory) {
        if (std::optional<CachedStage> hit = cache_->find(*job.dataDirectory, job.name, job.stage)) {
            result.words = std::move(hit->words);
            for (const SourceDigest& source : hit->sources) {
                result.sources.push_back(source.name);
            }
            job.finish(std::move(result));
            return;
        }
    }
    if (!compiler) {
        compiler = std::make_unique<BudgetedStageCompiler>(budget_);
    }
    std::ostringstream diagnostics;
    std::vector<SourceDigest> digests;
    result.words =
        compiler->compile(job.dataDirectory, job.name, job.stage, diagnostics, &result.sources, &digests, &job.abandoned);
    result.diagnostics = std::move(diagnostics).str();
    // Only successful compiles that nobody abandoned are stored, with the digests of the bytes
    // they read.
    if (result.words && cache_ && !job.abandoned) {
        cache_->store(job.name, job.stage, {*result.words, std::move(digests)});
    }
    job.finish(std::move(result));
}

void StageCompilePool::setDriverIdentity(const std::string& identity) {
    const std::lock_guard lock(checkMutex_);
    driverIdentity_ = identity;
}

// Checks run one at a time under checkMutex_. With a cache and a known driver identity, the mark
// is a SHA-256 over a fixed tag, the identity and each stage's bytes in stage order. A mark
// already stored skips the check, and a passed check stores it; without a cache or identity, every
// call checks again.
bool StageCompilePool::checkProgram(const std::string& name, const CompiledProgram& program,
                                    std::ostream& diagnostics) {
    const std::lock_guard lock(checkMutex_);
    std::string mark;
    if (cache_ && !driverIdentity_.empty()) {
        Sha256 hash;
        hash.field("vantorel driver check").field(driverIdentity_);
        for (const std::vector<std::uint32_t>& words : program.stages) {
            hash.field({reinterpret_cast<const char*>(words.data()), words.size() * sizeof(std::uint32_t)});
        }
        mark = hexOf(hash.digest());
        if (cache_->hasMark(mark)) {
            return true;
        }
    }
    // The checker starts on first use and runs under DriverCheckBudget, not the compile budget.
    if (!checker_) {
        checker_ = std::make_unique<BudgetedStageCompiler>(DriverCheckBudget);
    }
    ProgramCheckRequest request;
    request.stages = program.stages;
    if (!checker_->checkProgram(name, request, diagnostics)) {
        return false;
    }
    if (!mark.empty()) {
        cache_->mark(mark);
    }
    return true;
}

} // namespace vantorel
