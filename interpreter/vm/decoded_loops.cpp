/*
 * Turns a hot loop of bytecode into an array of steps with ready operands and runs whole passes of
 * it through computed gotos. AtBackEdge finds a kept loop in its slot and checks that it is still
 * current, or else counts the branch and, once the target is hot, has LoopDecoder fill the slot in
 * place. RunDecodedLoop then jumps from step to step by kind until the slice lacks room for
 * another pass or a branch leaves the run. Decoder and runner share the order of StepKind, and the
 * runner relies on the reach, pass and before figures without working them out again.
 */
#include "interpreter/vm/decoded_loops.h"

#include <algorithm>
#include <cstring>

#include "foundation/numeric/little_endian.h"
#include "interpreter/vm/inline_operands.h"
#include "interpreter/vm/instruction_operands.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/operator_evaluation.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

std::atomic<std::uint32_t> g_hotness_threshold{64};

// The order matters: a kind indexes RunDecodedLoop's label table, and the form for the branch back
// must directly follow its branch, because Decode gets from one to the other by adding 1.
// kStepKinds sizes that table and is also BinaryKind's answer for an opcode it does not map. T(a)
// reads a local by the step's width code, L(d) always as 32 bits.
enum StepKind : std::uint8_t {
  kPushConstant,      // k
  kStoreConstant,     // local a := k, width
  kPushLocal,         // T(a)
  kStoreLocal,        // local a := pop, width
  kPushLocalAdd,      // T(a) + k
  kPushLocalMulAdd,   // T(a) x k + pop
  kPushLocalShift,    // T(a) shifted by mode
  kPushLocalMul,      // T(a) x pop
  kPushDivByLocal,    // pop / T(a)
  kStoreSumLocal,     // local a := L(d) + k, width of d
  kStoreScaledLocal,  // local a := L(d) x s + k, width of d
  kStoreScaledSum,    // local a := L(d) x s + k + L(b), width of d
  kPushScaledImm,     // L(a) x s + k
  kPushLocalSum,      // L(b) x s + L(a) + k
  kSelectToLocal,     // local a := pop3 != 0 ? pop2 : pop1, width
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kAnd,
  kOr,
  kXor,
  kShl,
  kShr,
  kSar,
  kEq,
  kNe,
  kLe,
  kGe,
  kLt,
  kGt,
  kLogicalAnd,
  kLogicalOr,
  kSelect,
  kBitNot,
  kLogicalNot,
  kShiftImm,    // shift by mode
  kAddImm,      // pop + k
  kMulImm,      // pop x k
  kMulAddImm,   // pop2 + pop1 x k
  kDivImm,      // pop / k
  kCompareImm,  // operator mode on pop and k
  kJump,        // $13 back to the start
  // The conditional branches, each followed by its form for the branch back to the start.
  kBranchIf,  // $15 relative: condition mode on pop
  kBranchIfBack,
  kBranchCompareImm,  // $37: mode on pop and k
  kBranchCompareImmBack,
  kBranchCompare,  // $3B: mode on pop2 and pop1
  kBranchCompareBack,
  kTestLocal,  // push T(a), then $15 relative on it
  kTestLocalBack,
  kCompareLocalImm,  // push T(a), then $37 on it and k
  kCompareLocalImmBack,
  kStoreLocalTest,  // local a := pop (32 bits), then kTestLocal of it
  kStoreLocalTestBack,
  kStoreSumLocalTest,  // kStoreSumLocal of a 32-bit local, then kTestLocal of it
  kStoreSumLocalTestBack,
  kStepKinds,
};

// The decoding of the straight run from start up to the branch back to it.
class LoopDecoder {
 public:
  LoopDecoder(const std::uint8_t* code, std::uint32_t start, std::uint32_t fast_limit,
              DecodedLoop& loop)
      : code_(code), fast_limit_(fast_limit), loop_(loop), at_(start) {
    loop_.start = start;
    loop_.step_count = 0;
    loop_.reach = 0;
  }

