/*
 * Makes small machine states with bytecode for the interpreter, writes them as a line of text and
 * reads them back, and runs them through a dispatch loop passed in by the caller. The generators
 * draw from one seeded Random, so adding, removing or reordering a draw changes what follows it.
 * RunDispatchCase builds a thread from the case, runs it, and returns its final state as text, so
 * two loops agree on a case when their strings are equal. Instruction groups and the save-data
 * area are shared by the process, so each run resets or replaces them first.
 */
#include "tests/interpreter/dispatch_cases.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/saves/save_data_area.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/vm/group_dispatch.h"
#include "interpreter/vm/instruction_table.h"
#include "tests/interpreter/interpreter_test_support.h"
#include "tests/support/benchmark_programs.h"
#include "tools/script_assembler.h"

namespace kve::testing {
namespace {

using tools::OperandKind;

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Advances the state by a fixed odd step, mixes a copy of it and returns the upper 32 bits. The
  // state itself is never mixed, so a seed of 0 works like any other.
  std::uint32_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
  }
  // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the sequence does not move on.
  std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : Next() % n; }
  // True about once in n draws; for n of 0 or 1 it is true without exception.
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  template <typename T, std::size_t N>
  T Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// Values that make instructions take their interesting paths: edges of the integer range, stack
// and code pointers into the small areas of a case, code offsets, a local-heap pointer and
// pointers that no space has.
std::uint32_t InterestingValue(Random& random) {
  // Ten of the twelve outcomes are chosen kinds of value and the last two are plain random words.
  // Doubled case labels give a kind twice the weight.
  switch (random.Below(12)) {
    case 0:
      return random.Pick({0u, 1u, 2u, 3u, 4u, 7u, 8u, 16u, 100u, 0x10000u});
    case 1:
      return random.Pick({0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFCu, 0x7FFFFFFFu, 0x80000000u,
                          0x80000001u, 0xFFFF8000u, 0x00008000u});
    case 2:
    case 3:
      // Word-aligned offsets 0 to 0x9C. Against the usual 128-byte stack area, the first 32 of the
      // 40 lie inside and the last eight past its end.
      return 0x20000000u | (random.Below(40) * 4);
    case 4:
      return 0x20000000u | random.Below(200);
    case 5:
      return 0x10000000u | random.Below(80);
    case 6:
    case 7:
      return random.Below(96);
    case 8:
      return 0x30000000u | random.Below(64);
    case 9:
      return random.Pick({0x40000000u, 0x2FFFFFFCu, 0x0FFF0000u, 0x20001000u});
    default:
      return random.Next();
  }
}

// The stack area's words: interesting values chosen by the seed.
void FillStackArea(CThread& thread, std::uint32_t seed) {
  // A generator of its own, seeded from the case, lets the formatted text carry one number instead
  // of the whole stack contents. A tail shorter than four bytes is left as it was.
  Random random(seed);
  std::uint8_t* base = thread.GetStackBase();
  for (std::uint32_t at = 0; at + 4 <= thread.GetStackAreaEnd(); at += 4) {
    const std::uint32_t value = InterestingValue(random);
    std::memcpy(base + at, &value, 4);
  }
}

// 32-bit FNV-1a: the byte is mixed in by xor before the multiplication. Empty input gives the
// starting value 0x811C9DC5.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 0x811C9DC5;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x01000193;
  return hash;
}

// "0" for memory that is all zero (most of the local heap and the save-data area), else a hash.
std::string Digest(const std::uint8_t* data, std::size_t size) {
  // Compares blocks of up to 4096 bytes with zeros and stops at the first that differs; the hash
  // then covers the area from its beginning. With size 0 neither loop nor hash reads data, so an
  // absent area also gives "0".
  static const std::uint8_t kZeros[4096] = {};
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(size - at, sizeof kZeros);
    if (std::memcmp(data + at, kZeros, n) != 0) break;
    at += n;
  }
  if (at >= size) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "%X", Fnv1a(data, size));
  return text;
}

// Upper-case digits without a prefix, the form ParseNumber reads back in base 16.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Joins with commas, so {1, 0xA0} gives "1,A0". An empty list gives "-", which ParseDispatchCase
// takes as no words.
std::string HexList(const std::vector<std::uint32_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ",") + Hex(values[i]);
  return text.empty() ? "-" : text;
}

