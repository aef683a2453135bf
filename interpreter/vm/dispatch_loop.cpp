// The fetch-and-dispatch loop. It keeps the thread's hot state in locals (the position in the
// code, the fetch limit, the evaluation ring and its index, SP and the stack area's bounds) and
// dispatches threaded: every instruction ends in its own indirect jump to the next one's label.
//
// The hottest instructions run inline here; every other opcode, and any inline one whose table
// entry no longer holds the handler its family registered (a test's stand-in, a swapped entry),
// goes through BasicInstructionTable. An inline form is the fast path of its handler: it decodes
// its operands unchecked, since the fetch has made sure that a whole instruction of up to
// kInlineWindow bytes lies inside the code area, and it only commits once everything it needs is
// in order. Anything unusual (an operand that could leave the code area, a local outside the
// stack area, a jump or call that the handler would refuse, a long LEB128 encoding) leaves the
// state as it was at the fetch and hands the instruction to its handler, which then behaves
// exactly as it always does, fatal messages included.
//
// A taken backward branch counts towards decoding the loop it closes; once decoded, its passes
// run from the decoded steps (decoded_loops.h), which repeat the inline forms: a change to an
// inline form is a change to its decoded step too.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "foundation/numeric/little_endian.h"
#include "interpreter/vm/decoded_loops.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/inline_operands.h"
#include "interpreter/vm/instruction_operands.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/operator_evaluation.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/quit_signal.h"

namespace kve {
namespace {

// Bytes that can be read at IP without a check when the fast path is taken; every inline form is
// at most this long (a LEB128 operand counts with its five-byte maximum).
constexpr std::uint32_t kInlineWindow = 16;
// The bytes after the $19 of a counted loop's usual end: the descriptor of a 32-bit local, then a
// $15 that jumps back by a relative displacement while the value is above 0. With the local's
// distance added they are compared at once.
constexpr std::uint32_t kCountedLoopEnd = 0x0A158000u;
constexpr std::uint32_t kFusedLength = kInlineWindow - 7;
// Local-list instructions ($E2, $E3) run inline with up to this many descriptors.
constexpr std::uint32_t kInlineLocalList = (kInlineWindow - 2) / 2;
// Inline forms run below this code offset, so that an offset moved by a 16-bit displacement
// cannot wrap around and relative branches can move the code position directly.
constexpr std::uint32_t kInlineCodeEnd = 0x80000000u;

using LabelTable = std::array<const void*, 256>;

using LabelList = std::initializer_list<std::pair<std::uint8_t, const void*>>;

LabelTable WithLabels(LabelTable labels, LabelList inline_forms) {
  for (const auto& [opcode, label] : inline_forms) labels[opcode] = label;
  return labels;
}

LabelTable MakeLabelTable(const void* through_table, LabelList inline_forms) {
  LabelTable labels;
  labels.fill(through_table);
  return WithLabels(labels, inline_forms);
}

// The opcodes that fused sequences run without dispatching them.
constexpr std::uint8_t kFusedOpcodes[] = {0x0F, 0x15, 0x19, 0x37, 0xF1};

// The labels to dispatch through: those of the inline forms, except that an opcode whose entry
// has been swapped goes through the table. The fusing forms are taken while the fused opcodes
// all keep their handlers, the plain ones otherwise, so the inline forms never test for it.
void SelectLabels(const LabelTable& fusing, const LabelTable& plain, const void* through_table,
                  const void* (&labels)[256]) {
  if (instruction_table_detail::TableIsAsRegistered()) {
    std::memcpy(labels, fusing.data(), sizeof labels);
    return;
  }
  const LabelTable* inline_forms = &fusing;
  for (const std::uint8_t op : kFusedOpcodes) {
    if (!instruction_table_detail::IsRegisteredHandler(op)) inline_forms = &plain;
  }
  for (std::uint32_t op = 0; op < 256; ++op) {
    labels[op] = instruction_table_detail::IsRegisteredHandler(static_cast<std::uint8_t>(op))
                     ? (*inline_forms)[op]
                     : through_table;
  }
}

// The stack area as the fast paths see it, fixed while the thread runs. (The stack limit is not:
// a handler that reserves blocks for child threads lowers it, so it is read where it is needed.)
struct StackFrame {
  std::uint8_t* base = nullptr;
  std::uint64_t area_end = 0;      // offsets below it lie in the memory at base
  std::uint32_t region_start = 0;  // a return at or below it ends the thread
  std::uint64_t region_end = 0;    // a return may take its offset from below it
};

// SP as the loop keeps it: the offset in the low 32 bits, and a negative value while SP leaves no
// room for a word below the stack area's end. So a local of up to four bytes at a distance of at
// most this value lies in the stack area, at base + (value - distance); any other goes to the
// handler.
[[gnu::always_inline]] inline std::int64_t FrameSp(const StackFrame& frame, std::uint32_t sp) {
  const std::int64_t value = sp;
  return std::uint64_t{sp} + 4 <= frame.area_end ? value : value - (std::int64_t{1} << 32);
}
[[gnu::always_inline]] inline bool Reaches(std::int64_t frame_sp, std::uint32_t distance) {
  return std::int64_t{distance} <= frame_sp;
}
// The number of locals of a local-list instruction at pc ($E2, $E3: a count byte n, then n + 1
// descriptors) once every one of them has been checked, or 0 when the handler has to take it.
[[gnu::always_inline]] inline std::uint32_t LocalListCount(std::int64_t frame_sp,
                                                           const std::uint8_t* pc) {
  const std::uint32_t count = pc[1] + 1u;
  if (count > kInlineLocalList) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!Reaches(frame_sp, DescriptorDistance(ReadU16Le(pc + 2 + 2 * i)))) return 0;
  }
  return count;
}