  // Walks forward from the start until a branch goes back there. On failure the slot may keep a
  // nonzero step_count with half the loop in it, so the caller has to empty it.
  bool Decode() {
    std::uint32_t instructions = 0;
    for (;;) {
      if (loop_.step_count == kDecodedLoopSteps || !Inline(at_)) return false;
      DecodedStep& step = loop_.steps[loop_.step_count++];
      step = DecodedStep{};
      step.offset = at_;
      // Counts instructions, not steps: after a plain push (1) and a fused pair (2), an add gets
      // before = 3. A branch that leaves the run then charges the slice for just what has run.
      step.before = static_cast<std::uint16_t>(instructions);
      std::uint32_t length = 0;
      std::uint32_t count = 1;
      if (!DecodeOne(step, length, count)) return false;
      // A pair begins with a three-byte push, so its second instruction starts at at_ + 3. A pair
      // at 100 gives fetch_end 104, a single instruction there 101; comparing it with fast_limit
      // asks that the last instruction starts below that limit.
      loop_.fetch_end = at_ + (count == 2 ? 3 : 0) + 1;
      instructions += count;
      at_ += length;
      // The merge may drop the newest step, but step still refers to its array entry, so the test
      // of last below reads the right flag. The instruction count has been advanced already and is
      // not reduced by a merge.
      MergeStoreAndTest();
      // Has to come before the break: this bound keeps the copy after the loop within the 192
      // bytes of the array.
      if (at_ - loop_.start > kDecodedLoopBytes) return false;
      if (step.last != 0) break;
    }
    DecodedStep& back = loop_.steps[loop_.step_count - 1];
    // Selects the form that ends a pass. kJump has only one form, since a jump to anywhere but the
    // start is refused.
    if (back.kind != kJump) ++back.kind;
    loop_.end = at_;
    loop_.pass = instructions;
    std::memcpy(loop_.bytes.data(), code_ + loop_.start, loop_.end - loop_.start);
    return true;
  }

 private:
  // A 32-bit local stored and then tested at once becomes one step that tests the stored value.
  void MergeStoreAndTest() {
    // Both widths must be code 2, a full 32-bit word: only then is the stored value what the test
    // would read back, with no narrowing in between. Nothing can enter between the two, as passes
    // begin only at the start.
    if (loop_.step_count < 2) return;
    DecodedStep& test = loop_.steps[loop_.step_count - 1];
    DecodedStep& store = loop_.steps[loop_.step_count - 2];
    if (test.kind != kTestLocal || test.width != 2 || store.width != 2 || store.a != test.a ||
        (store.kind != kStoreLocal && store.kind != kStoreSumLocal)) {
      return;
    }
    // The surviving entry keeps the store's own offset and before, so a mid-loop exit resumes at
    // the store, which has not been written yet. Neither store kind uses s, so it can carry the
    // test's condition bits.
    store.kind = store.kind == kStoreLocal ? kStoreLocalTest : kStoreSumLocalTest;
    store.s = test.s;
    store.last = test.last;
    --loop_.step_count;
  }
  // Whether the dispatch loop runs the instruction at offset inline with its registered handler.
  bool Inline(std::uint32_t offset) const {
    // An offset below fast_limit has a full 16-byte window ahead of it, which is why DecodeOne
    // reads operands without bounds checks.
    return offset < fast_limit_ && instruction_table_detail::IsRegisteredHandler(code_[offset]);
  }
  // Returns true so that callers can chain it. Keeping the maximum lets one check at entry replace
  // one per access: distances 8, 24 and 16 give a reach of 24, and frame_sp >= 24 covers all
  // three.
  bool Local(std::uint16_t& field, std::uint32_t distance) {
    field = static_cast<std::uint16_t>(distance);
    loop_.reach = std::max(loop_.reach, distance);
    return true;
  }
  bool Descriptor(DecodedStep& step, const std::uint8_t* p) {
    const std::uint16_t d = ReadU16Le(p);
    step.width = static_cast<std::uint8_t>(DescriptorWidth(d));
    return Local(step.a, DescriptorDistance(d));
  }
  // A LEB128 constant at offset `at` of the instruction at pc, the instruction's last operand.
  static bool Immediate(const std::uint8_t* pc, std::uint32_t at, std::uint32_t& value,
                        std::uint32_t& length) {
    // The dispatch loop passes a constant with length 0 to the instruction's handler, but a
    // decoded step has no handler to turn to, so the whole loop is given up.
    const std::uint32_t n = DecodeVarInt(pc + at, value);
    length = at + n;
    return n != 0;
  }
  // A relative branch of the instruction at offset `from` with the displacement at p: the back
  // edge when it goes to the start.
  void Branch(DecodedStep& step, std::uint32_t from, const std::uint8_t* p) const {
    // The unsigned sum wraps, so negative displacements work: 0x120 with -0x20 gives 0x100. A
    // branch back to any other offset, such as an inner loop's start, keeps last at 0 and leaves
    // the decoded loop when taken.
    step.last = from + SignedHalf(p) == loop_.start ? 1 : 0;
  }

