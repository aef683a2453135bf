// The message procedure builder of the message instructions: finds the window, checks its font,
// creates the procedure of the asked kind, sets it up with the text and the four input flags and
// hands it to the thread, which then waits on it.
#pragma once

#include <cstdint>

#include "text/messages/message_settings.h"

namespace kve {

class CThread;

// The procedure kinds.
inline constexpr std::uint32_t kMessagePlain = 0xFFFFFFFF;  // CProcDspMsg
inline constexpr std::uint32_t kMessageLaidOut = 0;         // CProcDspMsgEx
// CProcDspMsgExVE for a vertical-writing window, else CProcDspMsgEx, with its own shadow.
inline constexpr std::uint32_t kMessageStyled = 1;

// Results of CreateMessageProcedure.
inline constexpr std::uint32_t kMessageCreated = 0;
inline constexpr std::uint32_t kMessageNoWindow = 0xFFFFFFFF;
inline constexpr std::uint32_t kMessageNoFont = 0x80000001;

struct MessageRequest {
  std::uint32_t window = 0;  // handle
  const char* text = nullptr;
  std::uint32_t colour = 0;
  std::uint32_t ruby_colour = 0;  // kind 1 only; the others use the colour
  bool show_ruby = false;
  bool line_rules = false;
  bool no_shadow = false;            // kind 0 only
  messages::TextShadowStyle shadow;  // kind 1 only
  bool no_wait = false;
  bool wait_at_end = false;
  bool accept_skip = false;
  bool accept_click = false;
  std::uint32_t kind = kMessagePlain;
};

// kMessageCreated with the procedure handed to the thread; kMessageNoWindow or kMessageNoFont
// leave the thread as it was.
std::uint32_t CreateMessageProcedure(CThread& thread, const MessageRequest& request);

}  // namespace kve
