// Parallel script runs ("distributed processing"): one routine run at once on every worker of the
// engine's pool, each by a child thread of the calling thread with its own evaluation stack,
// stack block and interpreter number (the worker index), all starting at the same instruction.
// The workers share the caller's loaded programs, its local heap (which locks
// for the run) and the global memory; scripts coordinate through script locks.
//
// A worker runs until its routine returns from its outermost call. Anything else ends it with an
// error text that is shown once all workers have finished: an instruction that would yield,
// wait, switch threads, restart or quit, or that needs the main thread (a box, a dialog, the
// window, the clipboard, a child thread, a nested run); the instruction limit; a script lock left
// held; a fatal script error, which a worker keeps as its text instead of ending the engine.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/engine/result_code.h"

namespace kve {

class CThread;

inline constexpr ResultCode kParallelNoCodeRoom = 0x80000001;
inline constexpr ResultCode kParallelNoStackRoom = 0x80000002;
inline constexpr ResultCode kParallelBadInstructionPointer = 0x80000003;
inline constexpr ResultCode kParallelNoWorkers = 0xFFFFFFFF;
// A worker that runs this many instructions is taken to be in an endless loop.
inline constexpr std::uint32_t kParallelWorkerInstructionLimit = 0x10000000;
// Worker error texts are cut to this many bytes.
inline constexpr std::size_t kParallelWorkerTextSize = 4096;

// Runs the routine at ip on the engine pool's workers and waits for all of them, then shows the
// workers' error texts one after another. On the main thread, inside an instruction of `thread`.
// 0; kParallelBadInstructionPointer; kParallelNoWorkers without a pool; kParallelNoCodeRoom or
// kParallelNoStackRoom when not even the first worker's blocks fit (otherwise as many workers run
// as fit).
ResultCode RunParallelScriptRoutine(CThread& thread, std::uint32_t evaluation_words,
                                    std::uint32_t code_size, std::uint32_t stack_size,
                                    std::uint32_t ip);

// True while the calling thread runs a parallel worker.
bool IsParallelScriptWorker();
// The index of the parallel worker the calling thread runs, or kNotParallelWorker.
inline constexpr std::uint32_t kNotParallelWorker = 0xFFFFFFFF;
std::uint32_t ParallelScriptWorkerIndex();

// What a fatal script error raised in a parallel worker throws instead of ending the engine.
struct ParallelWorkerFault {
  std::string message;
};

}  // namespace kve