  bool DecodeOne(DecodedStep& step, std::uint32_t& length, std::uint32_t& count) {
    const std::uint8_t* pc = code_ + at_;
    switch (pc[0]) {
      case 0x00:
        step.kind = kPushConstant;
        step.k = static_cast<std::uint32_t>(std::int32_t{static_cast<std::int8_t>(pc[1])});
        length = 2;
        return true;
      case 0x01:
        step.kind = kPushConstant;
        step.k = SignedHalf(pc + 1);
        length = 3;
        return true;
      case 0x02:
        step.kind = kPushConstant;
        step.k = ReadU32Le(pc + 1);
        length = 5;
        return true;
      case 0x06:
        step.kind = kPushConstant;
        step.k = at_ + SignedHalf(pc + 1);
        length = 3;
        return true;
      case 0x0E: {
        step.kind = kStoreConstant;
        std::uint32_t number = 0;
        if (!Immediate(pc, 3, number, length)) return false;
        // One number carries both operands: 22 is binary 10110, so the width code is 2 and the
        // constant 5. The shift is done on a signed value, so -6 gives width code 2 and constant
        // -2.
        step.width = static_cast<std::uint8_t>(number & 3);
        step.k = static_cast<std::uint32_t>(static_cast<std::int32_t>(number) >> 2);
        return Local(step.a, ReadU16Le(pc + 1));
      }
      case 0x0F:
        step.kind = kStoreLocal;
        length = 3;
        return Descriptor(step, pc + 1);
      case 0x19:
        length = 3;
        if (!Descriptor(step, pc + 1)) return false;
        // Fuses only with a relative branch that Inline accepts as well. Otherwise the push
        // becomes a step by itself and the next round of Decode judges the branch alone.
        if (pc[3] == 0x15 && (pc[4] & 8) != 0 && Inline(at_ + 3)) {
          step.kind = kTestLocal;
          step.s = ConditionBits(pc[4]);
          Branch(step, at_ + 3, pc + 5);
          length = 7;
          count = 2;
          return true;
        }
        if (pc[3] == 0x37 && Inline(at_ + 3)) {
          if (!Immediate(pc, 7, step.k, length)) return false;
          step.kind = kCompareLocalImm;
          step.mode = pc[4];
          Branch(step, at_ + 3, pc + 5);
          count = 2;
          return true;
        }
        step.kind = kPushLocal;
        return true;
      case 0x1A:
      case 0x1B:
        step.kind = pc[0] == 0x1A ? kPushLocalAdd : kPushLocalMulAdd;
        return Immediate(pc, 3, step.k, length) && Descriptor(step, pc + 1);
      case 0x1C:
        step.kind = kPushLocalShift;
        step.mode = pc[3];
        length = 4;
        return Descriptor(step, pc + 1);
      case 0x1D:
      case 0x1E:
        step.kind = pc[0] == 0x1D ? kPushLocalMul : kPushDivByLocal;
        length = 3;
        return Descriptor(step, pc + 1);
      case 0xE8:
        step.kind = kSelectToLocal;
        length = 3;
        return Descriptor(step, pc + 1);
      case 0xF1: {
        step.kind = kStoreSumLocal;
        const std::uint16_t d = ReadU16Le(pc + 3);
        // The width code comes from the source's descriptor but governs the store into a; the
        // runner reads d as 32 bits whatever the code says.
        step.width = static_cast<std::uint8_t>(DescriptorWidth(d));
        return Immediate(pc, 5, step.k, length) && Local(step.a, ReadU16Le(pc + 1)) &&
               Local(step.d, DescriptorDistance(d));
      }
      case 0xF4:
      case 0xF5: {
        const std::uint16_t d = ReadU16Le(pc + 7);
        step.width = static_cast<std::uint8_t>(DescriptorWidth(d));
        step.s = SignedHalf(pc + 9);
        length = 11;
        // The layouts differ only in the four bytes at offset 3: one 32-bit constant for $F4, a
        // distance and then a signed 16-bit constant for $F5.
        if (pc[0] == 0xF4) {
          step.kind = kStoreScaledLocal;
          step.k = ReadU32Le(pc + 3);
        } else {
          step.kind = kStoreScaledSum;
          step.k = SignedHalf(pc + 5);
          Local(step.b, ReadU16Le(pc + 3));
        }
        return Local(step.a, ReadU16Le(pc + 1)) && Local(step.d, DescriptorDistance(d));
      }
      case 0xF8:
        step.kind = kPushScaledImm;
        step.k = ReadU32Le(pc + 1);
        step.s = SignedHalf(pc + 7);
        length = 9;
        return Local(step.a, ReadU16Le(pc + 5));
      case 0xF9:
        step.kind = kPushLocalSum;
        step.k = SignedHalf(pc + 3);
        // The scale belongs to b, not to a: with L(a) = 10, L(b) = 3, s = 4 and k = 5 the step
        // pushes 27.
        step.s = SignedHalf(pc + 7);
        length = 9;
        return Local(step.a, ReadU16Le(pc + 1)) && Local(step.b, ReadU16Le(pc + 5));
      case 0x3C:
        step.kind = kShiftImm;
        step.mode = pc[1];
        length = 2;
        return true;
      case 0x2C:
      case 0x2D:
      case 0x2E:
      case 0x2F:
        step.kind = pc[0] == 0x2C   ? kAddImm
                    : pc[0] == 0x2D ? kMulImm
                    : pc[0] == 0x2E ? kMulAddImm
                                    : kDivImm;
        return Immediate(pc, 1, step.k, length);
      case 0x36:
        step.kind = kCompareImm;
        step.mode = pc[1];
        return Immediate(pc, 2, step.k, length);
      case 0x15:
        if ((pc[1] & 8) == 0) return false;  // the target comes from the ring
        step.kind = kBranchIf;
        step.s = ConditionBits(pc[1]);
        Branch(step, at_, pc + 2);
        length = 4;
        return true;
      case 0x37:
        step.kind = kBranchCompareImm;
        step.mode = pc[1];
        Branch(step, at_, pc + 2);
        return Immediate(pc, 4, step.k, length);
      case 0x3B:
        step.kind = kBranchCompare;
        step.mode = pc[1];
        Branch(step, at_, pc + 2);
        length = 4;
        return true;
      case 0x13:  // only the jump back to the start; any other ends the straight run
        step.kind = kJump;
        Branch(step, at_, pc + 1);
        length = 3;
        return step.last != 0;
      default:
        break;
    }
    if (const std::uint8_t kind = BinaryKind(pc[0]); kind != kStepKinds) {
      step.kind = kind;
      length = 1;
      return true;
    }
    // Calls, returns and opcodes that move or read SP end up here even though the dispatch loop
    // has inline forms for them. That keeps SP constant through a pass, which the single check of
    // reach depends on.
    return false;
  }