// What a run of handlers ends with: the last handler's result and the instructions left in the
// slice.
struct HandlerRun {
  std::uint32_t result;
  std::uint32_t remaining;
};

// Runs instructions from the thread's IP through their handlers, fetching as the plain loop does,
// while they have no inline form (or lie too close to the code area's end for one) and no entry
// is swapped: so a stretch of handler calls stores and reloads the loop's registers only once.
// Ends with a result other than kHandlerNext, with the slice used up, or where the loop goes on.
// A quit signal uses the slice up: handlers can be slow (a save, a file read), and the main loop,
// which ends the engine on the signal, must not wait for a whole slice of them.
[[gnu::noinline]] HandlerRun RunHandlers(CThread& t, const InstructionTable& table,
                                         const void* const* labels, const void* through_table,
                                         std::uint32_t fast_limit, std::uint32_t generation,
                                         std::uint32_t remaining) {
  const std::atomic<std::uint32_t>& table_generation = instruction_table_detail::TableGeneration();
  const std::atomic<bool>& quit_signalled = platform::QuitSignalFlag();
  for (;;) {
    const std::uint8_t op = t.FetchOpcode();
    const InstructionHandler handler = table[op];
    if (handler == nullptr) {
      ReportFatalScriptErrorF(t, "未定義の基本命令 $%02X を検出しました", op);
    }
    const std::uint32_t result = handler(t);
    if (result != kHandlerNext || --remaining == 0) return {result, remaining};
    if (quit_signalled.load(std::memory_order_relaxed)) [[unlikely]]
      return {result, 0};
    const std::uint32_t ip = t.GetInstructionPointer();
    if ((ip < fast_limit && labels[t.GetCodeBase()[ip]] != through_table) ||
        table_generation.load(std::memory_order_relaxed) != generation) {
      return {kHandlerNext, remaining};
    }
  }
}

}  // namespace

// The pieces of the loop below, which keep its state in its locals.

// The label of the inline form of an opcode; the label tables map the opcode to it.
#define KVE_INLINE(opcode, label) \
  label:

// Hands the instruction to its handler with the state as it was at the fetch.
#define KVE_THROUGH_TABLE() goto through_table

// The registers go back into the thread before anything else can see it.
#define KVE_STORE_REGISTERS(instruction_start, instruction_pointer) \
  do {                                                              \
    t.instruction_start_ = (instruction_start);                     \
    t.instruction_pointer_ = (instruction_pointer);                 \
    t.evaluation_index_ = ring.index();                             \
    t.stack_pointer_ = KVE_SP();                                    \
  } while (false)

// Jumps to the inline form or the handler of the instruction at pc, or to the checks near the
// code area's end.
#define KVE_FETCH()                         \
  do {                                      \
    if (pc >= fast_end) goto near_code_end; \
    goto* labels[*pc];                      \
  } while (false)

// The same for the code offset ip.
#define KVE_FETCH_AT_IP()                        \
  do {                                           \
    if (ip >= fast_limit) goto near_code_end_ip; \
    pc = code + ip;                              \
    goto* labels[*pc];                           \
  } while (false)

// Moves past the finished instruction and counts it against the slice.
#define KVE_COUNT(length)     \
  do {                        \
    pc += (length);           \
    if (--remaining == 0) {   \
      last_length = (length); \
      goto slice_done;        \
    }                         \
  } while (false)

// Goes on with the next instruction.
#define KVE_NEXT(length) \
  do {                   \
    KVE_COUNT(length);   \
    KVE_FETCH();         \
  } while (false)

// A taken jump: IP and the instruction start both become the target, as SetInstructionPointer
// makes them.
#define KVE_JUMP(target)                        \
  do {                                          \
    ip = (target);                              \
    if (--remaining == 0) goto jump_slice_done; \
    KVE_FETCH_AT_IP();                          \
  } while (false)

// A taken jump whose target pc lies below branch_limit: it counts against the slice and goes on
// there.
#define KVE_TAKEN_TO_PC()   \
  do {                      \
    if (--remaining == 0) { \
      last_length = 0;      \
      goto slice_done;      \
    }                       \
    goto* labels[*pc];      \
  } while (false)

// A jump that the handler checks against the code area: below branch_limit the target is both
// valid and far enough from the area's end for the fast path. When the handler has to take the
// instruction, `restore` first puts the ring back as it was at the fetch.
#define KVE_CHECKED_JUMP(target, restore) \
  do {                                    \
    const std::uint32_t to = (target);    \
    if (to < branch_limit) {              \
      pc = code + to;                     \
      KVE_TAKEN_TO_PC();                  \
    }                                     \
    if (to >= jump_end) {                 \
      restore;                            \
      KVE_THROUGH_TABLE();                \
    }                                     \
    KVE_JUMP(to);                         \
  } while (false)

