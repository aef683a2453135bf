// The script interpreter against Lua 5.4 on three small programs: an integer loop summing 1..N,
// recursive Fibonacci through calls, and a loop copying words through pointers. After the usual
// table it prints, for each program, the interpreter's time divided by Lua's (below 1: the
// interpreter is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "tools/script_assembler.h"

namespace {

using kve::tools::Label;
using kve::tools::Local;
using kve::tools::ScriptAssembler;
using kve::tools::Typed;

constexpr std::int64_t kSumCount = 1000000;
constexpr std::int64_t kFibArgument = 25;
constexpr std::int64_t kCopyWords = 65536;

std::int64_t I(std::int64_t v) { return v; }

std::vector<std::uint8_t> SumProgram() {
  ScriptAssembler s;
  const Label loop = s.NewLabel();
  s.Emit("add_sp", {I(8)});
  s.Emit("push_i8", {I(0)}).Emit("store_local", {Local{2, 8}});
  s.Emit("push_i32", {kSumCount}).Emit("store_local", {Local{2, 4}});
  s.Bind(loop);
  // sum := i x 1 + 0 + sum, then i := i - 1, as a compiler would fuse them
  s.Emit("store_local_scaled_sum", {I(8), I(8), I(0), Local{2, 4}, I(1)});
  s.Emit("store_local_sum_local", {I(4), Local{2, 4}, I(-1)});
  s.Emit("push_local", {Local{2, 4}}).Emit("branch_if_to", {I(2), loop});
  s.Emit("push_local", {Local{2, 8}});
  s.Emit("add_sp", {I(-8)}).Emit("ret");
  return s.Finish();
}

std::vector<std::uint8_t> FibProgram() {
  ScriptAssembler s;
  const Label fib = s.NewLabel(), base = s.NewLabel();
  s.Emit("push_i8", {kFibArgument}).Emit("call", {fib}).Emit("ret");
  s.Bind(fib);  // n on the evaluation stack -> fib(n)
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

// Locals: source pointer at SP - 4, destination pointer at SP - 8, count at SP - 12.
std::vector<std::uint8_t> CopyProgram() {
  ScriptAssembler s;
  const Label loop = s.NewLabel();
  s.Emit("add_sp", {I(12)});
  s.Emit("push_i32", {kCopyWords * 4}).Emit("alloc_local").Emit("store_local", {Local{2, 4}});
  s.Emit("push_i32", {kCopyWords * 4}).Emit("alloc_local").Emit("store_local", {Local{2, 8}});
  s.Emit("push_i32", {kCopyWords}).Emit("store_local", {Local{2, 12}});
  s.Bind(loop);
  s.Emit("push_local", {Local{2, 8}}).Emit("load_local_offset", {Local{2, 4}, Typed{2, 0}});
  s.Emit("store", {I(2)});
  s.Emit("store_local_sum_local", {I(4), Local{2, 4}, I(4)});
  s.Emit("store_local_sum_local", {I(8), Local{2, 8}, I(4)});
  s.Emit("store_local_sum_local", {I(12), Local{2, 12}, I(-1)});
  s.Emit("push_local", {Local{2, 12}}).Emit("branch_if_to", {I(2), loop});
  s.Emit("push_local", {Local{2, 12}});
  s.Emit("add_sp", {I(-12)}).Emit("ret");
  return s.Finish();
}

std::uint32_t RunScript(const std::vector<std::uint8_t>& code) {
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 4096, 0x10000, 0x10000);
  thread->AppendProgram(kve::tools::MakeProgramImage(code), "bench");
  while (kve::RunThreadInstructions(*thread, 1u << 30) != kve::kHandlerThreadEnded) {
  }
  const std::uint32_t result = thread->Pop();
  head.DeleteFollowingThreads();
  return result;
}

void BenchScript(benchmark::State& state, std::vector<std::uint8_t> (*make)(),
                 std::uint32_t expected) {
  const std::vector<std::uint8_t> code = make();
  for (auto _ : state) {
    const std::uint32_t result = RunScript(code);
    if (result != expected) state.SkipWithError("wrong result");
  }
}

const char* kLuaSum = "local s = 0 for i = 1, 1000000 do s = s + i end return s";
const char* kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return fib(25)";
const char* kLuaCopy =
    "local src, dst = {}, {} for i = 1, 65536 do src[i] = 0 end "
    "for i = 1, 65536 do dst[i] = src[i] end return #dst";

void BenchLua(benchmark::State& state, const char* source, lua_Integer expected) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_loadstring(lua, source) != LUA_OK) state.SkipWithError("lua load");
  for (auto _ : state) {
    lua_pushvalue(lua, -1);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK || lua_tointeger(lua, -1) != expected) {
      state.SkipWithError("lua result");
    }
    lua_pop(lua, 1);
  }
  lua_close(lua);
}

constexpr std::uint32_t kSumExpected = static_cast<std::uint32_t>(kSumCount * (kSumCount + 1) / 2);

void BM_Interpreter_Sum(benchmark::State& state) { BenchScript(state, SumProgram, kSumExpected); }
void BM_Lua_Sum(benchmark::State& state) {
  BenchLua(state, kLuaSum, kSumCount * (kSumCount + 1) / 2);
}
void BM_Interpreter_Fib(benchmark::State& state) { BenchScript(state, FibProgram, 75025); }
void BM_Lua_Fib(benchmark::State& state) { BenchLua(state, kLuaFib, 75025); }
void BM_Interpreter_Copy(benchmark::State& state) { BenchScript(state, CopyProgram, 0); }
void BM_Lua_Copy(benchmark::State& state) { BenchLua(state, kLuaCopy, kCopyWords); }

BENCHMARK(BM_Interpreter_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Copy)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\ninterpreter time / Lua time (below 1: the interpreter is faster)\n");
    for (const char* program : {"Sum", "Fib", "Copy"}) {
      const auto vm = times_.find(std::string("BM_Interpreter_") + program);
      const auto lua = times_.find(std::string("BM_Lua_") + program);
      if (vm == times_.end() || lua == times_.end() || lua->second == 0) continue;
      std::printf("  %-5s %.2f\n", program, vm->second / lua->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