  // Also maps the two unary operators and the three-operand select; what the opcodes share is a
  // length of one byte.
  static std::uint8_t BinaryKind(std::uint8_t op) {
    switch (op) {
      case 0x20:
        return kAdd;
      case 0x21:
        return kSub;
      case 0x22:
        return kMul;
      case 0x23:
        return kDiv;
      case 0x24:
        return kMod;
      case 0x25:
        return kAnd;
      case 0x26:
        return kOr;
      case 0x27:
        return kXor;
      case 0x28:
        return kBitNot;
      case 0x29:
        return kShl;
      case 0x2A:
        return kShr;
      case 0x2B:
        return kSar;
      case 0x30:
        return kEq;
      case 0x31:
        return kNe;
      case 0x32:
        return kLe;
      case 0x33:
        return kGe;
      case 0x34:
        return kLt;
      case 0x35:
        return kGt;
      case 0x38:
        return kLogicalAnd;
      case 0x39:
        return kLogicalOr;
      case 0x3A:
        return kLogicalNot;
      case 0x40:
        return kSelect;
      default:
        return kStepKinds;
    }
  }

  const std::uint8_t* code_;
  std::uint32_t fast_limit_;
  DecodedLoop& loop_;
  std::uint32_t at_;
};

}  // namespace

namespace decoded_loops_detail {
// Kept loops are looked up before the threshold is read, so a change, even to 0, affects only the
// counting towards new ones.
void SetHotnessThreshold(std::uint32_t branches) {
  g_hotness_threshold.store(branches, std::memory_order_relaxed);
}
std::uint32_t HotnessThreshold() { return g_hotness_threshold.load(std::memory_order_relaxed); }
}  // namespace decoded_loops_detail