// Error reports start with the thread's id, which counts every thread of the process.
std::string WithoutThreadId(const std::string& report) {
  // Two runs of one case use two threads, whose ids would make equal reports differ. "Thread [ 12
  // ] x" becomes "Thread [ # ] x"; text without this beginning, or with no space after the id, is
  // returned unchanged.
  const std::string prefix = "Thread [ ";
  if (report.rfind(prefix, 0) != 0) return report;
  const std::size_t end = report.find(' ', prefix.size());
  return end == std::string::npos ? report : prefix + "#" + report.substr(end);
}

void AppendLeb(std::vector<std::uint8_t>& out, std::int32_t value) {
  tools::AppendSignedLeb128(out, value);
}

// A LEB128 operand: mostly an interesting value, sometimes an over-long or unfinished encoding.
void AppendVar(std::vector<std::uint8_t>& out, Random& random) {
  switch (random.Below(10)) {
    case 0:  // six bytes for a small value
      out.insert(out.end(), {0x81, 0x80, 0x80, 0x80, 0x80, 0x00});
      return;
    case 1:  // five bytes, the last one with high bits set
      out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
      return;
    case 2:
      // The limits of a one-byte signed encoding: 63 and -64 fit in seven bits, while 64 and -65
      // need a second byte.
      AppendLeb(out, static_cast<std::int32_t>(random.Pick({63u, 64u, 0xFFFFFFC0u, 0xFFFFFFBFu})));
      return;
    default:
      AppendLeb(out, static_cast<std::int32_t>(
                         random.OneIn(2) ? random.Pick({0u, 1u, 4u, 0xFFFFFFFFu, 0xFFFFFFFCu})
                                         : InterestingValue(random)));
  }
}

// A distance below SP: mostly that of a word inside the stack area, sometimes any.
std::uint16_t Distance(Random& random, std::uint32_t sp, std::uint32_t stack_size) {
  // The address is SP minus the distance, so with SP at 64 this gives multiples of 4 from 4 to 64,
  // the last being the word at offset 0. An SP of 0 or past the area has no such range and goes
  // straight to the cases below.
  if (sp >= 4 && sp <= stack_size && !random.OneIn(3)) {
    return static_cast<std::uint16_t>(4 + random.Below(sp / 4) * 4);
  }
  switch (random.Below(4)) {
    case 0:
      return static_cast<std::uint16_t>(random.Below(65536));
    case 1:
      // Exactly SP reaches offset 0; 4 or 8 more reaches below the start of the stack area.
      return static_cast<std::uint16_t>(sp + random.Below(3) * 4);
    case 2:
      // Distances under 4 make a word straddle SP or start at it, and odd ones are unaligned.
      return static_cast<std::uint16_t>(random.Below(8));
    default:
      return static_cast<std::uint16_t>(random.Below(34) * 4);
  }
}

// The state an operand is chosen against. The field at holds the address of the instruction's
// opcode, not of the operand, because relative displacements count from the opcode.
struct OperandContext {
  std::uint32_t at = 0;
  std::uint32_t code_size = 0;
  std::uint32_t sp = 0;
  std::uint32_t stack_size = 0;
};