// KVE_CHECKED_JUMP to a target relative to the instruction: on the fast path the new position is
// the old one moved by the displacement, which keeps the offset arithmetic off the chain from one
// fetch to the next.
#define KVE_CHECKED_BRANCH(displacement, restore)                               \
  do {                                                                          \
    const std::uint32_t moved_by = (displacement);                              \
    const std::uint8_t* const moved = pc + static_cast<std::int32_t>(moved_by); \
    if (static_cast<std::uint64_t>(moved - code) < branch_limit) [[likely]] {   \
      pc = moved;                                                               \
      if (static_cast<std::int32_t>(moved_by) <= 0) goto back_edge;             \
      KVE_TAKEN_TO_PC();                                                        \
    }                                                                           \
    KVE_CHECKED_JUMP(KVE_HERE() + moved_by, restore);                           \
  } while (false)

// The code offset of the instruction being run.
#define KVE_HERE() static_cast<std::uint32_t>(pc - code)

// SP as an offset, and its update.
#define KVE_SP() static_cast<std::uint32_t>(frame_sp)
#define KVE_SET_SP(value) frame_sp = FrameSp(frame, (value))
// The local at the distance below SP, once Reaches has passed.
#define KVE_LOCAL(distance) (frame.base + (frame_sp - (distance)))

#define KVE_BINARY(expression)          \
  do {                                  \
    const std::uint32_t b = ring.Pop(); \
    const std::uint32_t a = ring.Pop(); \
    ring.Push(expression);              \
    KVE_NEXT(1);                        \
  } while (false)

// The forms with one LEB128 immediate after the opcode and an operator on the top value.
#define KVE_IMMEDIATE(offset, expression)                        \
  do {                                                           \
    std::uint32_t k = 0;                                         \
    const std::uint32_t length = DecodeVarInt(pc + (offset), k); \
    if (length == 0) [[unlikely]]                                \
      KVE_THROUGH_TABLE();                                       \
    const std::uint32_t a = ring.Pop();                          \
    ring.Push(expression);                                       \
    KVE_NEXT((offset) + length);                                 \
  } while (false)

// A call takes its fast path when the handler would find the target and the room for the return
// offset in order: it records itself for error reports, stores the return offset at SP and jumps.
#define KVE_CALL_FITS(target)                                                \
  ((target) != 0 && (target) < jump_end && KVE_SP() >= frame.region_start && \
   std::uint64_t{KVE_SP()} + 4 <= std::min<std::uint64_t>(frame.region_end, t.GetStackLimit()))
#define KVE_CALL(target, length)                        \
  do {                                                  \
    const std::uint32_t here = KVE_HERE();              \
    t.call_trace_.push_back(here);                      \
    WriteU32Le(frame.base + KVE_SP(), here + (length)); \
    KVE_SET_SP(KVE_SP() + 4);                           \
    KVE_JUMP(target);                                   \
  } while (false)

// Fused sequences. A compiled loop or if tests a local with a conditional jump right after
// pushing it ($19, then $15 with a relative target or $37), and often pushes a 32-bit local just
// stored ($0F, $F1, then $19 of the same local). Such a sequence runs without going back to the
// dispatch in between: every instruction still counts against the slice and leaves the ring as it
// would, and nothing is fused while the entry of one of them is swapped.

// pc is at a push_local within the window and value is what it pushes. A push right before a
// pop leaves its word in the ring and the index where it was (Ring::Transit).
#define KVE_PUSHED_LOCAL(value)                                            \
  do {                                                                     \
    const std::uint32_t pushed = (value);                                  \
    if (remaining > 1 && pc[3] == 0x15 && (pc[4] & 8) != 0) {              \
      --remaining;                                                         \
      pc += 3;                                                             \
      const auto tested = static_cast<std::int32_t>(ring.Transit(pushed)); \
      if (!ConditionHolds(pc[1], tested)) KVE_NEXT(4);                     \
      KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring.Push(pushed));           \
    }                                                                      \
    if (remaining > 1 && pc[3] == 0x37) {                                  \
      std::uint32_t b = 0;                                                 \
      const std::uint32_t b_length = DecodeVarInt(pc + 7, b);              \
      if (b_length != 0) {                                                 \
        --remaining;                                                       \
        pc += 3;                                                           \
        if (!CompareBranchTaken(pc[1], ring.Transit(pushed), b)) {         \
          KVE_NEXT(4 + b_length);                                          \
        }                                                                  \
        KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring.Push(pushed));         \
      }                                                                    \
    }                                                                      \
    ring.Push(pushed);                                                     \
    KVE_NEXT(3);                                                           \
  } while (false)

// The push of the stored value and the $15 after it, at next, run as one step: holds is the
// jump's condition on `tested`, the value as the jump pops it.
#define KVE_FUSED_TEST(next, value, holds)                                               \
  do {                                                                                   \
    remaining -= 2;                                                                      \
    pc = (next) + 3;                                                                     \
    const auto tested = static_cast<std::int32_t>(ring.Transit(value));                  \
    if (!(holds)) {                                                                      \
      pc += 4;                                                                           \
      --remaining;                                                                       \
      KVE_FETCH();                                                                       \
    }                                                                                    \
    const std::uint8_t* const back = pc + static_cast<std::int32_t>(SignedHalf(pc + 2)); \
    if (static_cast<std::uint64_t>(back - code) < branch_limit) [[likely]] {             \
      const bool backward = back <= pc;                                                  \
      pc = back;                                                                         \
      if (backward) goto back_edge;                                                      \
      --remaining;                                                                       \
      goto* labels[*pc];                                                                 \
    }                                                                                    \
    KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring.Push(value));                            \
  } while (false)

