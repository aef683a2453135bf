#include "platform/system/debug_output.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/system/text.h"

namespace kve::platform {
namespace {

constinit std::atomic<DebugOutputTarget*> g_target{nullptr};

}  // namespace

void WriteDebugOutput(std::u16string_view text) {
  if (DebugOutputTarget* target = g_target.load(std::memory_order_acquire)) {
    target->Write(text);
    return;
  }
  std::string bytes = FromUtf16Lossy(CodePage::kUtf8, text);
  // One fwrite holds the stream's lock for the whole text, so texts of two threads never mix.
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void SetDebugOutputTargetForTesting(DebugOutputTarget* target) {
  g_target.store(target, std::memory_order_release);
}

}  // namespace kve::platform
