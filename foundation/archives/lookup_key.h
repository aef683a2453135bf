// Lookup keys: archive entry names, archive paths and file-cache names are compared as keys in
// which only the ASCII letters are folded to lower case, so that a name written in any letter
// case (and, for multibyte names, in Shift-JIS or UTF-8) finds the same entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kve {

// A multibyte name as a UTF-8 key: Shift-JIS text is converted to UTF-8 (text that does not
// convert keeps its bytes, so it still compares equal to itself), then A-Z are lowered.
std::string Utf8LookupKey(const char* text);

// Utf8LookupKey for a lookup on a hot path: an ASCII name that fits its own buffer is keyed there
// without a conversion or an allocation.
class Utf8LookupKeyBuffer {
 public:
  explicit Utf8LookupKeyBuffer(const char* text);
  Utf8LookupKeyBuffer(const Utf8LookupKeyBuffer&) = delete;
  Utf8LookupKeyBuffer& operator=(const Utf8LookupKeyBuffer&) = delete;
  std::string_view view() const { return view_; }

 private:
  char inline_[256];
  std::string other_;
  std::string_view view_;
};

// A UTF-16 name with A-Z lowered.
std::u16string WideLookupKey(std::u16string_view text);
// A multibyte name converted to UTF-16 with A-Z lowered; nullopt when it does not convert.
// The empty name is a key of its own.
std::optional<std::u16string> WideLookupKey(const char* text);

}  // namespace kve
