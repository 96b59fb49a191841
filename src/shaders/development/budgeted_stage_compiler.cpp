/*
 * Runs HLSL stage compiles and pipeline checks in a helper process limited in processor time and
 * memory, and holds that helper's serving loop. On the calling side, compile and checkProgram
 * encode a request and pass it to ask with the budget. They decode the answer and turn each kind
 * of failure into one diagnostics line. helper() starts the process when there is none; both
 * callers drop it when there is no answer or it runs out of memory, so the next call starts
 * another. serveStageCompiles reads requests until the channel closes and writes one answer for
 * each.
 */
#include "shaders/development/budgeted_stage_compiler.h"

#include "assets/data_paths.h"
#include "error.h"
#include "platform/helper_process.h"
#include "printable_text.h"
#include "shaders/development/include_resolver.h"
#include "shaders/development/program_check.h"

#include <new>
#include <ostream>
#include <sstream>
#include <system_error>

namespace vantorel {
namespace {

// A helper may wait, working or not, this many times its processor time budget.
constexpr double WaitPerProcessorSecond = 10;

// Whole megabytes, rounded down: 1572864 bytes gives "1 MB".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MB";
}

// Default stream formatting: 2.5 gives "2.5 s" and 30 gives "30 s".
std::string secondsText(double seconds) {
    std::ostringstream text;
    text << seconds << " s";
    return text.str();
}

} // namespace

BudgetedStageCompiler::BudgetedStageCompiler(const CompileBudget& budget) : budget_(budget) {}

BudgetedStageCompiler::~BudgetedStageCompiler() = default;

platform::HelperProcess* BudgetedStageCompiler::helper(const std::string& sourceName, std::ostream& diagnostics) {
    // A helper that ended while waiting for work (stopped from outside) is replaced without a word.
    if (helper_ && !helper_->running()) {
        helper_.reset();
    }
    // Only Error is caught. helper_ stays empty after a failed start, so the next call tries
    // again.
    try {
        if (!helper_) {
            helper_ = std::make_unique<platform::HelperProcess>();
        }
    } catch (const Error&) {
        diagnostics << sourceName << ": error: the HLSL compiler could not be started" << std::endl;
        return nullptr;
    }
    return helper_.get();
}

std::optional<std::vector<std::uint32_t>>
BudgetedStageCompiler::compile(const std::optional<std::filesystem::path>& dataDirectory,
                               const std::string& name, gpu::ProgramStage stage, std::ostream& diagnostics,
                               std::vector<std::string>* sources, std::vector<SourceDigest>* digests,
                               const std::atomic<bool>* abandoned) {
    // The entry point name appears only in failure messages.
    const char* entry = gpu::StageEntryPoints[gpu::stageIndex(stage)];
    const std::string sourceName = SourcePrefix + printable(name);
    if (!helper(sourceName, diagnostics)) {
        return std::nullopt;
    }
    // dataDirectory stays empty when the caller gives no folder.
    StageCompileRequest request{std::nullopt, name, static_cast<std::uint32_t>(gpu::stageIndex(stage))};
    if (dataDirectory) {
        // The helper's working folder is this process's when it started; an absolute name does
        // not depend on it.
        std::error_code error;
        // If the path cannot be made absolute, it is sent as given.
        const std::filesystem::path absolute = std::filesystem::absolute(*dataDirectory, error);
        request.dataDirectory = (error ? *dataDirectory : absolute).string();
    }
    std::vector<std::uint8_t> message;
    // The limits are processor seconds, resident bytes and a wait of ten times the processor
    // budget (2 s gives 20 s), plus the abandon flag.
    const platform::HelperOutcome outcome =
        helper_->ask(encodeRequest(request), message,
                     {budget_.processorSeconds, budget_.residentBytes,
                      budget_.processorSeconds * WaitPerProcessorSecond, abandoned});
    // An answer that does not decode is handled like no answer at all.
    std::optional<StageCompileAnswer> answer =
        outcome == platform::HelperOutcome::Answered ? decodeAnswer(message) : std::nullopt;
    const std::string failure = sourceName + ": error: entry point " + entry + " ";
    // Sources and digests come only from a decoded answer, whatever its outcome.
    if (answer) {
        diagnostics << answer->diagnostics;
        for (const std::string& source : answer->sources) {
            noteSource(sources, source);
        }
        if (digests) {
            *digests = answer->digests;
        }
    } else if (dataDirectory && isSafeDataName(*dataDirectory, name)) {
        // Without an answer, only the file itself is noted, in normalised form (a/./b.hlsl becomes
        // a/b.hlsl), and only when isSafeDataName accepts it.
        noteSource(sources, std::filesystem::path(name).lexically_normal().generic_string());
    }
    // At most one line is chosen, in this order: time, memory (the helper was killed or caught
    // bad_alloc itself), helper ended, and no usable answer. A compile that answered as failed
    // adds only the helper's own diagnostics.
    if (outcome == platform::HelperOutcome::OutOfTime) {
        diagnostics << failure << "exceeded the compile time budget ("
                    << secondsText(budget_.processorSeconds) << ")" << std::endl;
    } else if (outcome == platform::HelperOutcome::OutOfMemory ||
               (answer && answer->outcome == StageCompileOutcome::OutOfMemory)) {
        diagnostics << failure << "exceeded the compile memory budget (" << megabytes(budget_.residentBytes)
                    << ")" << std::endl;
    } else if (outcome == platform::HelperOutcome::Ended) {
        diagnostics << failure << "stopped the HLSL compiler (" << helper_->endText() << ")" << std::endl;
    } else if (!answer) {
        diagnostics << sourceName << ": error: the HLSL compiler gave no result" << std::endl;
    }
    if (answer && answer->outcome == StageCompileOutcome::Compiled) {
        return std::move(answer->words);
    }
    // A helper that was stopped, or that ran out of memory, is not asked again.
    if (!answer || answer->outcome == StageCompileOutcome::OutOfMemory) {
        // This also covers time-outs and undecodable answers. A helper whose compile merely failed
        // is kept for the next request.
        helper_.reset();
    }
    return std::nullopt;
}

