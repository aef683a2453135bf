// DebugOutputSink: a message sink that writes every text to the debugger channel of the platform
// (standard error on Linux), for a developer who wants to see the audio library's diagnostics.
#pragma once

#include "foundation/engine/msg_out.h"

namespace kve {

class DebugOutputSink final : public CMsgSink {
 public:
  void Output(std::u16string_view text) override;
};

}  // namespace kve
