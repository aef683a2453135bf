/*
 * Runs one small program, chosen by the first argument and sized by the second, and prints its
 * result without timing it. Run steps a new script thread until the thread reports its end, then
 * pops the result from it. Names beginning with lua run the matching Lua source in a fresh Lua
 * state instead, which leaves its result on top of the Lua stack.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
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
std::uint32_t Run(const std::vector<std::uint8_t>& code) {
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 4096, 0x10000, 0x10000);
  thread->AppendProgram(kve::tools::MakeProgramImage(code), "bench");
  while (kve::RunThreadInstructions(*thread, 1u << 30) != kve::kHandlerThreadEnded) {}
  const std::uint32_t r = thread->Pop();
  head.DeleteFollowingThreads();
  return r;
}
int main(int, char** argv) {
  std::string what = argv[1];
  int n = std::atoi(argv[2]);
  if (what == "sum") std::printf("%u\n", Run(kve::testing::SumProgram(n)));
  if (what == "fib") std::printf("%u\n", Run(kve::testing::FibProgram(n)));
  if (what == "copy") std::printf("%u\n", Run(kve::testing::CopyProgram(n)));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (what.rfind("lua", 0) == 0) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    std::string src;
    if (what == "luasum") src = "local s = 0 for i = 1, " + std::to_string(n) + " do s = s + i end return s";
    if (what == "luafib") src = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(" + std::to_string(n) + ")";
    if (what == "luacopy") src = "local src, dst = {}, {} for i = 1, " + std::to_string(n) + " do src[i] = 0 end for i = 1, " + std::to_string(n) + " do dst[i] = src[i] end return #dst";
    luaL_loadstring(lua, src.c_str());
    lua_pcall(lua, 0, 1, 0);
    std::printf("%lld\n", (long long)lua_tointeger(lua, -1));
    lua_close(lua);
  }
}
