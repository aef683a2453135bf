// Feeds arbitrary bytes to the engine string routines: none may read past a terminator or a
// buffer, whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/engine_strings.h"

namespace {

// Cuts C strings out of the bytes after the first, passes them through the routines and discards
// the results. The first byte supplies mode bits, half of a character code and the seed of
// FuzzSource. The formatter comes last and draws its arguments from that source, whose error hook
// throws Fatal, caught around the call so that a script error ends the formatting and not the run.
struct Fatal {};

class FuzzSource : public kve::ScriptValueSource {
 public:
  FuzzSource(const std::string& arena, std::uint32_t seed)
      : arena_(arena.begin(), arena.end()), seed_(seed) {}
  // A draw whose top four bits are zero becomes a pointer. The modulus of size plus one avoids
  // dividing by zero on an empty arena, and can give the offset just past the end, which
  // TranslatePointer refuses.
  std::uint32_t Pop() override {
    seed_ = seed_ * 1103515245u + 12345u;
    // Mostly small numbers, sometimes pointers into the arena or the null pointer.
    return (seed_ >> 28) == 0 ? 0x40000000u + (seed_ >> 8) % (arena_.size() + 1) : seed_ >> 8;
  }
  std::span<char> TranslatePointer(std::uint32_t pointer) override {
    if (pointer == 0) return {};
    // Unsigned wrap lets one check refuse both sides: pointer 5 becomes offset 0xC0000005.
    const std::uint32_t offset = pointer - 0x40000000u;
    if (offset >= arena_.size()) ReportFatalScriptError("invalid pointer");
    return std::span<char>(arena_).subspan(offset);
  }

 protected:
  void RaiseFatalScriptError(const std::string&) override { throw Fatal{}; }

 private:
  std::vector<char> arena_;
  std::uint32_t seed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = input.c_str();  // up to the first NUL
  // Halving comes before the cut at a NUL, so "ab\0cdef" gives "ab" and "cdef".
  const std::size_t half = input.size() / 2;
  const std::string left = input.substr(0, half).c_str();
  const std::string right = input.substr(half).c_str();
  kve::SetTextMode(data[0] & 1);

  kve::DetectUtf8(text.c_str());
  kve::ProbeUtf8(text.c_str(), true);
  kve::ToWideString(text.c_str());
  kve::ConvertToCodePage(text.c_str(), 0);
  kve::ConvertToCodePage(text.c_str(), 1);
  kve::ShiftJisToUtf8(text.c_str());
  const std::u16string wide = kve::MixedToWideString(text.c_str());
  kve::ToMultiByteString(wide.c_str(), data[0] >> 1 & 1);
  kve::ToCharCodeArray(text.c_str());
  for (const kve::EncodingCode encoding : {kve::kEncodingShiftJis, kve::kEncodingUtf8,
                                           kve::kEncodingSingleByte, kve::kEncodingUnspecified}) {
    kve::FindSubstring(left.c_str(), right.c_str(), encoding);
    kve::FindCharCode(left.c_str(), static_cast<std::uint8_t>(right[0]), encoding);
    // The walk ends only if every step is above zero and none jumps over the terminator.
    for (const char* p = text.c_str(); *p != 0;)
      p += kve::NextCharCode(nullptr, nullptr, p, encoding);
  }
  kve::FindLastCharCode(text.c_str(), '\\');
  std::string lowered = text;
  kve::LowerCaseAscii(lowered.data());
  kve::CollapseSpaces(text.c_str());
  kve::ReplaceSubstrings(left.c_str(), right.substr(0, 2).c_str(), right.c_str(), nullptr);
  kve::CommonSubsequenceLength(wide.c_str(), u"\u3042a\\");
  kve::CharCodeToUtf16((static_cast<std::uint32_t>(data[0]) << 8) |
                       static_cast<std::uint8_t>(text[0]));

  FuzzSource source(right, data[0]);
  std::vector<char> dest(256);
  try {
    kve::FormatTypeFields(dest, left, source);
  } catch (const Fatal&) {
  }
  return 0;
}