// A 32-bit local at the distance (a descriptor distance) has just been given value by an
// instruction of the length: a push_local of it right after is fused. The common end of a counted
// loop, such a push and a $15 with a relative target, is recognised by a compare of their bytes
// and runs as one step when the slice has room for all three instructions (a jump not taken, or
// one that leaves the fast range, goes the general fused way). After an instruction
// of at most kFusedLength bytes, the push and the jump's first three bytes lie in the window the
// fetch has checked.
#define KVE_STORED_LOCAL(distance, value, length)                                                 \
  do {                                                                                            \
    const std::uint8_t* const next = pc + (length);                                               \
    if (remaining > 3 && ((length) <= kFusedLength || next < fast_end)) [[likely]] {              \
      if (next[0] == 0x19 && ReadU32Le(next + 1) == (kCountedLoopEnd | (distance))) [[likely]] {  \
        const auto tested = static_cast<std::int32_t>(ring.Transit(value));                       \
        const std::uint8_t* const back =                                                          \
            next + 3 + static_cast<std::int32_t>(SignedHalf(next + 5));                           \
        if (tested > 0 && static_cast<std::uint64_t>(back - code) < branch_limit) [[likely]] {    \
          remaining -= 2;                                                                         \
          const bool backward = back <= next + 3;                                                 \
          pc = back;                                                                              \
          if (backward) goto back_edge;                                                           \
          --remaining;                                                                            \
          goto* labels[*pc];                                                                      \
        }                                                                                         \
      }                                                                                           \
      if (ReadU32Le(next) == (0x15000019u | (0x8000u | (distance)) << 8) && (next[4] & 8) != 0) { \
        KVE_FUSED_TEST(next, value, ConditionHolds(next[4], tested));                             \
      }                                                                                           \
    }                                                                                             \
    KVE_COUNT(length);                                                                            \
    if (pc >= fast_end) goto near_code_end;                                                       \
    if ((ReadU32Le(pc) & 0xFFFFFF) == (0x19u | (0x8000u | (distance)) << 8)) {                    \
      KVE_PUSHED_LOCAL(value);                                                                    \
    }                                                                                             \
    goto* labels[*pc];                                                                            \
  } while (false)

template <typename Ring>
class DispatchLoop {
 public:
  static std::uint32_t Run(CThread& thread, std::uint32_t limit);

 private:
  static StackFrame LoadFrame(const CThread& t) {
    StackFrame frame;
    frame.base = t.stack_base_;
    frame.area_end = t.stack_area_end_;
    frame.region_start = t.stack_region_start_;
    frame.region_end = std::min<std::uint64_t>(
        std::uint64_t{t.stack_region_start_} + t.stack_area_size_, t.stack_area_end_);
    return frame;
  }
};