bool DecodedLoops::HasLoopAt(std::uint32_t start) const {
  const DecodedLoop& loop = loops_[SlotOf(start)];
  // Several starts share each of the 8 slots, for example 0x100 and 0x108 both use slot 0, so the
  // start has to match too.
  return loop.step_count != 0 && loop.start == start;
}

// The result points into a slot that a later call may overwrite, so it has to be used before the
// next call.
const DecodedLoop* DecodedLoops::AtBackEdge(const CThread& thread, std::uint32_t target,
                                            std::uint32_t fast_limit) {
  const std::uint32_t table_generation =
      instruction_table_detail::TableGeneration().load(std::memory_order_relaxed);
  DecodedLoop& loop = loops_[SlotOf(target)];
  if (loop.step_count != 0 && loop.start == target) {
    const std::uint64_t code_generation = thread.GetCodeWriteGeneration().Load();
    if (loop.table_generation == table_generation && loop.code_generation == code_generation &&
        loop.fetch_end <= fast_limit) [[likely]] {
      return &loop;
    }
    // The fetch_end test must precede memcmp: with the last instruction starting below fast_limit,
    // all the bytes compared lie inside the code area. Equal bytes cannot make up for a changed
    // table, so that case is dropped.
    if (loop.table_generation == table_generation && loop.fetch_end <= fast_limit &&
        std::memcmp(loop.bytes.data(), thread.GetCodeBase() + loop.start, loop.end - loop.start) ==
            0) {
      loop.code_generation = code_generation;
      return &loop;
    }
    // The target goes back to counting from 0 and needs the full threshold again before it is
    // decoded anew.
    loop.step_count = 0;
  }
  const std::uint32_t threshold = decoded_loops_detail::HotnessThreshold();
  Counter& counter = counters_[(target ^ (target >> 7)) % kCounterSlots];
  // A colliding target takes the counter over, and the old count or kNotDecodable mark is lost.
  // Targets 1 and 0x80 collide, both using counter 1.
  if (counter.target != target) counter = {target, 0};
  if (counter.count == kNotDecodable) {
    // Lets KnownUndecodable answer for this target while the generation stays the same. The mark
    // in the counter itself lasts until another target takes that counter.
    undecodable_target_ = target;
    undecodable_generation_ = thread.GetCodeWriteGeneration().Load();
    return nullptr;
  }
  // With a threshold of 64, the first 63 calls return here and the 64th decodes. A threshold of 0
  // returns without touching the count.
  if (threshold == 0 || ++counter.count < threshold) return nullptr;
  counter.count = 0;
  // From here on the slot is overwritten, so a loop with another start kept in it is lost even if
  // decoding fails. Loading the generation before the bytes are read makes a later bump show up as
  // a mismatch.
  loop.code_generation = thread.GetCodeWriteGeneration().Load();
  loop.table_generation = table_generation;
  if (LoopDecoder(thread.GetCodeBase(), target, fast_limit, loop).Decode()) return &loop;
  loop.step_count = 0;
  counter.count = kNotDecodable;
  return nullptr;
}