// Appends one operand of the given kind in its encoded form. Composite kinds call back into this
// function with the same context, so a displacement behind a condition byte still counts from the
// opcode.
void AppendOperand(std::vector<std::uint8_t>& out, OperandKind kind, Random& random,
                   const OperandContext& context) {
  using K = OperandKind;
  switch (kind) {
    case K::kNone:
      return;
    case K::kI8:
      out.push_back(random.OneIn(2) ? random.Pick({0, 1, 2, 4, 31, 32, 33, 0xFF, 0xFE, 0xE0, 0x80})
                                    : static_cast<std::uint8_t>(random.Next()));
      return;
    case K::kU8:
      out.push_back(random.OneIn(3) ? random.Pick({0, 1, 2, 3, 8, 9, 10, 0x80, 0x82, 0xC0, 0x28})
                                    : static_cast<std::uint8_t>(random.Next()));
      return;
    case K::kI16:
      AppendU16(out, random.OneIn(2) ? random.Pick({0u, 1u, 2u, 4u, 0xFFFFu, 0xFFFCu, 0x8000u})
                                     : random.Next());
      return;
    case K::kRel16: {
      // Mostly a target inside the code area, sometimes outside it or at offset 0.
      const std::uint32_t target = random.OneIn(5)    ? random.Next() & 0xFFFF
                                   : random.OneIn(10) ? 0
                                                      : random.Below(context.code_size + 8);
      // Only the low 16 bits are written, so a backward jump wraps: from 0x20 to 0x10 the
      // difference is stored as 0xFFF0.
      AppendU16(out, target - context.at);
      return;
    }
    case K::kU16:
    case K::kOff16:
      AppendU16(out, Distance(random, context.sp, context.stack_size));
      return;
    case K::kLoc:
      // A local's descriptor keeps the width code in the top two bits and the distance in the
      // lower 14. The mask stops a large distance from spilling into the width.
      AppendU16(out, (random.Below(4) << 14) |
                         (Distance(random, context.sp, context.stack_size) & 0x3FFF));
      return;
    case K::kI32:
    case K::kU32:
      AppendU32(out, InterestingValue(random));
      return;
    case K::kI64:
      AppendU32(out, random.Next());
      AppendU32(out, random.Next());
      return;
    case K::kVar:
      AppendVar(out, random);
      return;
    case K::kTyped: {
      const std::uint32_t width = random.Below(4);
      const std::uint32_t value = random.OneIn(2) ? random.Below(16) : InterestingValue(random);
      // The width code sits in the low two bits below the value: value 5 with width 2 is encoded
      // as 22. The shift drops the top two bits of a large value.
      AppendLeb(out, static_cast<std::int32_t>(value << 2 | width));
      return;
    }
    case K::kCondRel:
      // Bit 3 is forced on and the other bits stay random, so 0x53 becomes 0x5B; a 16-bit
      // displacement follows the byte.
      out.push_back(static_cast<std::uint8_t>((random.Next() & 0xF7) | 8));
      AppendOperand(out, K::kRel16, random, context);
      return;
    case K::kLocList: {
      const std::uint32_t n = random.Below(4);
      out.push_back(static_cast<std::uint8_t>(n));
      // The count byte is one less than the number of descriptors: n = 0 is followed by one, n = 3
      // by four, nine bytes in total.
      for (std::uint32_t i = 0; i <= n; ++i) AppendOperand(out, K::kLoc, random, context);
      return;
    }
  }
}

// The encodings whose handlers stay inside the thread and its script memory. Allocating local
// memory is left to the whole programs: random sizes would grow the heap to hundreds of MiB.
bool IsCovered(const tools::InstructionEncoding& encoding) {
  // Encodings with a second opcode byte belong to groups and are left out. $03 and $0B are
  // excluded below because their operand lists are not fixed; MakeDispatchCases adds them through
  // MakeCountedInstruction.
  if (encoding.second != tools::kSingleByte) return false;
  const std::uint8_t op = encoding.first;
  return (op < 0x70 && op != 0x03 && op != 0x0B) || (op >= 0xE2 && op <= 0xFB);
}

std::vector<std::uint8_t> MakeInstruction(const tools::InstructionEncoding& encoding,
                                          Random& random, const OperandContext& context) {
  // Operands follow the opcode in the order of the encoding table, and the context stays at the
  // opcode throughout.
  std::vector<std::uint8_t> code{encoding.first};
  for (OperandKind kind : encoding.operands) AppendOperand(code, kind, random, context);
  return code;
}

// $03 and $0B, whose operands depend on their own first operand byte.
std::vector<std::uint8_t> MakeCountedInstruction(std::uint8_t op, Random& random) {
  std::vector<std::uint8_t> code{op};
  if (op == 0x0B) {
    // Counts 0 to 8 are followed by that many bytes. A count of 0xFF gets just twelve, which keeps
    // the case short while the count runs far past its data.
    const std::uint32_t n = random.OneIn(6) ? 0xFF : random.Below(9);
    code.push_back(static_cast<std::uint8_t>(n));
    for (std::uint32_t i = 0; i < std::min(n, 12u); ++i) code.push_back(random.Next() & 0xFF);
    return code;
  }
  const std::uint8_t form =
      random.OneIn(2) ? random.Below(5) : random.Pick({0x80, 0x81, 0x82, 0x83, 0x84, 0xFF});
  code.push_back(form);
  // Forms below 0x80 take one more variable-length operand than their number, so form 0 has one
  // and form 4 has five. The others get eight raw bytes.
  if (form < 0x80) {
    for (std::uint32_t i = 0; i <= form; ++i) AppendVar(code, random);
  } else {
    for (std::uint32_t i = 0; i < 8; ++i) code.push_back(random.Next() & 0xFF);
  }
  return code;
}

