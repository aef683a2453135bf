// Hot loops of a thread in decoded form. When a backward branch has been taken often enough to
// one target, the straight run of instructions from the target up to the branch back to it is
// decoded once into an array of steps with their operands ready (distances, widths, constants,
// the instruction counts), and later passes run those steps instead of fetching and decoding every
// instruction again.
//
// A decoded loop is only made of instructions that the dispatch loop runs inline and whose table
// entry holds the registered handler, that never move SP and that can never leave the code or
// stack areas once the checks at entry have passed: every local lies in the stack area when the
// deepest one does, and SP does not change inside. So a decoded pass does exactly what the inline
// forms would have done, ring effects included. The dispatch loop enters one at a taken backward
// branch to its start, and only while the slice has room for a whole pass, so that the slice
// never ends inside one. Any branch leaving the straight run leaves the decoded loop before that
// branch, with the state as the dispatch loop would have it there.
//
// A decoded loop stands for the code bytes it was made from. Every write that can change the
// code area (a translation of a code-area pointer, which gives out memory for reading and writing
// alike, or a program appended) bumps the area's write generation, which the threads sharing the
// area share; after a bump, a loop's bytes are compared with the code before it runs again, so
// that reading string literals out of the code area costs one compare per loop and no rebuild. A
// swapped table entry drops every loop made before it. Each thread keeps a fixed number of loops
// and hotness counters, so no program can make them grow.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kve {

class CThread;

// How often writes may have changed one code area's bytes.
class CodeWriteGeneration {
 public:
  void Bump() { value_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t Load() const { return value_.load(std::memory_order_relaxed); }

 private:
  // 64 bits, so that no number of bumps a program can make brings an old value back.
  std::atomic<std::uint64_t> value_{0};
};

// One decoded instruction (or a fused pair counting as two).
struct DecodedStep {
  std::uint8_t kind = 0;
  std::uint8_t width = 0;  // width code of the local the step reads or writes
  std::uint8_t mode = 0;   // a branch's mode or a shift count
  std::uint8_t last = 0;   // 1 on the branch back to the start
  std::uint16_t a = 0;     // local distances
  std::uint16_t b = 0;
  std::uint16_t d = 0;
  std::uint16_t before = 0;  // instructions of the pass before this step
  std::uint32_t k = 0;       // a constant
  std::uint32_t s = 0;       // a scale or a second constant
  std::uint32_t offset = 0;  // code offset of the step's first instruction
};

inline constexpr std::uint32_t kDecodedLoopSteps = 32;
inline constexpr std::uint32_t kDecodedLoopBytes = 192;

struct DecodedLoop {
  std::uint32_t start = 0;      // code offset of the first instruction; the branch target
  std::uint32_t end = 0;        // code offset right after the branch back
  std::uint32_t fetch_end = 0;  // just past the start of the last instruction
  std::uint32_t pass = 0;       // instructions in one whole pass
  std::uint32_t reach = 0;      // the largest local distance used
  std::uint64_t code_generation = 0;
  std::uint32_t table_generation = 0;
  std::uint32_t step_count = 0;  // 0: the slot holds no loop
  std::array<DecodedStep, kDecodedLoopSteps> steps{};
  std::array<std::uint8_t, kDecodedLoopBytes> bytes{};  // code[start, end) when made
};

// What a run of decoded passes leaves for the dispatch loop: the code offset to go on at, the
// evaluation ring's index and the instructions left in the slice.
struct DecodedLoopExit {
  std::uint32_t ip;
  std::uint32_t ring_index;
  std::uint32_t remaining;
};

// The decoded loops and hotness counters of one thread.
class DecodedLoops {
 public:
  // A taken backward branch of the thread to target, where the code below fast_limit may be run
  // inline: the loop to run there (checked against the code's bytes and the table), or null,
  // counting towards making one.
  const DecodedLoop* AtBackEdge(const CThread& thread, std::uint32_t target,
                                std::uint32_t fast_limit);
  // Whether a decoded loop starting at start is kept (it may still be found out of date).
  bool HasLoopAt(std::uint32_t start) const;
  // Whether the last target found to have no decoded form is this one, with the code unchanged
  // since: then AtBackEdge would give null, and the dispatch loop need not ask.
  bool KnownUndecodable(std::uint32_t target, std::uint64_t code_generation) const {
    return target == undecodable_target_ && code_generation == undecodable_generation_;
  }

 private:
  static constexpr std::uint32_t kLoopSlots = 8;
  static constexpr std::uint32_t kCounterSlots = 64;
  struct Counter {
    std::uint32_t target = 0;
    std::uint32_t count = 0;  // kNotDecodable once a loop at target could not be made
  };
  static constexpr std::uint32_t kNotDecodable = 0xFFFFFFFF;
  static std::uint32_t SlotOf(std::uint32_t start) { return (start ^ (start >> 5)) % kLoopSlots; }

  std::array<DecodedLoop, kLoopSlots> loops_{};
  std::array<Counter, kCounterSlots> counters_{};
  std::uint32_t undecodable_target_ = 0xFFFFFFFF;
  std::uint64_t undecodable_generation_ = 0;
};

// Runs decoded passes of loop from its start while the slice has room for a whole pass. frame_sp
// is SP as the dispatch loop keeps it (see FrameSp there); at entry the dispatch loop has counted
// the branch to the start. With no room, or a local outside the stack area, it gives back the
// start and changes nothing. Defined for the two evaluation rings.
template <typename Ring>
DecodedLoopExit RunDecodedLoop(const DecodedLoop& loop, Ring ring, std::uint8_t* stack_base,
                               std::int64_t frame_sp, std::uint32_t remaining);

namespace decoded_loops_detail {
// Taken backward branches to one target before its loop is decoded; tests lower it so that small
// programs reach it. 0 turns decoding off.
void SetHotnessThreshold(std::uint32_t branches);
std::uint32_t HotnessThreshold();
}  // namespace decoded_loops_detail

}  // namespace kve
