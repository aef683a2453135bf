// The script programs of the interpreter benchmark, sized by a parameter so that the tests can run
// small forms of them: a loop summing n down to 1, Fibonacci through recursive calls, and a loop
// copying words between two blocks of local memory. Each leaves its answer on the evaluation
// stack and returns from the outermost level.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/script_assembler.h"

namespace kve::testing {

// Leaves n (n + 1) / 2, as a compiler would fuse the loop: sum := i x 1 + 0 + sum, i := i - 1
// (i + step with another step, while i > 0).
inline std::vector<std::uint8_t> SumProgram(std::int32_t n, std::int32_t step = -1) {
  using tools::Local;
  using I = std::int64_t;
  tools::ScriptAssembler s;
  const tools::Label loop = s.NewLabel();
  s.Emit("add_sp", {I(8)});
  s.Emit("push_i8", {I(0)}).Emit("store_local", {Local{2, 8}});
  s.Emit("push_i32", {I(n)}).Emit("store_local", {Local{2, 4}});
  s.Bind(loop);
  s.Emit("store_local_scaled_sum", {I(8), I(8), I(0), Local{2, 4}, I(1)});
  s.Emit("store_local_sum_local", {I(4), Local{2, 4}, I(step)});
  s.Emit("push_local", {Local{2, 4}}).Emit("branch_if_to", {I(2), loop});
  s.Emit("push_local", {Local{2, 8}});
  s.Emit("add_sp", {I(-8)}).Emit("ret");
  return s.Finish();
}

// Leaves fib(n); the function takes n on the evaluation stack and keeps it in a local.
inline std::vector<std::uint8_t> FibProgram(std::int32_t n) {
  using tools::Local;
  using I = std::int64_t;
  tools::ScriptAssembler s;
  const tools::Label fib = s.NewLabel(), base = s.NewLabel();
  s.Emit("push_i32", {I(n)}).Emit("call", {fib}).Emit("ret");
  s.Bind(fib);
  s.Emit("add_sp", {I(4)}).Emit("store_local", {Local{2, 4}});
  s.Emit("push_local", {Local{2, 4}});
  s.Emit("branch_compare_imm", {I(0x80 | 2), base, I(2)});  // n < 2
  s.Emit("push_local_add", {Local{2, 4}, I(-1)}).Emit("call", {fib});
  s.Emit("push_local_add", {Local{2, 4}, I(-2)}).Emit("call", {fib});
  s.Emit("add").Emit("add_sp", {I(-4)}).Emit("ret");
  s.Bind(base);
  s.Emit("push_local", {Local{2, 4}}).Emit("add_sp", {I(-4)}).Emit("ret");
  return s.Finish();
}

// Copies the words through pointers and leaves the count, 0. Locals: the source pointer at
// SP - 4, the destination pointer at SP - 8, the count at SP - 12.
inline std::vector<std::uint8_t> CopyProgram(std::int32_t words) {
  using tools::Local;
  using I = std::int64_t;
  tools::ScriptAssembler s;
  const tools::Label loop = s.NewLabel();
  s.Emit("add_sp", {I(12)});
  s.Emit("push_i32", {I(words) * 4}).Emit("alloc_local").Emit("store_local", {Local{2, 4}});
  s.Emit("push_i32", {I(words) * 4}).Emit("alloc_local").Emit("store_local", {Local{2, 8}});
  s.Emit("push_i32", {I(words)}).Emit("store_local", {Local{2, 12}});
  s.Bind(loop);
  s.Emit("push_local", {Local{2, 8}}).Emit("load_local_offset", {Local{2, 4}, tools::Typed{2, 0}});
  s.Emit("store", {I(2)});
  s.Emit("store_local_sum_local", {I(4), Local{2, 4}, I(4)});
  s.Emit("store_local_sum_local", {I(8), Local{2, 8}, I(4)});
  s.Emit("store_local_sum_local", {I(12), Local{2, 12}, I(-1)});
  s.Emit("push_local", {Local{2, 12}}).Emit("branch_if_to", {I(2), loop});
  s.Emit("push_local", {Local{2, 12}});
  s.Emit("add_sp", {I(-12)}).Emit("ret");
  return s.Finish();
}

}  // namespace kve::testing