// Draws everything but the code. The code area's size and the limit keep their defaults, which
// callers may replace. Up to ten values are pushed, so they can outnumber the usual eight
// evaluation words.
DispatchCase MakeState(Random& random) {
  DispatchCase c;
  c.at = random.Below(48);
  c.evaluation_words = random.OneIn(5) ? random.Pick({0u, 1u, 6u, 16u}) : 8;
  const std::uint32_t pushes = random.Below(11);
  for (std::uint32_t i = 0; i < pushes; ++i) c.pushes.push_back(InterestingValue(random));
  c.stack_size = random.OneIn(6) ? random.Pick({0u, 4u, 64u}) : 128;
  // SP is a multiple of 4 in each branch. The common one gives 0 to 136, a little past the end of
  // a 128-byte area, and 0xFFFFFFF0 tests address arithmetic that wraps.
  c.sp =
      random.OneIn(4) ? random.Pick({0u, 4u, 124u, 128u, 132u, 0xFFFFFFF0u}) : random.Below(35) * 4;
  c.stack_seed = random.Next();
  return c;
}

// Small forms of the interpreter benchmark's programs, run to their end.
std::vector<DispatchCase> WholePrograms() {
  std::vector<DispatchCase> cases;
  for (const std::vector<std::uint8_t>& code : {SumProgram(30), FibProgram(7), CopyProgram(16)}) {
    DispatchCase c;
    c.code = code;
    c.limit = 100000;
    // Sixteen bytes of code area remain beyond the program's own bytes.
    c.code_size = static_cast<std::uint32_t>(code.size()) + 16;
    c.stack_size = 256;
    c.evaluation_words = 16;
    cases.push_back(c);
  }
  return cases;
}

// The whole text must be digits of the base and fit in T. An empty piece, a sign, a "0x" prefix or
// trailing characters fail.
template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

// One line of key=value fields separated by spaces, with numbers in hexadecimal, that
// ParseDispatchCase turns back into the same case. Nine fields are written, and runs is added as a
// tenth when it is not 1. A new field needs a matching change to the parser's keys and field
// count.
std::string FormatDispatchCase(const DispatchCase& c) {
  std::string code;
  for (std::uint8_t byte : c.code) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    code += text;
  }
  return "code=" + code + " at=" + Hex(c.at) + " area=" + Hex(c.code_size) +
         " words=" + Hex(c.evaluation_words) + " push=" + HexList(c.pushes) +
         " stack=" + Hex(c.stack_size) + " sp=" + Hex(c.sp) + " seed=" + Hex(c.stack_seed) +
         " limit=" + Hex(c.limit) + (c.runs != 1 ? " runs=" + Hex(c.runs) : "");
}