template <typename Ring>
std::uint32_t DispatchLoop<Ring>::Run(CThread& t, std::uint32_t limit) {
  // clang-format off
  static const LabelTable kFusingLabels = MakeLabelTable(&&through_table, {
      {0x00, &&push_i8}, {0x01, &&push_i16}, {0x02, &&push_i32},
      {0x04, &&push_stack_pointer}, {0x06, &&push_code_offset}, {0x0E, &&store_local_typed},
      {0x0F, &&store_local}, {0x10, &&push_sp}, {0x11, &&set_sp},
      {0x12, &&add_sp}, {0x13, &&jump}, {0x14, &&jump_stack},
      {0x15, &&branch_if}, {0x16, &&call_stack}, {0x17, &&ret},
      {0x19, &&push_local}, {0x1A, &&push_local_add}, {0x1B, &&push_local_mul_add},
      {0x1C, &&push_local_shift}, {0x1D, &&push_local_mul}, {0x1E, &&push_div_by_local},
      {0x20, &&add}, {0x21, &&sub}, {0x22, &&mul},
      {0x23, &&div}, {0x24, &&mod}, {0x25, &&bit_and},
      {0x26, &&bit_or}, {0x27, &&bit_xor}, {0x28, &&bit_not},
      {0x29, &&shl}, {0x2A, &&shr}, {0x2B, &&sar},
      {0x2C, &&add_imm}, {0x2D, &&mul_imm}, {0x2E, &&mul_add_imm},
      {0x2F, &&div_imm}, {0x30, &&eq}, {0x31, &&ne},
      {0x32, &&le}, {0x33, &&ge}, {0x34, &&lt},
      {0x35, &&gt}, {0x36, &&compare_imm}, {0x37, &&branch_compare_imm},
      {0x38, &&logical_and}, {0x39, &&logical_or}, {0x3A, &&logical_not},
      {0x3B, &&branch_compare}, {0x3C, &&shift_imm}, {0x40, &&select},
      {0xE2, &&store_locals}, {0xE3, &&push_locals}, {0xE8, &&select_to_local},
      {0xEE, &&call}, {0xF1, &&store_local_sum_local}, {0xF4, &&store_local_scaled_local},
      {0xF5, &&store_local_scaled_sum}, {0xF8, &&push_local_scaled_imm}, {0xF9, &&push_local_sum},
  });
  // clang-format on
  static const LabelTable kPlainLabels =
      WithLabels(kFusingLabels, {
                                    {0x0F, &&store_local_plain},
                                    {0x19, &&push_local_plain},
                                    {0xF1, &&store_local_sum_local_plain},
                                });

  // The inline forms stand for the registered handlers: an opcode whose entry has been swapped
  // goes through the table. The choice is made again whenever a handler has swapped an entry.
  const InstructionTable& table = BasicInstructionTable();
  const std::atomic<std::uint32_t>& table_generation = instruction_table_detail::TableGeneration();
  std::uint32_t generation = table_generation.load(std::memory_order_relaxed);
  const void* labels[256];
  SelectLabels(kFusingLabels, kPlainLabels, &&through_table, labels);

  const std::uint8_t* const code = t.code_base_;
  const std::uint32_t code_end = t.code_fetch_end_;
  const std::uint32_t fast_limit =
      std::min(code_end >= kInlineWindow ? code_end - kInlineWindow + 1 : 0, kInlineCodeEnd);
  const std::uint8_t* const fast_end = code + fast_limit;
  // Jump and call targets below this pass the code-area test of the handlers (IsCodeOffset is an
  // upper bound, and the same one for the whole run).
  const std::uint32_t jump_end = code_end != 0 && t.IsCodeOffset(code_end - 1) ? code_end : 0;
  const std::uint64_t branch_limit = std::min(jump_end, fast_limit);
  Ring ring(t.evaluation_.data(), static_cast<std::uint32_t>(t.evaluation_.size()),
            t.evaluation_index_);
  std::uint32_t ip = t.instruction_pointer_;
  StackFrame frame = LoadFrame(t);
  std::int64_t frame_sp = FrameSp(frame, t.stack_pointer_);
  std::uint32_t remaining = limit;
  const std::uint8_t* pc = nullptr;
  std::uint32_t last_length = 0;

  if (remaining == 0) {
    KVE_STORE_REGISTERS(t.instruction_start_, ip);
    return kHandlerNext;
  }
  KVE_FETCH_AT_IP();

  KVE_INLINE(0x00, push_i8) {
    ring.Push(SignedByte(pc[1]));
    KVE_NEXT(2);
  }
  KVE_INLINE(0x01, push_i16) {
    ring.Push(SignedHalf(pc + 1));
    KVE_NEXT(3);
  }
  KVE_INLINE(0x02, push_i32) {
    ring.Push(ReadU32Le(pc + 1));
    KVE_NEXT(5);
  }
  KVE_INLINE(0x04, push_stack_pointer) {
    ring.Push(kStackAreaTag | ((KVE_SP() - ReadU16Le(pc + 1)) & 0x0FFFFFFF));
    KVE_NEXT(3);
  }
  KVE_INLINE(0x06, push_code_offset) {
    ring.Push(KVE_HERE() + SignedHalf(pc + 1));
    KVE_NEXT(3);
  }
  KVE_INLINE(0x10, push_sp) {
    ring.Push(KVE_SP());
    KVE_NEXT(1);
  }

  KVE_INLINE(0x0E, store_local_typed) {
    const std::uint32_t distance = ReadU16Le(pc + 1);
    std::uint32_t number = 0;
    const std::uint32_t length = DecodeVarInt(pc + 3, number);
    if (length == 0 || !Reaches(frame_sp, distance)) [[unlikely]]
      KVE_THROUGH_TABLE();
    WriteWidth(KVE_LOCAL(distance), number & 3,
               static_cast<std::uint32_t>(static_cast<std::int32_t>(number) >> 2));
    KVE_NEXT(3 + length);
  }
  // The fused opcodes have a fusing form and a plain one (see SelectLabels).
#define KVE_STORE_LOCAL(fuse)                                                                 \
  do {                                                                                        \
    const std::uint16_t d = ReadU16Le(pc + 1);                                                \
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]                               \
      KVE_THROUGH_TABLE();                                                                    \
    const std::uint32_t value = ring.Pop();                                                   \
    WriteWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d), value);                  \
    if ((fuse) && DescriptorWidth(d) == 2) KVE_STORED_LOCAL(DescriptorDistance(d), value, 3); \
    KVE_NEXT(3);                                                                              \
  } while (false)
  KVE_INLINE(0x0F, store_local) KVE_STORE_LOCAL(true);
store_local_plain:
  KVE_STORE_LOCAL(false);

#define KVE_PUSH_LOCAL(fuse)                                                                     \
  do {                                                                                           \
    const std::uint16_t d = ReadU16Le(pc + 1);                                                   \
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]                                  \
      KVE_THROUGH_TABLE();                                                                       \
    const std::uint32_t value = ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d)); \
    if (fuse) KVE_PUSHED_LOCAL(value);                                                           \
    ring.Push(value);                                                                            \
    KVE_NEXT(3);                                                                                 \
  } while (false)
  KVE_INLINE(0x19, push_local) KVE_PUSH_LOCAL(true);
