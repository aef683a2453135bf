// A script plug-in library for the interpreter tests. Built twice: with the call function, and
// without it (KVE_PLUGIN_WITHOUT_CALL) to stand for a library that is not a plug-in.
#include <cstdint>

namespace {
void* g_window = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) void SetWindowHandleOfPalmivert(void* window) {
  g_window = window;
}

#ifndef KVE_PLUGIN_WITHOUT_CALL
// 0: b + c; 1: the window handle received; 2: writes c to the 32-bit word at b and returns
// 0x100000005; 3: 0x100000000; 4: the 32-bit word at c.
extern "C" __attribute__((visibility("default"))) std::uint64_t CallFunctionForPalmivert(
    std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  switch (a) {
    case 0:
      return b + c;
    case 1:
      return reinterpret_cast<std::uintptr_t>(g_window);
    case 2:
      *reinterpret_cast<std::uint32_t*>(b) = static_cast<std::uint32_t>(c);
      return 0x100000005ULL;
    case 3:
      return 0x100000000ULL;
    case 4:
      return *reinterpret_cast<const std::uint32_t*>(c);
    default:
      return 0;
  }
}
#endif