// Takes the fields in any order and returns nothing on an unknown key, a malformed number or a
// wrong number of fields. Two spaces in a row make an empty field without '=', which is refused
// too.
std::optional<DispatchCase> ParseDispatchCase(std::string_view text) {
  DispatchCase c;
  int fields = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view field = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    bool ok = true;
    if (key == "code") {
      // Two digits make a byte. A single digit left at the end is skipped here and caught by the
      // length check after the loop.
      for (std::size_t i = 0; ok && i + 1 < value.size(); i += 2) {
        std::uint8_t byte = 0;
        ok = ParseNumber(value.substr(i, 2), byte, 16);
        c.code.push_back(byte);
      }
      ok = ok && value.size() % 2 == 0;
    } else if (key == "push") {
      for (std::string_view rest = value; ok && rest != "-" && !rest.empty();) {
        const std::size_t comma = rest.find(',');
        std::uint32_t word = 0;
        ok = ParseNumber(rest.substr(0, comma), word, 16);
        c.pushes.push_back(word);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else {
      // The pointers and the keys below are matched by position, so both lists must keep the same
      // order.
      std::uint32_t* targets[] = {&c.at,         &c.code_size, &c.evaluation_words,
                                  &c.stack_size, &c.sp,        &c.stack_seed,
                                  &c.limit,      &c.runs};
      const std::string_view keys[] = {"at", "area", "words", "stack",
                                       "sp", "seed", "limit", "runs"};
      const auto found = std::find(std::begin(keys), std::end(keys), key);
      ok = found != std::end(keys) && ParseNumber(value, *targets[found - std::begin(keys)], 16);
    }
    if (!ok) return std::nullopt;
    ++fields;
  }
  // A cut-off line has too few fields and is refused. Ten are accepted only with runs other than
  // 1, since the formatter leaves out runs=1.
  if (fields != 9 && !(fields == 10 && c.runs != 1)) return std::nullopt;
  return c;
}

namespace {

// Empties, for its lifetime, the groups whose instructions reach past the thread (shared blocks,
// files, the clock, other threads, debug output). A run may jump into operand bytes and meet one
// of them; the loops must then both stop at the same fatal report, not touch the machine or read
// a clock.
class OutsideGroupsEmptied {
 public:
  OutsideGroupsEmptied() {
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
      // The table is copied before its handlers are replaced with null, the mark of an undefined
      // instruction.
      saved_[i] = *GroupInstructionTable(kGroups[i]);
      GroupInstructionTable(kGroups[i])->fill(nullptr);
    }
  }
  ~OutsideGroupsEmptied() {
    // Being a destructor, this also puts the handlers back when a run is left by an exception, so
    // later tests in the process find them in place.
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
      *GroupInstructionTable(kGroups[i]) = saved_[i];
    }
  }
  OutsideGroupsEmptied(const OutsideGroupsEmptied&) = delete;
  OutsideGroupsEmptied& operator=(const OutsideGroupsEmptied&) = delete;

 private:
  static constexpr std::uint8_t kGroups[] = {0x7F, 0x80, 0x81, 0xE0};
  InstructionTable saved_[std::size(kGroups)];
};

}  // namespace