push_local_plain:
  KVE_PUSH_LOCAL(false);
  KVE_INLINE(0x1A, push_local_add) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    std::uint32_t k = 0;
    const std::uint32_t length = DecodeVarInt(pc + 3, k);
    if (length == 0 || !Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    ring.Push(ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d)) + k);
    KVE_NEXT(3 + length);
  }
  KVE_INLINE(0x1B, push_local_mul_add) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    std::uint32_t k = 0;
    const std::uint32_t length = DecodeVarInt(pc + 3, k);
    if (length == 0 || !Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t value = ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d)) * k;
    ring.Push(value + ring.Pop());
    KVE_NEXT(3 + length);
  }
  KVE_INLINE(0x1C, push_local_shift) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t value = ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d));
    ring.Push(ShiftSigned(value, static_cast<std::int8_t>(pc[3])));
    KVE_NEXT(4);
  }
  KVE_INLINE(0x1D, push_local_mul) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t value = ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d));
    ring.Push(value * ring.Pop());
    KVE_NEXT(3);
  }
  KVE_INLINE(0x1E, push_div_by_local) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t divisor = ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d));
    ring.Push(DivideSigned32(ring.Pop(), divisor));
    KVE_NEXT(3);
  }
  KVE_INLINE(0xE2, store_locals) {
    const std::uint32_t count = LocalListCount(frame_sp, pc);
    if (count == 0) [[unlikely]]
      KVE_THROUGH_TABLE();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t d = ReadU16Le(pc + 2 + 2 * i);
      WriteWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d), ring.Pop());
    }
    KVE_NEXT(2 + 2 * count);
  }
  KVE_INLINE(0xE3, push_locals) {
    const std::uint32_t count = LocalListCount(frame_sp, pc);
    if (count == 0) [[unlikely]]
      KVE_THROUGH_TABLE();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t d = ReadU16Le(pc + 2 + 2 * i);
      ring.Push(ReadWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d)));
    }
    KVE_NEXT(2 + 2 * count);
  }
  KVE_INLINE(0xE8, select_to_local) {
    const std::uint16_t d = ReadU16Le(pc + 1);
    if (!Reaches(frame_sp, DescriptorDistance(d))) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t y = ring.Pop();
    const std::uint32_t x = ring.Pop();
    WriteWidth(KVE_LOCAL(DescriptorDistance(d)), DescriptorWidth(d), ring.Pop() != 0 ? x : y);
    KVE_NEXT(3);
  }
  // local a := L(d) + c, with the width of d. The usual one-byte c has a path of its own, which
  // knows the instruction's length.
#define KVE_SUM_LOCAL(c, length, fuse)                                 \
  do {                                                                 \
    const std::uint32_t a = ReadU16Le(pc + 1);                         \
    const std::uint16_t d = ReadU16Le(pc + 3);                         \
    /* a 32-bit store to a distance that a descriptor can name */      \
    const bool wide = ((d ^ 0x8000u) | a) < 0x4000;                    \
    const std::int64_t at_a = frame_sp - a;                            \
    const std::int64_t at_d = frame_sp - DescriptorDistance(d);        \
    if ((at_a | at_d) < 0) [[unlikely]]                                \
      KVE_THROUGH_TABLE();                                             \
    std::uint8_t* const local_a = frame.base + at_a;                   \
    const std::uint32_t value = ReadWidth(frame.base + at_d, 2) + (c); \
    if ((fuse) && wide) {                                              \
      WriteWidth(local_a, 2, value);                                   \
      KVE_STORED_LOCAL(a, value, length);                              \
    }                                                                  \
    WriteWidth(local_a, DescriptorWidth(d), value);                    \
    KVE_NEXT(length);                                                  \
  } while (false)
#define KVE_STORE_LOCAL_SUM_LOCAL(fuse)                     \
  do {                                                      \
    if (pc[5] < 0x80) [[likely]]                            \
      KVE_SUM_LOCAL(SignedSeven(pc[5]), 6, fuse);           \
    std::uint32_t c = 0;                                    \
    const std::uint32_t c_length = DecodeVarInt(pc + 5, c); \
    if (c_length == 0) [[unlikely]]                         \
      KVE_THROUGH_TABLE();                                  \
    KVE_SUM_LOCAL(c, 5 + c_length, fuse);                   \
  } while (false)
  KVE_INLINE(0xF1, store_local_sum_local) KVE_STORE_LOCAL_SUM_LOCAL(true);
