/*
 * Passes diagnostic lines to one replaceable callback; the lock is held during the call, so a sink
 * must not call these functions.
 */
#include "foundation/debug_output_hook.h"

#include <mutex>
#include <utility>

namespace kve {
namespace {

std::mutex sink_lock;
DebugOutputSink& Sink() {
  static DebugOutputSink sink;
  return sink;
}

}  // namespace

void SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard lock(sink_lock);
  Sink() = std::move(sink);
}

void WriteDebugOutput(std::string_view line) {
  std::lock_guard lock(sink_lock);
  if (Sink()) Sink()(line);
}

}  // namespace kve