// Runs one case from a fresh thread and describes the outcome as text. A fatal script error
// becomes part of that text rather than leaving the function, so a failing case can be compared
// like any other.
std::string RunDispatchCase(const DispatchCase& c, DispatchLoop loop) {
  // Declared first, so it is destroyed last and the groups stay empty for the harness's whole
  // life.
  const OutsideGroupsEmptied outside_groups;
  ClearSaveDataArea();
  ThreadHarness harness(c.code_size, c.stack_size, c.evaluation_words);
  CThread& thread = harness.thread();
  // The program record covers the case's code, so that reports name it.
  const std::uint32_t used =
      std::min<std::uint32_t>(c.code_size, c.at + static_cast<std::uint32_t>(c.code.size()));
  // Zeros are loaded first to create the program record, then the case's bytes are copied over
  // them at c.at. With an area of 0x40, at 0x30 and 0x20 bytes of code, the record ends at 0x40
  // and the copy stops after 0x10 bytes.
  harness.Load(std::vector<std::uint8_t>(used, 0), "dispatch");
  // Without this check a start beyond the area would make the subtraction below wrap to a huge
  // length.
  if (c.at < c.code_size) {
    std::memcpy(thread.GetCodeBase() + c.at, c.code.data(),
                std::min<std::size_t>(c.code.size(), c.code_size - c.at));
  }
  for (std::uint32_t value : c.pushes) thread.Push(value);
  if (thread.GetStackBase() != nullptr) FillStackArea(thread, c.stack_seed);
  // Set directly after the pushes and the fill, so SP may hold a value outside the stack area when
  // the loop starts.
  thread.SetStackPointer(c.sp);
  thread.SetInstructionPointer(c.at);

  // Must exist before the loop starts, since the catch block below takes the report from the boxes
  // recorded during the run.
  BoxRecorder boxes;
  std::string result;
  std::string message = "-";
  std::string report = "-";
  try {
    // Each run's result, and where every run but the last stopped.
    for (std::uint32_t run = 1;; ++run) {
      // The same thread continues over up to c.runs slices of c.limit. A stop other than
      // kHandlerNext ends the case early.
      const std::uint32_t stop = loop(thread, c.limit);
      result += Hex(stop);
      if (stop != kHandlerNext || run >= c.runs) break;
      // Records the instruction start, instruction pointer and evaluation index between slices, so
      // loops that stop at different places differ here even if they finish alike.
      result += "@" + Hex(thread.GetInstructionStart()) + "/" +
                Hex(thread.GetInstructionPointer()) + "/" + Hex(thread.GetEvaluationIndex()) + ",";
    }
  } catch (const FatalScriptExit&) {
    result += "fatal";
    if (!boxes.boxes().empty()) {
      // Takes the newest box. The message is its last line, or the whole text if there is no line
      // break, while the hash covers the entire report so that a difference in earlier lines shows
      // too.
      const std::string text = WithoutThreadId(boxes.boxes().back().text);
      message = text.substr(text.rfind('\n') + 1);
      report = Hex(Fnv1a(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
  }
  // These are read before the pops below, which change the evaluation state.
  const std::uint32_t ip = thread.GetInstructionPointer();
  const std::uint32_t start = thread.GetInstructionStart();
  const std::uint32_t index = thread.GetEvaluationIndex();
  std::vector<std::uint32_t> ring;
  // Pops as many words as the evaluation storage holds, so the comparison covers leftover words as
  // well as live ones. A capacity of 0 still gets one pop.
  for (std::uint32_t i = 0; i < std::max(thread.GetEvaluationCapacity(), 1u); ++i) {
    ring.push_back(thread.Pop());
  }
  const std::span<const std::uint8_t> save = GetSaveDataArea();
  return "result=" + result + " ip=" + Hex(ip) + " start=" + Hex(start) +
         " sp=" + Hex(thread.GetStackPointer()) + " index=" + Hex(index) +
         " ring=" + HexList(ring) + " calls=" + HexList(thread.GetCallStack()) +
         " code=" + Digest(thread.GetCodeBase(), thread.GetCodeAreaEnd()) +
         " stack=" + Digest(thread.GetStackBase(), thread.GetStackAreaEnd()) +
         " heap=" + Hex(thread.GetLocalHeapSize()) + "/" +
         Digest(thread.LocalToHost(0), thread.GetLocalHeapSize()) +
         " save=" + Digest(save.data(), save.size()) +
         " boxes=" + Hex(static_cast<std::uint32_t>(boxes.boxes().size())) + " report=" + report +
         " message=" + message;
}

// With variants = 10, each instruction kind gets thirteen cases, ten plain and three near the end
// of the code area. Undefined opcodes, 80 mixed runs and the whole programs follow.
std::vector<DispatchCase> MakeDispatchCases(std::uint32_t seed, std::uint32_t variants) {
  Random random(seed);
  std::vector<DispatchCase> cases;
  std::vector<const tools::InstructionEncoding*> covered;
  for (const tools::InstructionEncoding& encoding : tools::InstructionEncodings()) {
    if (IsCovered(encoding)) covered.push_back(&encoding);
  }
  // Indexes below covered.size() select a table encoding; the next two stand for $03 and $0B,
  // which is why kinds is two larger.
  auto instruction = [&](std::size_t which, const DispatchCase& state) {
    const OperandContext context{state.at, state.code_size, state.sp, state.stack_size};
    if (which == covered.size()) return MakeCountedInstruction(0x03, random);
    if (which == covered.size() + 1) return MakeCountedInstruction(0x0B, random);
    return MakeInstruction(*covered[which], random, context);
  };
  const std::size_t kinds = covered.size() + 2;
  for (std::size_t which = 0; which < kinds; ++which) {
    for (std::uint32_t v = 0; v < variants; ++v) {
      DispatchCase c = MakeState(random);
      c.code = instruction(which, c);
      cases.push_back(c);
    }
    // Cut short by the code area's end, fitting exactly, and a few bytes either side of it.
    for (std::uint32_t v = 0; v < 3; ++v) {
      DispatchCase c = MakeState(random);
      c.code = instruction(which, c);
      const auto length = static_cast<std::uint32_t>(c.code.size());
      // With at = 0x10 and five bytes of code, the first variant ends the area between 0x11 and
      // 0x15, the other two between 0x15 and 0x28.
      c.code_size = c.at + (v == 0 ? 1 + random.Below(length) : length + random.Below(20));
      cases.push_back(c);
    }
  }
  // Undefined opcodes, and undefined sub-opcodes of a group.
  for (std::uint32_t op = 0; op < 256; ++op) {
    if (BasicInstructionTable()[op] != nullptr) continue;
    DispatchCase c = MakeState(random);
    c.code = {static_cast<std::uint8_t>(op), 0x00};
    cases.push_back(c);
  }
  for (std::uint8_t sub : {0x01, 0x7F, 0xFF}) {
    DispatchCase c = MakeState(random);
    c.code = {0x7F, sub};
    cases.push_back(c);
  }
  // Short runs of several instructions; jumps may land anywhere in them.
  for (std::uint32_t v = 0; v < variants * 8; ++v) {
    DispatchCase c = MakeState(random);
    const std::uint32_t count = 2 + random.Below(5);
    for (std::uint32_t i = 0; i < count; ++i) {
      // A copy of the state moved past the bytes already placed, so relative targets are computed
      // from the address where the next instruction will really stand.
      DispatchCase at_end = c;
      at_end.at = c.at + static_cast<std::uint32_t>(c.code.size());
      const std::vector<std::uint8_t> next = instruction(random.Below(kinds), at_end);
      c.code.insert(c.code.end(), next.begin(), next.end());
    }
    // Two steps beyond the number of instructions leave room for a jump back to repeat some of
    // them.
    c.limit = count + 2;
    cases.push_back(c);
  }
  for (const DispatchCase& c : WholePrograms()) cases.push_back(c);
  return cases;
}

// Makes an optional store to a local, a push of a local and then usually a conditional branch, the
// sequence that ends a counted loop. The variations break the pattern in one place or another, so
// a loop that handles the sequence as a unit is also compared on near misses.
std::vector<DispatchCase> MakeFusedSequenceCases(std::uint32_t seed, std::uint32_t count) {
  Random random(seed);
  std::vector<DispatchCase> cases;
  for (std::uint32_t v = 0; v < count; ++v) {
    DispatchCase c = MakeState(random);
    // Mostly the same 32-bit local throughout, sometimes another distance or width.
    const std::uint16_t distance = Distance(random, c.sp, c.stack_size) & 0x3FFF;
    // Width and distance vary independently, each in about one draw of five. The common form for
    // distance 4 is 0x8004, stored as 04 80.
    auto descriptor = [&] {
      const std::uint32_t width = random.OneIn(5) ? random.Below(4) : 2;
      const std::uint32_t at = random.OneIn(5) ? Distance(random, c.sp, c.stack_size) : distance;
      return (width << 14) | (at & 0x3FFF);
    };
    std::vector<std::uint8_t>& code = c.code;
    switch (random.Below(3)) {
      case 0:  // store_local
        code.push_back(0x0F);
        AppendU16(code, descriptor());
        break;
      case 1:  // store_local_sum_local
        code.push_back(0xF1);
        // This operand is a plain distance without a width. One time in six bit 14 or 15 is set,
        // giving a distance beyond what a descriptor can hold.
        AppendU16(code,
                  random.OneIn(6) ? (random.OneIn(2) ? 0x4000 : 0x8000) | distance : distance);
        AppendU16(code, descriptor());
        AppendVar(code, random);
        break;
      default:
        break;
    }
    code.push_back(0x19);
    AppendU16(code, descriptor());
    // Taken before the next opcode is appended, so at is that opcode's own address, from which its
    // displacement counts.
    const OperandContext here{c.at + static_cast<std::uint32_t>(code.size()), c.code_size, c.sp,
                              c.stack_size};
    switch (random.Below(4)) {
      case 0:
      case 1:
        code.push_back(0x15);
        if (random.OneIn(3)) {  // the usual end of a counted loop: jump back while above 0
          code.push_back(0x0A);
          AppendOperand(code, OperandKind::kRel16, random, here);
          break;
        }
        // One time in five the condition byte is arbitrary and no displacement is appended after
        // it.
        AppendOperand(code, random.OneIn(5) ? OperandKind::kU8 : OperandKind::kCondRel, random,
                      here);
        break;
      case 2:
        code.push_back(0x37);
        AppendOperand(code, OperandKind::kU8, random, here);
        AppendOperand(code, OperandKind::kRel16, random, here);
        AppendOperand(code, OperandKind::kVar, random, here);
        break;
      default:
        // Puts a different opcode after the push, without appending operands for it.
        code.push_back(static_cast<std::uint8_t>(random.Pick({0x3B, 0x20, 0x19, 0x17})));
        break;
    }
    // The slice may end before, inside or after the sequence; near the code area's end, too.
    c.limit = 1 + random.Below(5);
    if (random.OneIn(4))
      c.code_size = c.at + static_cast<std::uint32_t>(code.size()) + random.Below(20);
    cases.push_back(c);
  }
  return cases;
}

// Low byte first. Bits above 16 are dropped, which callers rely on for negative displacements:
// 0xFFFFFFF0 is written as F0 FF.
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendU16(out, value);
  AppendU16(out, value >> 16);
}

}  // namespace kve::testing
