// Runs random code for a bounded number of instructions twice, in two threads of the same shape:
// once through the engine's dispatch loop and once through the plain table loop (one handler call
// per instruction). The loop's fast paths must read and write nothing outside the thread's areas
// (ASan and UBSan watch), and the two runs must leave the same result or fatal report, registers,
// evaluation ring, call trace and memory.
//
// Hot loops are decoded after one to four branches back, so that the decoded forms run on most
// inputs with a loop in them.
//
// Input: a header of 8 bytes (evaluation-stack size choice, stack-area size choice, SP, the
// instruction limit, spare bytes after the code, the hotness and a flag, the number of words to
// push), the
// words, the stack area's bytes, then the code: raw bytes, or with the flag set, bytes that pick
// pieces of typical compiled code (locals stored, pushed and tested, calls, returns) with small
// operands, so that the fused sequences of the loop come up often. Instructions that reach state
// outside the thread (boxes, clipboard, memory watch, shared blocks, user programs, local
// allocation, files, the clock, other threads, debug output) are made undefined for the run, so
// that both runs start from the same engine state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/numeric/little_endian.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/decoded_loops.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/interpreter/reference_dispatch.h"
#include "tools/script_assembler.h"

namespace {

constexpr std::uint32_t kEvaluationWords[] = {8, 16, 6, 1, 0, 4096, 64, 7};
constexpr std::uint32_t kStackSizes[] = {0, 4, 64, 128, 256, 1024, 3, 4096};
constexpr std::uint8_t kOutsideOpcodes[] = {0x70, 0x71, 0x74, 0x75, 0x77, 0x78, 0x79, 0x7A, 0x7B,
                                            0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0xE0, 0xFF};

std::string g_last_box;

struct Input {
  std::uint32_t evaluation_words = 0;
  std::uint32_t stack_size = 0;
  std::uint32_t sp = 0;
  std::uint32_t limit = 1;
  std::uint32_t spare = 0;
  std::uint32_t hotness = 1;
  std::vector<std::uint32_t> pushes;
  std::vector<std::uint8_t> stack;
  std::vector<std::uint8_t> code;
};

// Pieces of compiled code, each picked by one byte and given operands from the bytes after it.
std::vector<std::uint8_t> BuildCode(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> code;
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const auto local = [&] {  // a local descriptor: mostly 32-bit, near SP
    const std::uint8_t b = next();
    const std::uint32_t width = (b & 0xC0) == 0x40 ? (b >> 4) & 3 : 2;
    const std::uint32_t descriptor = width << 14 | (b & 0x0F) * 4;
    code.push_back(static_cast<std::uint8_t>(descriptor));
    code.push_back(static_cast<std::uint8_t>(descriptor >> 8));
  };
  const auto relative = [&] {  // a small displacement
    const auto k = static_cast<std::int16_t>(static_cast<std::int8_t>(next()));
    code.push_back(static_cast<std::uint8_t>(k));
    code.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(k) >> 8));
  };
  const auto var = [&] { kve::tools::AppendSignedLeb128(code, static_cast<std::int8_t>(next())); };
  while (at < size) {
    switch (next() % 14) {
      case 0:
        code.push_back(0x0F);  // store_local
        local();
        break;
      case 1:
        code.push_back(0x19);  // push_local
        local();
        break;
      case 2:
        code.push_back(0x15);  // branch_if, mostly with a relative target
        code.push_back(next() | (at % 4 != 0 ? 8 : 0));
        if ((code.back() & 8) != 0) relative();
        break;
      case 3:
        code.push_back(0x37);  // branch_compare_imm
        code.push_back(next());
        relative();
        var();
        break;
      case 4:
        code.push_back(0xF1);  // store_local_sum_local
        code.push_back((next() & 0x0F) * 4);
        code.push_back(0);
        local();
        var();
        break;
      case 5:
        code.push_back(0x00);  // push_i8
        code.push_back(next());
        break;
      case 6:
        code.push_back(0x12);  // add_sp
        var();
        break;
      case 7:
        code.push_back(0xEE);  // call
        relative();
        break;
      case 8:
        code.push_back(0x17);  // ret
        break;
      case 9:
        code.push_back(0xF5);  // store_local_scaled_sum
        code.push_back((next() & 0x0F) * 4);
        code.push_back(0);
        code.push_back((next() & 0x0F) * 4);
        code.push_back(0);
        relative();
        local();
        relative();
        break;
      case 10:
        code.push_back(0x13);  // jump
        relative();
        break;
      case 11: {  // an operator on the evaluation stack
        static constexpr std::uint8_t kOperators[] = {
            0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
            0x2B, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x38, 0x39, 0x3A, 0x40};
        code.push_back(kOperators[next() % std::size(kOperators)]);
        break;
      }
      case 12: {  // a local with an operator, $1A-$1E
        const auto op = static_cast<std::uint8_t>(0x1A + next() % 5);
        code.push_back(op);
        local();
        if (op <= 0x1B) var();
        if (op == 0x1C) code.push_back(next());
        break;
      }
      default:
        code.push_back(next());  // any byte
        break;
    }
  }
  return code;
}

