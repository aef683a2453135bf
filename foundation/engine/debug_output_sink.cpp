/*
 * Forwards each text unchanged to the platform layer's debug output.
 */
#include "foundation/engine/debug_output_sink.h"

#include "platform/system/debug_output.h"

namespace kve {

void DebugOutputSink::Output(std::u16string_view text) { platform::WriteDebugOutput(text); }

}  // namespace kve