bool BudgetedStageCompiler::checkProgram(const std::string& name, const ProgramCheckRequest& request,
                                         std::ostream& diagnostics) {
    const std::string sourceName = SourcePrefix + printable(name);
    // The same helper process serves both compiles and checks.
    platform::HelperProcess* checker = helper(sourceName, diagnostics);
    if (!checker) {
        return false;
    }
    std::vector<std::uint8_t> message;
    // No abandon flag is passed, so a check ends only on its answer or a budget.
    const platform::HelperOutcome outcome = checker->ask(
        encodeRequest(request), message,
        {budget_.processorSeconds, budget_.residentBytes, budget_.processorSeconds * WaitPerProcessorSecond});
    const std::optional<StageCompileAnswer> answer =
        outcome == platform::HelperOutcome::Answered ? decodeAnswer(message) : std::nullopt;
    const std::string failure = sourceName + ": error: the graphics driver ";
    if (outcome == platform::HelperOutcome::OutOfTime) {
        diagnostics << failure << "did not make the program's pipeline within the time budget ("
                    << secondsText(budget_.processorSeconds) << ")" << std::endl;
    } else if (outcome == platform::HelperOutcome::OutOfMemory ||
               (answer && answer->outcome == StageCompileOutcome::OutOfMemory)) {
        diagnostics << failure << "did not make the program's pipeline within the memory budget ("
                    << megabytes(budget_.residentBytes) << ")" << std::endl;
    } else if (outcome == platform::HelperOutcome::Ended) {
        diagnostics << failure << "stopped while making the program's pipeline (" << checker->endText() << ")"
                    << std::endl;
    } else if (!answer) {
        diagnostics << failure << "gave no result for the program's pipeline" << std::endl;
    } else if (answer->outcome != StageCompileOutcome::Compiled) {
        diagnostics << failure << "cannot make the program's pipeline: " << answer->diagnostics << std::endl;
    }
    // The same rule as in compile: no usable answer or running out of memory drops the helper.
    if (!answer || answer->outcome == StageCompileOutcome::OutOfMemory) {
        helper_.reset();
    }
    return answer && answer->outcome == StageCompileOutcome::Compiled;
}

namespace {

// Only bad_alloc is turned into an outcome. When compileStage gives no words, the answer keeps its
// default outcome and still carries the diagnostics.
StageCompileAnswer compileRequested(ShaderCompiler& compiler, const StageCompileRequest& request) {
    StageCompileAnswer answer;
    std::ostringstream diagnostics;
    try {
        std::optional<std::filesystem::path> folder;
        if (request.dataDirectory) {
            folder = *request.dataDirectory;
        }
        std::optional<std::vector<std::uint32_t>> words =
            compiler.compileStage(folder, request.name, static_cast<gpu::ProgramStage>(request.stageIndex),
                                  diagnostics, &answer.sources, &answer.digests);
        if (words) {
            answer.outcome = StageCompileOutcome::Compiled;
            answer.words = std::move(*words);
        }
    } catch (const std::bad_alloc&) {
        answer.outcome = StageCompileOutcome::OutOfMemory;
    }
    // The diagnostics are sent even after bad_alloc, with whatever had been written before it.
    answer.diagnostics = std::move(diagnostics).str();
    return answer;
}

StageCompileAnswer checkRequested(ProgramChecker& checker, const ProgramCheckRequest& request) {
    StageCompileAnswer answer;
    try {
        // An empty text from the checker means the check passed.
        answer.diagnostics = checker.check(request);
        answer.outcome = answer.diagnostics.empty() ? StageCompileOutcome::Compiled : StageCompileOutcome::Failed;
    } catch (const std::bad_alloc&) {
        answer.outcome = StageCompileOutcome::OutOfMemory;
    }
    return answer;
}

} // namespace

int serveStageCompiles(int channel) {
    // Set up as a helper before the compiler and checker are made.
    platform::becomeHelper(channel);
    ShaderCompiler compiler;
    ProgramChecker checker; // makes its device at the first check
    std::vector<std::uint8_t> message;
    // A false read (the channel was closed) ends the loop with status 0.
    while (platform::readMessage(channel, message)) {
        const std::optional<HelperRequest> request = decodeRequest(message);
        if (!request) {
            // Status 2 for a request that does not decode or an answer that cannot be written; 0
            // only when the parent closes the channel.
            return 2;
        }
        StageCompileAnswer answer;
        if (const auto* compile = std::get_if<StageCompileRequest>(&*request)) {
            answer = compileRequested(compiler, *compile);
        } else {
            // Any request that is not a compile is taken as a program check.
            answer = checkRequested(checker, std::get<ProgramCheckRequest>(*request));
        }
        if (!platform::writeMessage(channel, encodeAnswer(answer))) {
            return 2;
        }
    }
    return 0;
}

} // namespace vantorel