bool ReadInput(const std::uint8_t* data, std::size_t size, Input& input) {
  if (size < 8) return false;
  input.evaluation_words = kEvaluationWords[data[0] & 7];
  input.stack_size = kStackSizes[data[1] & 7];
  input.sp = kve::ReadU16Le(data + 2);
  // Often a short slice, which may end inside a fused sequence.
  input.limit = (data[4] & 1) != 0 ? 1 + data[5] % 16 : 1 + kve::ReadU16Le(data + 4) % 2048;
  input.spare = data[6] & 0x1F;
  input.hotness = 1 + ((data[6] >> 5) & 3);
  const std::size_t pushes = data[7] % 16;
  std::size_t at = 8;
  for (std::size_t i = 0; i < pushes && at + 4 <= size; ++i, at += 4) {
    input.pushes.push_back(kve::ReadU32Le(data + at));
  }
  const std::size_t stack_bytes = std::min<std::size_t>(input.stack_size, size - at);
  input.stack.assign(data + at, data + at + stack_bytes);
  at += stack_bytes;
  if ((data[6] & 0x80) != 0) {
    input.sp = (data[2] & 0x3F) * 4;  // mostly inside the stack area, where locals run inline
    input.code = BuildCode(data + at, size - at);
  } else {
    input.code.assign(data + at, data + size);
  }
  return !input.code.empty();
}

// Error reports start with the thread's id, which differs between the two threads.
std::string WithoutThreadId(const std::string& report) {
  const std::size_t end = report.find(" ]");
  return end == std::string::npos ? report : report.substr(end);
}

std::string Run(const Input& input, std::uint32_t (*loop)(kve::CThread&, std::uint32_t)) {
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  const auto code_size = static_cast<std::uint32_t>(input.code.size()) + input.spare;
  kve::CThread* thread =
      kve::CreateScriptThread(&head, input.evaluation_words, code_size, input.stack_size);
  thread->AppendProgram(kve::tools::MakeProgramImage(input.code), "fuzz");
  for (std::uint32_t value : input.pushes) thread->Push(value);
  if (!input.stack.empty()) {
    std::memcpy(thread->GetStackBase(), input.stack.data(), input.stack.size());
  }
  thread->SetStackPointer(input.sp);
  g_last_box.clear();
  std::string outcome;
  try {
    outcome = std::to_string(loop(*thread, input.limit));
  } catch (const kve::FatalScriptExit&) {
    outcome = "fatal " + WithoutThreadId(g_last_box);
  }
  outcome += " ip " + std::to_string(thread->GetInstructionPointer()) + " start " +
             std::to_string(thread->GetInstructionStart()) + " sp " +
             std::to_string(thread->GetStackPointer()) + " index " +
             std::to_string(thread->GetEvaluationIndex()) + " calls";
  for (std::uint32_t call : thread->GetCallStack()) outcome += " " + std::to_string(call);
  outcome += " ring";
  for (std::uint32_t i = 0; i < thread->GetEvaluationCapacity(); ++i) {
    outcome += " " + std::to_string(thread->Pop());
  }
  const auto bytes = [&outcome](const std::uint8_t* memory, std::size_t size) {
    outcome.append(" |");
    if (size != 0) outcome.append(reinterpret_cast<const char*>(memory), size);
  };
  bytes(thread->GetCodeBase(), thread->GetCodeAreaEnd());
  bytes(thread->GetStackBase(), thread->GetStackAreaEnd());
  bytes(thread->LocalToHost(0), thread->GetLocalHeapSize());
  head.DeleteFollowingThreads();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kve::SetMessageBoxHandler([](std::string_view text, std::string_view, std::uint32_t) {
    g_last_box = std::string(text);
    return kve::kBoxAnswerOk;
  });
  for (std::uint8_t op : kOutsideOpcodes) kve::SetBasicInstructionHandler(op, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (!ReadInput(data, size, input)) return 0;
  kve::decoded_loops_detail::SetHotnessThreshold(input.hotness);
  if (Run(input, kve::RunThreadInstructions) != Run(input, kve::testing::RunThroughTable)) {
    std::abort();
  }
  return 0;
}