// The passes. Each step does what the inline form of its instruction does; a branch leaving the
// straight run returns before it.
template <typename Ring>
DecodedLoopExit RunDecodedLoop(const DecodedLoop& loop, Ring ring, std::uint8_t* stack_base,
                               std::int64_t frame_sp, std::uint32_t remaining) {
  // Strictly more than a pass is needed, so remaining never comes back as 0, which the dispatch
  // loop would count down past zero. With pass = 6, a remaining of 20 runs three passes (14, 8, 2)
  // and returns 2. The signed compare also turns away a negative frame_sp, which marks an SP too
  // close to the stack area's end.
  if (remaining <= loop.pass || frame_sp < std::int64_t{loop.reach}) {
    return {loop.start, ring.index(), remaining};
  }
  // Entries must stand in StepKind order. As kStepKinds fixes the size, a forgotten entry would
  // leave a null label at the end instead of failing the build.
  static const void* const kLabels[kStepKinds] = {
      &&push_constant,
      &&store_constant,
      &&push_local,
      &&store_local,
      &&push_local_add,
      &&push_local_mul_add,
      &&push_local_shift,
      &&push_local_mul,
      &&push_div_by_local,
      &&store_sum_local,
      &&store_scaled_local,
      &&store_scaled_sum,
      &&push_scaled_imm,
      &&push_local_sum,
      &&select_to_local,
      &&add,
      &&sub,
      &&mul,
      &&div,
      &&mod,
      &&bit_and,
      &&bit_or,
      &&bit_xor,
      &&shl,
      &&shr,
      &&sar,
      &&eq,
      &&ne,
      &&le,
      &&ge,
      &&lt,
      &&gt,
      &&logical_and,
      &&logical_or,
      &&select,
      &&bit_not,
      &&logical_not,
      &&shift_imm,
      &&add_imm,
      &&mul_imm,
      &&mul_add_imm,
      &&div_imm,
      &&compare_imm,
      &&jump,
      &&branch_if,
      &&branch_if_back,
      &&branch_compare_imm,
      &&branch_compare_imm_back,
      &&branch_compare,
      &&branch_compare_back,
      &&test_local,
      &&test_local_back,
      &&compare_local_imm,
      &&compare_local_imm_back,
      &&store_local_test,
      &&store_local_test_back,
      &&store_sum_local_test,
      &&store_sum_local_test_back,
  };
  std::uint8_t* const sp = stack_base + frame_sp;
  const DecodedStep* const first = loop.steps.data();
  const DecodedStep* step = first;

#define KVE_LOCAL(distance) (sp - (distance))
#define KVE_DISPATCH() goto* kLabels[step->kind]
#define KVE_STEP_DONE() \
  do {                  \
    ++step;             \
    KVE_DISPATCH();     \
  } while (false)
// The top of the ring is the right operand: pushing 10 and then 3 makes sub give 7. Comparisons
// push 0 or 1.
#define KVE_BINARY(expression)          \
  do {                                  \
    const std::uint32_t b = ring.Pop(); \
    const std::uint32_t a = ring.Pop(); \
    ring.Push(expression);              \
    KVE_STEP_DONE();                    \
  } while (false)
// The operand is taken before the expression runs, so a Pop inside the expression gets the value
// beneath it. mul_add_imm needs this: 3 on top of 5 with k = 4 gives 17.
#define KVE_UNARY(expression)           \
  do {                                  \
    const std::uint32_t a = ring.Pop(); \
    ring.Push(expression);              \
    KVE_STEP_DONE();                    \
  } while (false)
// The end of a conditional branch step once ring holds the state after it: on to the start
// when it goes back there, out of the loop after it when it falls through at the end, and out
// before it (with the ring as saved) when it leaves the straight run.
#define KVE_BRANCHED(taken, saved)                                               \
  do {                                                                           \
    if (kBack) {                                                                 \
      remaining -= loop.pass;                                                    \
      if (!(taken)) return {loop.end, ring.index(), remaining};                  \
      goto pass_done;                                                            \
    }                                                                            \
    if (taken) return {step->offset, (saved).index(), remaining - step->before}; \
    KVE_STEP_DONE();                                                             \
  } while (false)

  KVE_DISPATCH();

push_constant:
  ring.Push(step->k);
  KVE_STEP_DONE();
store_constant:
  WriteWidth(KVE_LOCAL(step->a), step->width, step->k);
  KVE_STEP_DONE();
push_local:
  ring.Push(ReadWidth(KVE_LOCAL(step->a), step->width));
  KVE_STEP_DONE();
store_local:
  WriteWidth(KVE_LOCAL(step->a), step->width, ring.Pop());
  KVE_STEP_DONE();
push_local_add:
  ring.Push(ReadWidth(KVE_LOCAL(step->a), step->width) + step->k);
  KVE_STEP_DONE();
push_local_mul_add : {
  const std::uint32_t value = ReadWidth(KVE_LOCAL(step->a), step->width) * step->k;
  ring.Push(value + ring.Pop());
  KVE_STEP_DONE();
}
push_local_shift:
  ring.Push(ShiftSigned(ReadWidth(KVE_LOCAL(step->a), step->width),
                        static_cast<std::int8_t>(step->mode)));
  KVE_STEP_DONE();
push_local_mul : {
  const std::uint32_t value = ReadWidth(KVE_LOCAL(step->a), step->width);
  ring.Push(value * ring.Pop());
  KVE_STEP_DONE();
}
// The popped value is the dividend and the local the divisor.
push_div_by_local : {
  const std::uint32_t divisor = ReadWidth(KVE_LOCAL(step->a), step->width);
  ring.Push(DivideSigned32(ring.Pop(), divisor));
  KVE_STEP_DONE();
}
store_sum_local:
  WriteWidth(KVE_LOCAL(step->a), step->width, ReadWidth(KVE_LOCAL(step->d), 2) + step->k);
  KVE_STEP_DONE();
store_scaled_local:
  WriteWidth(KVE_LOCAL(step->a), step->width, ReadWidth(KVE_LOCAL(step->d), 2) * step->s + step->k);
  KVE_STEP_DONE();
store_scaled_sum:
  WriteWidth(
      KVE_LOCAL(step->a), step->width,
      ReadWidth(KVE_LOCAL(step->d), 2) * step->s + step->k + ReadWidth(KVE_LOCAL(step->b), 2));
  KVE_STEP_DONE();
push_scaled_imm:
  ring.Push(ReadWidth(KVE_LOCAL(step->a), 2) * step->s + step->k);
  KVE_STEP_DONE();
push_local_sum:
  ring.Push(ReadWidth(KVE_LOCAL(step->b), 2) * step->s + ReadWidth(KVE_LOCAL(step->a), 2) +
            step->k);
  KVE_STEP_DONE();
// Values come off in reverse: after pushes of 1, 7 and 9, y is 9, x is 7, and the condition 1
// stores 7.
select_to_local : {
  const std::uint32_t y = ring.Pop();
  const std::uint32_t x = ring.Pop();
  WriteWidth(KVE_LOCAL(step->a), step->width, ring.Pop() != 0 ? x : y);
  KVE_STEP_DONE();
}
add:
  KVE_BINARY(a + b);
sub:
  KVE_BINARY(a - b);
mul:
  KVE_BINARY(a * b);
div:
  KVE_BINARY(DivideSigned32(a, b));
mod:
  KVE_BINARY(RemainderSigned32(a, b));
bit_and:
  KVE_BINARY(a & b);
bit_or:
  KVE_BINARY(a | b);
bit_xor:
  KVE_BINARY(a ^ b);
// Only the low five bits of the count matter, so 33 shifts by 1; C++ leaves a shift of a 32-bit
// value by 32 or more undefined.
shl:
  KVE_BINARY(a << (b & 31));
shr:
  KVE_BINARY(a >> (b & 31));
sar:
  KVE_BINARY(ShiftArithmetic(a, b));
eq:
  KVE_BINARY(a == b);
ne:
  KVE_BINARY(a != b);
// Ring values are unsigned words, so the ordering compares cast them: 0xFFFFFFFF counts as -1 and
// is below 0.
le:
  KVE_BINARY(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b));
