/*
 * Turns printf-style text into UTF-16 for the attached sink; every call ends in FormatLockedV,
 * which reuses two member buffers, so the lock has to last until the sink returns.
 */
#include "foundation/engine/msg_out.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/system/text.h"

namespace kve {

void CMsgOut::Attach(CMsgSink* sink) {
  std::lock_guard guard(lock_);
  sink_ = sink;
}

void CMsgOut::Format(const char* format, ...) {
  std::lock_guard guard(lock_);
  // Tested under the lock, so Attach cannot clear the sink before FormatLockedV uses it.
  if (!IsReady()) return;
  va_list args;
  va_start(args, format);
  FormatLockedV(format, args);
  va_end(args);
}

void CMsgOut::FormatLocked(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatLockedV(format, args);
  va_end(args);
}

void CMsgOut::FormatLockedV(const char* format, va_list args) {
  int written = std::vsnprintf(bytes_.data(), bytes_.size(), format, args);
  if (written < 0) return;  // a format the C library rejects produces no text
  // vsnprintf returns the length the whole text needs, not what it stored: for 40000 the buffer
  // holds 30719 bytes and the terminator.
  std::size_t length = std::min(static_cast<std::size_t>(written), bytes_.size() - 1);
  std::u16string wide =
      platform::ToUtf16Lossy(platform::CodePage::kUtf8, std::string_view(bytes_.data(), length));
  std::size_t units = std::min(wide.size(), kTextUnits - 1);
  // A cut between the halves of a surrogate pair would leave half a character.
  if (units < wide.size() && units > 0 && wide[units - 1] >= 0xD800 && wide[units - 1] < 0xDC00) {
    --units;
  }
  std::copy_n(wide.begin(), units, text_.begin());
  text_[units] = u'\0';
  sink_->Output(std::u16string_view(text_.data(), units));
}

}  // namespace kve