store_local_sum_local_plain:
  KVE_STORE_LOCAL_SUM_LOCAL(false);
  KVE_INLINE(0xF4, store_local_scaled_local) {  // local a := L(d) x s + c
    const std::uint32_t a = ReadU16Le(pc + 1);
    const std::uint16_t d = ReadU16Le(pc + 7);
    if (!Reaches(frame_sp, DescriptorDistance(d)) || !Reaches(frame_sp, a)) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t value =
        ReadWidth(KVE_LOCAL(DescriptorDistance(d)), 2) * SignedHalf(pc + 9) + ReadU32Le(pc + 3);
    WriteWidth(KVE_LOCAL(a), DescriptorWidth(d), value);
    KVE_NEXT(11);
  }
  KVE_INLINE(0xF5, store_local_scaled_sum) {  // local a := L(d) x s + k + L(b)
    const std::uint32_t a = ReadU16Le(pc + 1);
    const std::uint32_t b = ReadU16Le(pc + 3);
    const std::uint16_t d = ReadU16Le(pc + 7);
    const std::int64_t at_a = frame_sp - a;
    const std::int64_t at_b = frame_sp - b;
    const std::int64_t at_d = frame_sp - DescriptorDistance(d);
    if ((at_a | at_b | at_d) < 0) [[unlikely]]
      KVE_THROUGH_TABLE();
    const std::uint32_t value = ReadWidth(frame.base + at_d, 2) * SignedHalf(pc + 9) +
                                SignedHalf(pc + 5) + ReadWidth(frame.base + at_b, 2);
    WriteWidth(frame.base + at_a, DescriptorWidth(d), value);
    KVE_NEXT(11);
  }
  KVE_INLINE(0xF8, push_local_scaled_imm) {  // L(a) x s + c
    const std::uint32_t a = ReadU16Le(pc + 5);
    if (!Reaches(frame_sp, a)) [[unlikely]]
      KVE_THROUGH_TABLE();
    ring.Push(ReadWidth(KVE_LOCAL(a), 2) * SignedHalf(pc + 7) + ReadU32Le(pc + 1));
    KVE_NEXT(9);
  }
  KVE_INLINE(0xF9, push_local_sum) {  // L(b) x s + L(a) + k
    const std::uint32_t a = ReadU16Le(pc + 1);
    const std::uint32_t b = ReadU16Le(pc + 5);
    if (!Reaches(frame_sp, a) || !Reaches(frame_sp, b)) [[unlikely]]
      KVE_THROUGH_TABLE();
    ring.Push(ReadWidth(KVE_LOCAL(b), 2) * SignedHalf(pc + 7) + ReadWidth(KVE_LOCAL(a), 2) +
              SignedHalf(pc + 3));
    KVE_NEXT(9);
  }

  KVE_INLINE(0x11, set_sp) {
    Ring popped = ring;
    const std::uint32_t value = popped.Pop();
    if (value > t.GetStackLimit()) [[unlikely]]
      KVE_THROUGH_TABLE();
    ring = popped;
    KVE_SET_SP(value);
    KVE_NEXT(1);
  }
  KVE_INLINE(0x12, add_sp) {
    std::uint32_t k = 0;
    const std::uint32_t length = DecodeVarInt(pc + 1, k);
    if (length == 0) [[unlikely]]
      KVE_THROUGH_TABLE();
    KVE_SET_SP(KVE_SP() + k);
    KVE_NEXT(1 + length);
  }

  KVE_INLINE(0x13, jump) {
    const std::uint32_t to = KVE_HERE() + SignedHalf(pc + 1);
    if (to <= KVE_HERE() && to < fast_limit) {
      pc = code + to;
      goto back_edge;
    }
    KVE_JUMP(to);
  }
  KVE_INLINE(0x14, jump_stack) {
    const Ring saved = ring;
    const std::uint32_t target = ring.Pop();
    if (target == 0) {
      ring = saved;
      KVE_THROUGH_TABLE();
    }
    KVE_CHECKED_JUMP(target, ring = saved);
  }
  KVE_INLINE(0x15, branch_if) {
    const std::uint32_t mode = pc[1];
    const Ring saved = ring;
    if ((mode & 8) != 0) {  // the target relative to the instruction
      const auto value = static_cast<std::int32_t>(ring.Pop());
      if (!ConditionHolds(mode, value)) KVE_NEXT(4);
      KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring = saved);
    }
    const std::uint32_t target = ring.Pop();
    const auto value = static_cast<std::int32_t>(ring.Pop());
    if (!ConditionHolds(mode, value)) KVE_NEXT(2);
    KVE_CHECKED_JUMP(target, ring = saved);
  }
  KVE_INLINE(0x37, branch_compare_imm) {
    std::uint32_t b = 0;
    const std::uint32_t length = DecodeVarInt(pc + 4, b);
    if (length == 0) [[unlikely]]
      KVE_THROUGH_TABLE();
    const Ring saved = ring;
    if (!CompareBranchTaken(pc[1], ring.Pop(), b)) KVE_NEXT(4 + length);
    KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring = saved);
  }
  KVE_INLINE(0x3B, branch_compare) {
    const Ring saved = ring;
    const std::uint32_t b = ring.Pop();
    const std::uint32_t a = ring.Pop();
    if (!CompareBranchTaken(pc[1], a, b)) KVE_NEXT(4);
    KVE_CHECKED_BRANCH(SignedHalf(pc + 2), ring = saved);
  }

  KVE_INLINE(0x16, call_stack) {
    Ring popped = ring;
    const std::uint32_t target = popped.Pop();
    if (!KVE_CALL_FITS(target)) [[unlikely]]
      KVE_THROUGH_TABLE();
    ring = popped;
    KVE_CALL(target, 1);
  }
  KVE_INLINE(0xEE, call) {
    const std::uint32_t target = KVE_HERE() + SignedHalf(pc + 1);
    if (!KVE_CALL_FITS(target)) [[unlikely]]
      KVE_THROUGH_TABLE();
    KVE_CALL(target, 3);
  }
  KVE_INLINE(0x17, ret) {
    const std::uint32_t sp = KVE_SP();
    if (sp <= frame.region_start) {
      ip = KVE_HERE();
      KVE_STORE_REGISTERS(ip, ip + 1);
      return kHandlerThreadEnded;
    }
    if (sp < std::uint64_t{frame.region_start} + 4 || sp > frame.region_end) [[unlikely]]
      KVE_THROUGH_TABLE();
    KVE_SET_SP(sp - 4);
    if (!t.call_trace_.empty()) t.call_trace_.pop_back();
    KVE_JUMP(ReadU32Le(frame.base + (sp - 4)));
  }

  KVE_INLINE(0x20, add) KVE_BINARY(a + b);
  KVE_INLINE(0x21, sub) KVE_BINARY(a - b);
  KVE_INLINE(0x22, mul) KVE_BINARY(a * b);
  KVE_INLINE(0x23, div) KVE_BINARY(DivideSigned32(a, b));
  KVE_INLINE(0x24, mod) KVE_BINARY(RemainderSigned32(a, b));
  KVE_INLINE(0x25, bit_and) KVE_BINARY(a & b);
  KVE_INLINE(0x26, bit_or) KVE_BINARY(a | b);
  KVE_INLINE(0x27, bit_xor) KVE_BINARY(a ^ b);
  KVE_INLINE(0x29, shl) KVE_BINARY(a << (b & 31));
  KVE_INLINE(0x2A, shr) KVE_BINARY(a >> (b & 31));
  KVE_INLINE(0x2B, sar) KVE_BINARY(ShiftArithmetic(a, b));
  KVE_INLINE(0x30, eq) KVE_BINARY(a == b);
  KVE_INLINE(0x31, ne) KVE_BINARY(a != b);
  KVE_INLINE(0x32, le) KVE_BINARY(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b));
  KVE_INLINE(0x33, ge) KVE_BINARY(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b));
  KVE_INLINE(0x34, lt) KVE_BINARY(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b));
  KVE_INLINE(0x35, gt) KVE_BINARY(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b));
  KVE_INLINE(0x38, logical_and) KVE_BINARY(a != 0 && b != 0);
  KVE_INLINE(0x39, logical_or) KVE_BINARY(a != 0 || b != 0);
  KVE_INLINE(0x40, select) {
    const std::uint32_t y = ring.Pop();
    const std::uint32_t x = ring.Pop();
    ring.Push(ring.Pop() != 0 ? x : y);
    KVE_NEXT(1);
  }
  KVE_INLINE(0x28, bit_not) {
    ring.Push(~ring.Pop());
    KVE_NEXT(1);
  }
  KVE_INLINE(0x3A, logical_not) {
    ring.Push(ring.Pop() == 0);
    KVE_NEXT(1);
  }
  KVE_INLINE(0x3C, shift_imm) {
    ring.Push(ShiftSigned(ring.Pop(), static_cast<std::int8_t>(pc[1])));
    KVE_NEXT(2);
  }
  KVE_INLINE(0x2C, add_imm) KVE_IMMEDIATE(1, a + k);
  KVE_INLINE(0x2D, mul_imm) KVE_IMMEDIATE(1, a * k);
  KVE_INLINE(0x2E, mul_add_imm) KVE_IMMEDIATE(1, ring.Pop() + a * k);
  KVE_INLINE(0x2F, div_imm) KVE_IMMEDIATE(1, DivideSigned32(a, k));
  KVE_INLINE(0x36, compare_imm) KVE_IMMEDIATE(2, EvalCompareOperator(pc[1], a, k));

