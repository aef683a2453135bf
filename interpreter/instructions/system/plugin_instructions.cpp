// Script plug-in libraries ($80EC-$80EE): loading one from the data folder, calling its call
// function with three 64-bit arguments (of which the second and third may be script pointers
// handed over as host addresses) and freeing it.
#include <cstring>
#include <string>

#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/script_plugins.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kFirstArgumentIsPointer = 0x0000FFFF;
constexpr std::uint32_t kSecondArgumentIsPointer = 0xFFFF0000;

std::uint32_t LoadPlugin(CThread& t) {
  const std::string name = PopString(t);
  const std::uint32_t pout = t.Pop();
  std::uint32_t id = 0;
  const std::uint32_t result = LoadScriptPlugin(id, name);
  PushResultWithWord(t, result, pout, id);
  return kHandlerNext;
}

std::uint32_t FreePlugin(CThread& t) {
  t.Push(UnloadScriptPlugin(t.Pop()));
  return kHandlerNext;
}

// A script pointer as the host address it stands for, or the value sign-extended.
std::uint64_t PluginArgument(CThread& t, std::uint32_t value, bool pointer) {
  if (pointer) return reinterpret_cast<std::uintptr_t>(TranslatePointer(value, t).data());
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
}

std::uint32_t CallPlugin(CThread& t) {
  const std::uint32_t flags = t.Pop();
  const std::uint64_t b = PluginArgument(t, t.Pop(), (flags & kSecondArgumentIsPointer) != 0);
  const std::uint64_t a = PluginArgument(t, t.Pop(), (flags & kFirstArgumentIsPointer) != 0);
  const std::uint64_t selector = PluginArgument(t, t.Pop(), false);
  const std::uint32_t id = t.Pop();
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint64_t value = 0;
  const ResultCode code = CallScriptPlugin(value, id, selector, a, b);
  const auto low = static_cast<std::uint32_t>(value);
  if (code != kPluginUnknownId) std::memcpy(out, &low, 4);
  t.Push(code);
  return kHandlerNext;
}

}  // namespace

void RegisterPluginInstructions(InstructionTable& system80) {
  system80[0xEC] = LoadPlugin;
  system80[0xED] = FreePlugin;
  system80[0xEE] = CallPlugin;
}

}  // namespace kve
