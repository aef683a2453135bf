/*
 * Keeps the text mode in one atomic that both queries derive their answer from, so code page and
 * mode share a single state.
 */
#include "foundation/text/text_mode.h"

#include <atomic>

namespace kve {
namespace {

constinit std::atomic<std::uint32_t> g_text_mode{0};

}  // namespace

std::uint32_t GetTextCodePage() { return IsUtf8Mode() ? kCodePageUtf8 : kCodePageShiftJis; }

bool IsUtf8Mode() { return g_text_mode.load(std::memory_order_relaxed) == 1; }

bool SetTextMode(std::uint32_t mode) {
  if (mode > 1) return false;
  g_text_mode.store(mode, std::memory_order_relaxed);
  return true;
}

}  // namespace kve