// A taken branch back to pc, which lies below fast_limit: the decoded form of the loop there runs
// when it is ready.
back_edge:
  if (--remaining == 0) {
    last_length = 0;
    goto slice_done;
  }
  if (t.decoded_loops_ != nullptr &&
      t.decoded_loops_->KnownUndecodable(KVE_HERE(), t.code_write_generation_->Load())) {
    goto* labels[*pc];
  }
  if (const DecodedLoop* loop = t.GetDecodedLoops().AtBackEdge(t, KVE_HERE(), fast_limit)) {
    const DecodedLoopExit exit = RunDecodedLoop(*loop, ring, frame.base, frame_sp, remaining);
    ring.set_index(exit.ring_index);
    remaining = exit.remaining;
    ip = exit.ip;
    KVE_FETCH_AT_IP();
  }
  goto* labels[*pc];

through_table:
  ip = KVE_HERE();
near_code_end_ip:
  do {
    KVE_STORE_REGISTERS(ip, ip);
    const HandlerRun run =
        RunHandlers(t, table, labels, &&through_table, fast_limit, generation, remaining);
    remaining = run.remaining;
    if (run.result != kHandlerNext || remaining == 0) return run.result;
    ip = t.instruction_pointer_;
    ring.set_index(t.evaluation_index_);
    KVE_SET_SP(t.stack_pointer_);
    if (table_generation.load(std::memory_order_relaxed) != generation) {
      generation = table_generation.load(std::memory_order_relaxed);
      SelectLabels(kFusingLabels, kPlainLabels, &&through_table, labels);
    }
    KVE_FETCH_AT_IP();
  } while (false);

near_code_end:
  ip = KVE_HERE();
  goto near_code_end_ip;

slice_done:
  ip = KVE_HERE();
  KVE_STORE_REGISTERS(ip - last_length, ip);
  return kHandlerNext;

jump_slice_done:
  KVE_STORE_REGISTERS(ip, ip);
  return kHandlerNext;
}

#undef KVE_STORED_LOCAL
#undef KVE_FUSED_TEST
#undef KVE_STORE_LOCAL
#undef KVE_PUSH_LOCAL
#undef KVE_STORE_LOCAL_SUM_LOCAL
#undef KVE_SUM_LOCAL
#undef KVE_PUSHED_LOCAL
#undef KVE_CALL
#undef KVE_CALL_FITS
#undef KVE_IMMEDIATE
#undef KVE_BINARY
#undef KVE_LOCAL
#undef KVE_SET_SP
#undef KVE_SP
#undef KVE_HERE
#undef KVE_CHECKED_BRANCH
#undef KVE_CHECKED_JUMP
#undef KVE_TAKEN_TO_PC
#undef KVE_JUMP
#undef KVE_NEXT
#undef KVE_COUNT
#undef KVE_FETCH_AT_IP
#undef KVE_FETCH
#undef KVE_STORE_REGISTERS
#undef KVE_THROUGH_TABLE
#undef KVE_INLINE

std::uint32_t RunThreadInstructions(CThread& thread, std::uint32_t limit) {
  if (MaskedEvaluationRing::Fits(thread.GetEvaluationCapacity())) {
    return DispatchLoop<MaskedEvaluationRing>::Run(thread, limit);
  }
  return DispatchLoop<WrappedEvaluationRing>::Run(thread, limit);
}

}  // namespace kve
