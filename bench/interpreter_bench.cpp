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
#include "tests/support/benchmark_programs.h"
#include "tools/script_assembler.h"

namespace {

// Times matching script and Lua programs under Google Benchmark and checks each run's result, so a
// wrong answer is reported as an error. The script side goes from a program builder through
// BenchScript to RunScript, which makes a new thread for each iteration. The Lua side compiles its
// source once and calls the compiled chunk repeatedly. RatioReporter collects the times by
// benchmark name while the runs are reported, and main prints the ratios once they have all
// finished.
constexpr std::int32_t kSumCount = 1000000;
constexpr std::int32_t kFibArgument = 25;
constexpr std::int32_t kCopyWords = 65536;

std::vector<std::uint8_t> SumProgram() { return kve::testing::SumProgram(kSumCount); }
std::vector<std::uint8_t> FibProgram() { return kve::testing::FibProgram(kFibArgument); }
std::vector<std::uint8_t> CopyProgram() { return kve::testing::CopyProgram(kCopyWords); }

std::uint32_t RunScript(const std::vector<std::uint8_t>& code) {
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 4096, 0x10000, 0x10000);
  thread->AppendProgram(kve::tools::MakeProgramImage(code), "bench");
  // Any return value but kHandlerThreadEnded leads to another call, so a script that never ends
  // its thread would hang here.
  while (kve::RunThreadInstructions(*thread, 1u << 30) != kve::kHandlerThreadEnded) {
  }
  // The result is taken from the thread's stack before the threads behind head are deleted.
  const std::uint32_t result = thread->Pop();
  head.DeleteFollowingThreads();
  return result;
}

void BenchScript(benchmark::State& state, std::vector<std::uint8_t> (*make)(),
                 std::uint32_t expected) {
  // Building the program bytes stays outside the timing, but MakeProgramImage and thread creation
  // in RunScript are timed.
  const std::vector<std::uint8_t> code = make();
  for (auto _ : state) {
    const std::uint32_t result = RunScript(code);
    if (result != expected) state.SkipWithError("wrong result");
  }
}

// The limits in these sources repeat kSumCount, kFibArgument and kCopyWords as literals, so both
// must change together.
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
    // lua_pcall consumes the function it calls, so a copy is pushed and the compiled chunk stays
    // for the next iteration.
    lua_pushvalue(lua, -1);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK || lua_tointeger(lua, -1) != expected) {
      state.SkipWithError("lua result");
    }
    // Success and failure both leave one value, a result or an error message, so one pop restores
    // the stack.
    lua_pop(lua, 1);
  }
  lua_close(lua);
}

// The product is formed in 64 bits and then cut to the script's 32-bit result: 500000500000 modulo
// 2^32 is 1784293664. Lua's integers hold the full sum.
constexpr std::uint32_t kSumExpected =
    static_cast<std::uint32_t>(std::int64_t{kSumCount} * (kSumCount + 1) / 2);

void BM_Interpreter_Sum(benchmark::State& state) { BenchScript(state, SumProgram, kSumExpected); }
void BM_Lua_Sum(benchmark::State& state) {
  BenchLua(state, kLuaSum, lua_Integer{kSumCount} * (kSumCount + 1) / 2);
}
void BM_Interpreter_Fib(benchmark::State& state) { BenchScript(state, FibProgram, 75025); }
void BM_Lua_Fib(benchmark::State& state) { BenchLua(state, kLuaFib, 75025); }
// The copy programs return different things: the script must leave 0, while Lua returns the
// destination length, 65536.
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
    // A later run with the same name replaces the earlier time.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\ninterpreter time / Lua time (below 1: the interpreter is faster)\n");
    for (const char* program : {"Sum", "Fib", "Copy"}) {
      const auto vm = times_.find(std::string("BM_Interpreter_") + program);
      const auto lua = times_.find(std::string("BM_Lua_") + program);
      // A program is left out when a filter skipped either side, and a zero Lua time is never
      // divided by.
      if (vm == times_.end() || lua == times_.end() || lua->second == 0) continue;
      // Both times are in milliseconds, so the units cancel: 6 against 4 prints 1.50.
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
