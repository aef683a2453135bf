// CMsgOut: formatted diagnostic text handed to a message sink. Nothing is formatted or sent
// until a sink is attached; the audio library's output stays silent that way unless a developer
// attaches one.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace kve {

// Receives each finished text, one call per text. Called under the output's lock.
class CMsgSink {
 public:
  virtual ~CMsgSink() = default;
  virtual void Output(std::u16string_view text) = 0;
};

class CMsgOut {
 public:
  // Room of the text buffer in UTF-16 units, terminator included.
  static constexpr std::size_t kTextUnits = 10240;

  CMsgOut() = default;
  virtual ~CMsgOut() = default;
  CMsgOut(const CMsgOut&) = delete;
  CMsgOut& operator=(const CMsgOut&) = delete;

  // Sends later texts to the sink (not owned); null stops the output. The output is ready
  // exactly while a sink is attached.
  void Attach(CMsgSink* sink);

  // Formats with printf rules (the format and string arguments in UTF-8) and hands the text to
  // the sink, only when ready. A text longer than the buffer is cut to kTextUnits - 1 units.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

 protected:
  // These expect lock_ to be held by the caller; the two formatting ones expect a ready output.
  bool IsReady() const { return sink_ != nullptr; }
  void FormatLocked(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatLockedV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // Keeps the texts of several threads whole and in one piece each, and serialises the buffers.
  std::mutex lock_;

 private:
  CMsgSink* sink_ = nullptr;
  // Every UTF-16 unit comes from at most three UTF-8 bytes, so this holds any text that fits
  // the text buffer.
  std::array<char, 3 * kTextUnits> bytes_{};
  std::array<char16_t, kTextUnits> text_{};
};

}  // namespace kve