ge:
  KVE_BINARY(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b));
lt:
  KVE_BINARY(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b));
gt:
  KVE_BINARY(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b));
logical_and:
  KVE_BINARY(a != 0 && b != 0);
logical_or:
  KVE_BINARY(a != 0 || b != 0);
select : {
  const std::uint32_t y = ring.Pop();
  const std::uint32_t x = ring.Pop();
  ring.Push(ring.Pop() != 0 ? x : y);
  KVE_STEP_DONE();
}
bit_not:
  KVE_UNARY(~a);
logical_not:
  KVE_UNARY(a == 0);
shift_imm:
  KVE_UNARY(ShiftSigned(a, static_cast<std::int8_t>(step->mode)));
add_imm:
  KVE_UNARY(a + step->k);
mul_imm:
  KVE_UNARY(a * step->k);
mul_add_imm:
  KVE_UNARY(ring.Pop() + a * step->k);
div_imm:
  KVE_UNARY(DivideSigned32(a, step->k));
compare_imm:
  KVE_UNARY(EvalCompareOperator(step->mode, a, step->k));
// Each conditional branch twice: within the loop (kBack false) and as the branch back.
#define KVE_BRANCH_STEP(label, ...) \
  label : {                         \
    constexpr bool kBack = false;   \
    __VA_ARGS__                     \
  }                                 \
  label##_back : {                  \
    constexpr bool kBack = true;    \
    __VA_ARGS__                     \
  }

  // The copy keeps the ring index from before the pop. A branch out of the run returns that index
  // and the step's own offset, so the dispatch loop runs the branch again itself: with remaining =
  // 50 and before = 3 it gets 47, the branch not yet counted. store_sum_local_test needs no copy,
  // because Transit leaves the index where it was.
  KVE_BRANCH_STEP(branch_if, {
    const Ring saved = ring;
    const bool taken = ConditionBitsHold(step->s, static_cast<std::int32_t>(ring.Pop()));
    KVE_BRANCHED(taken, saved);
  })
  KVE_BRANCH_STEP(branch_compare_imm, {
    const Ring saved = ring;
    const bool taken = CompareBranchTaken(step->mode, ring.Pop(), step->k);
    KVE_BRANCHED(taken, saved);
  })
  KVE_BRANCH_STEP(branch_compare, {
    const Ring saved = ring;
    const std::uint32_t b = ring.Pop();
    const bool taken = CompareBranchTaken(step->mode, ring.Pop(), b);
    KVE_BRANCHED(taken, saved);
  })
  // The push and the pop leave the value in the ring's next slot.
  KVE_BRANCH_STEP(test_local, {
    const Ring saved = ring;
    const std::uint32_t value = ReadWidth(KVE_LOCAL(step->a), step->width);
    const bool taken = ConditionBitsHold(step->s, static_cast<std::int32_t>(ring.Transit(value)));
    KVE_BRANCHED(taken, saved);
  })
  KVE_BRANCH_STEP(compare_local_imm, {
    const Ring saved = ring;
    const std::uint32_t value = ReadWidth(KVE_LOCAL(step->a), step->width);
    const bool taken = CompareBranchTaken(step->mode, ring.Transit(value), step->k);
    KVE_BRANCHED(taken, saved);
  })
  // The stored value goes through the ring slot as the push and the pop would leave it; a
  // mid-loop exit leaves before the store with the local untouched (the slot then holds what the
  // dispatch loop writes there again).
  KVE_BRANCH_STEP(store_local_test, {
    const Ring saved = ring;
    const std::uint32_t value = ring.Pop();
    const bool taken = ConditionBitsHold(step->s, static_cast<std::int32_t>(ring.Transit(value)));
    if (kBack || !taken) WriteWidth(KVE_LOCAL(step->a), 2, value);
    KVE_BRANCHED(taken, saved);
  })
  KVE_BRANCH_STEP(store_sum_local_test, {
    const std::uint32_t value = ReadWidth(KVE_LOCAL(step->d), 2) + step->k;
    const bool taken = ConditionBitsHold(step->s, static_cast<std::int32_t>(ring.Transit(value)));
    if (kBack || !taken) WriteWidth(KVE_LOCAL(step->a), 2, value);
    KVE_BRANCHED(taken, ring);
  })
jump:
  // Conditional steps that go back have already charged the pass in KVE_BRANCHED and enter at the
  // label below, so only the plain jump charges it here.
  remaining -= loop.pass;
pass_done:
  // Only the slice needs testing again; SP and reach are the same for every pass.
  if (remaining <= loop.pass) return {loop.start, ring.index(), remaining};
  step = first;
  KVE_DISPATCH();

#undef KVE_BRANCH_STEP
#undef KVE_BRANCHED
#undef KVE_UNARY
#undef KVE_BINARY
#undef KVE_STEP_DONE
#undef KVE_DISPATCH
#undef KVE_LOCAL
}

// The template's body is visible only in this source file, so the dispatch loop links against
// these two instantiations; a further ring type would need its own.
template DecodedLoopExit RunDecodedLoop<MaskedEvaluationRing>(const DecodedLoop&,
                                                              MaskedEvaluationRing, std::uint8_t*,
                                                              std::int64_t, std::uint32_t);
template DecodedLoopExit RunDecodedLoop<WrappedEvaluationRing>(const DecodedLoop&,
                                                               WrappedEvaluationRing, std::uint8_t*,
                                                               std::int64_t, std::uint32_t);

}  // namespace kve
