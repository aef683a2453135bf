/*
 * Converts between UTF-16 and two code pages, UTF-8 by hand and code page 932 through iconv. The
 * UTF-16 functions differ in the mode and sink they pass down: strict mode fails at the first
 * input that does not convert, lossy mode puts a substitute and goes on, and measuring is a strict
 * conversion into a sink that only counts. Code page 932 text is cut into runs at a few single
 * characters that a small table maps, and the runs between them go to iconv. The two UTF-32
 * functions at the end use neither mode nor sink.
 */
#include "platform/system/text.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <stdexcept>
#include <string>

namespace kve::platform {
namespace {

enum class Mode { kStrict, kLossy };

// Receives converted units; with no string attached it only counts them (measuring).
template <typename Unit>
class Sink {
 public:
  explicit Sink(std::basic_string<Unit>* out) : out_(out) {}
  void Put(Unit unit) {
    if (out_ != nullptr) out_->push_back(unit);
    ++count_;
  }
  void Put(const Unit* units, std::size_t n) {
    if (out_ != nullptr) out_->append(units, n);
    count_ += n;
  }
  std::size_t count() const { return count_; }

 private:
  std::basic_string<Unit>* out_;
  std::size_t count_ = 0;
};

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// ---- UTF-8 ----------------------------------------------------------------------------------

// One UTF-8 sequence at the start of `s`: its length and value, or length 0 and in `value` the
// number of bytes that form the invalid stretch (at least 1).
struct Utf8Sequence {
  std::size_t length;
  char32_t value;
};

Utf8Sequence ReadUtf8(std::string_view s) {
  const unsigned lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t following;
  char32_t value;
  // These bounds narrow the second byte only and are widened again after it. E0 needs at least A0
  // there, since E0 80 80 would spell U+0000 in three bytes. ED is not narrowed, so surrogates
  // come out as values for the caller to judge.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  // C0 and C1 could only begin overlong forms of ASCII, so they join the stray trail bytes in the
  // invalid case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    following = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    following = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;  // overlong
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    following = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 1};
  }
  for (std::size_t k = 1; k <= following; ++k) {
    // The bytes before k were a valid beginning and count as one invalid stretch: E3 81 41 reports
    // 2, so a lossy decode puts one substitute and resumes at 41.
    if (k >= s.size()) return {0, static_cast<char32_t>(k)};
    const unsigned b = static_cast<unsigned char>(s[k]);
    if (b < low || b > high) return {0, static_cast<char32_t>(k)};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  return {following + 1, value};
}

bool DecodeUtf8(std::string_view in, Mode mode, Sink<char16_t>& sink) {
  std::size_t i = 0;
  while (i < in.size()) {
    const Utf8Sequence seq = ReadUtf8(in.substr(i));
    if (seq.length == 0) {
      if (mode == Mode::kStrict) return false;
      sink.Put(kDecodeSubstitute);
      i += seq.value;
      continue;
    }
    const char32_t c = seq.value;
    // A surrogate pair spelled as two three-byte sequences is joined even in strict mode: ED A0 BD
    // ED B8 80 gives D83D DE00. Only surrogates without a partner reach the test below.
    if (IsHighSurrogate(c) && i + seq.length < in.size()) {
      const Utf8Sequence next = ReadUtf8(in.substr(i + seq.length));
      if (next.length == 3 && IsLowSurrogate(next.value)) {
        sink.Put(static_cast<char16_t>(c));
        sink.Put(static_cast<char16_t>(next.value));
        i += seq.length + next.length;
        continue;
      }
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (mode == Mode::kStrict) return false;
      sink.Put(kDecodeSubstitute);
    } else if (c >= 0x10000) {
      // For U+1F600 the offset is F600: its upper bits 3D give D83D and its low ten bits 200 give
      // DE00.
      sink.Put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      sink.Put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      sink.Put(static_cast<char16_t>(c));
    }
    i += seq.length;
  }
  return true;
}

void PutUtf8(char32_t c, Sink<char>& sink) {
  if (c < 0x80) {
    sink.Put(static_cast<char>(c));
  } else if (c < 0x800) {
    // The lead byte takes the bits above the lowest six: U+00E9 gives C0 | 3 = C3, then 80 | 29 =
    // A9.
    sink.Put(static_cast<char>(0xC0 | (c >> 6)));
    sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    sink.Put(static_cast<char>(0xE0 | (c >> 12)));
    sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    sink.Put(static_cast<char>(0xF0 | (c >> 18)));
    sink.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool EncodeUtf8(std::u16string_view in, Mode mode, Sink<char>& sink) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) {
      // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal. The extra step of i
      // skips the low half just used.
      PutUtf8(0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00), sink);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (mode == Mode::kStrict) return false;
      PutUtf8(kDecodeSubstitute, sink);
    } else {
      PutUtf8(c, sink);
    }
  }
  return true;
}

// ---- Code page 932 --------------------------------------------------------------------------

constexpr const char* kUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Owns one iconv descriptor. A failed open throws from the constructor, so the destructor never
// closes an invalid one.
class IconvDescriptor {
 public:
  IconvDescriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("text conversion from ") + from + " to " + to +
                               " is not available (glibc gconv module missing)");
    }
  }
  ~IconvDescriptor() { iconv_close(cd_); }
  IconvDescriptor(const IconvDescriptor&) = delete;
  IconvDescriptor& operator=(const IconvDescriptor&) = delete;

  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t ShiftJisDecoder() {
  // Opened on a thread's first use and kept until the thread ends. A descriptor carries conversion
  // state, so threads cannot use one at the same time. If opening throws, the next call tries
  // again.
  thread_local IconvDescriptor descriptor(kUtf16Name, "CP932");
  return descriptor.get();
}

iconv_t ShiftJisEncoder() {
  thread_local IconvDescriptor descriptor("CP932", kUtf16Name);
  return descriptor.get();
}

// Runs `count` input units through the descriptor into the sink. Returns true when all
// converted; otherwise false with `stopped` = the index of the unit that did not convert.
template <typename In, typename Out>
bool ConvertRun(iconv_t cd, const In* in, std::size_t count, Sink<Out>& sink,
                std::size_t& stopped) {
  // Puts the descriptor back in its initial state, since it is reused and an earlier run may have
  // ended in an error.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
  std::size_t src_left = count * sizeof(In);
  std::array<Out, 512> chunk;
  while (src_left > 0) {
    char* dst = reinterpret_cast<char*>(chunk.data());
    std::size_t dst_left = sizeof(chunk);
    const std::size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Stored before the error check, so the sink already holds everything converted ahead of a
    // failing character.
    sink.Put(chunk.data(), (sizeof(chunk) - dst_left) / sizeof(Out));
    // E2BIG only says that the chunk is full; it was emptied above and the loop goes on. Any other
    // error, including a character cut off at the end of the input, ends the run.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // iconv leaves src at the start of the failing character and src_left counts bytes: of 10
      // UTF-16 units with 8 bytes left, the index is 10 - 4 = 6.
      stopped = count - src_left / sizeof(In);
      return false;
    }
  }
  return true;
}

bool IsLeadByte932(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte932(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The single bytes that the Windows table holds and glibc's does not.
char16_t SingleByteToUtf16(unsigned char b) {
  // The result 0 means that iconv handles the byte; it is unambiguous because no case here maps to
  // U+0000.
  switch (b) {
    case 0x80:
      return 0x0080;
    case 0xA0:
      return 0xF8F0;
    case 0xFD:
      return 0xF8F1;
    case 0xFE:
      return 0xF8F2;
    case 0xFF:
      return 0xF8F3;
    default:
      return 0;
  }
}

// The inverse of SingleByteToUtf16, with 0 again meaning that the unit belongs to a run for iconv.
char Utf16ToSingleByte(char16_t c) {
  switch (c) {
    case 0x0080:
      return static_cast<char>(0x80);
    case 0xF8F0:
      return static_cast<char>(0xA0);
    case 0xF8F1:
      return static_cast<char>(0xFD);
    case 0xF8F2:
      return static_cast<char>(0xFE);
    case 0xF8F3:
      return static_cast<char>(0xFF);
    default:
      return 0;
  }
}

bool DecodeShiftJisRun(std::string_view run, Mode mode, Sink<char16_t>& sink) {
  std::size_t pos = 0;
  while (pos < run.size()) {
    std::size_t stopped = 0;
    // Starts again behind the last failure on each pass. An empty run, as between two adjacent
    // single bytes, never gets here and opens no descriptor.
    if (ConvertRun(ShiftJisDecoder(), run.data() + pos, run.size() - pos, sink, stopped)) {
      return true;
    }
    if (mode == Mode::kStrict) return false;
    pos += stopped;
    sink.Put(kDecodeSubstitute);
    // A lead byte with a possible trail byte is one unmapped character and gets one substitute.
    // Otherwise one byte is skipped: after 81 20 fails at 81, the 20 is still converted by itself.
    const bool pair = IsLeadByte932(static_cast<unsigned char>(run[pos])) && pos + 1 < run.size() &&
                      IsTrailByte932(static_cast<unsigned char>(run[pos + 1]));
    pos += pair ? 2 : 1;
  }
  return true;
}

bool DecodeShiftJis(std::string_view in, Mode mode, Sink<char16_t>& sink) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (IsLeadByte932(b)) {
      // The byte after a lead byte is passed over unexamined: 80 and A0 can also be trail bytes
      // and would otherwise split a character in two.
      i += i + 1 < in.size() ? 2 : 1;
      continue;
    }
    const char16_t single = SingleByteToUtf16(b);
    if (single == 0) {
      ++i;
      continue;
    }
    // The run so far goes out before the single character, which keeps the output in input order.
    if (!DecodeShiftJisRun(in.substr(run, i - run), mode, sink)) return false;
    sink.Put(single);
    run = ++i;
  }
  return DecodeShiftJisRun(in.substr(run), mode, sink);
}

bool EncodeShiftJisRun(std::u16string_view run, Mode mode, Sink<char>& sink) {
  std::size_t pos = 0;
  while (pos < run.size()) {
    std::size_t stopped = 0;
    if (ConvertRun(ShiftJisEncoder(), run.data() + pos, run.size() - pos, sink, stopped)) {
      return true;
    }
    if (mode == Mode::kStrict) return false;
    pos += stopped;
    sink.Put(kEncodeSubstitute932);
    // A surrogate pair is one character, so both units are skipped for the one substitute;
    // skipping only the first would make the second fail as well.
    const bool pair =
        IsHighSurrogate(run[pos]) && pos + 1 < run.size() && IsLowSurrogate(run[pos + 1]);
    pos += pair ? 2 : 1;
  }
  return true;
}

bool EncodeShiftJis(std::u16string_view in, Mode mode, Sink<char>& sink) {
  std::size_t run = 0;
  // Each unit can be tested alone, unlike the bytes above, because no half of a surrogate pair
  // equals a value in the table.
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char single = Utf16ToSingleByte(in[i]);
    if (single == 0) continue;
    if (!EncodeShiftJisRun(in.substr(run, i - run), mode, sink)) return false;
    sink.Put(single);
    run = i + 1;
  }
  return EncodeShiftJisRun(in.substr(run), mode, sink);
}

bool Decode(CodePage page, std::string_view in, Mode mode, Sink<char16_t>& sink) {
  return page == CodePage::kUtf8 ? DecodeUtf8(in, mode, sink) : DecodeShiftJis(in, mode, sink);
}

bool Encode(CodePage page, std::u16string_view in, Mode mode, Sink<char>& sink) {
  return page == CodePage::kUtf8 ? EncodeUtf8(in, mode, sink) : EncodeShiftJis(in, mode, sink);
}

}  // namespace

std::optional<std::u16string> ToUtf16Strict(CodePage page, std::string_view bytes) {
  std::u16string out;
  Sink<char16_t> sink(&out);
  // A failure may leave converted text in out; it is dropped, so callers never see a partial
  // result.
  if (!Decode(page, bytes, Mode::kStrict, sink)) return std::nullopt;
  return out;
}

std::u16string ToUtf16Lossy(CodePage page, std::string_view bytes) {
  std::u16string out;
  Sink<char16_t> sink(&out);
  // The result can be ignored because lossy mode has no path that returns false.
  Decode(page, bytes, Mode::kLossy, sink);
  return out;
}

std::optional<std::string> FromUtf16Strict(CodePage page, std::u16string_view text) {
  std::string out;
  Sink<char> sink(&out);
  if (!Encode(page, text, Mode::kStrict, sink)) return std::nullopt;
  return out;
}

std::string FromUtf16Lossy(CodePage page, std::u16string_view text) {
  std::string out;
  Sink<char> sink(&out);
  Encode(page, text, Mode::kLossy, sink);
  return out;
}

std::optional<std::size_t> MeasureUtf16(CodePage page, std::string_view bytes) {
  Sink<char16_t> sink(nullptr);
  if (!Decode(page, bytes, Mode::kStrict, sink)) return std::nullopt;
  return sink.count();
}

std::optional<std::size_t> MeasureMultiByte(CodePage page, std::u16string_view text) {
  Sink<char> sink(nullptr);
  if (!Encode(page, text, Mode::kStrict, sink)) return std::nullopt;
  return sink.count();
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    // A stray trail byte or a sequence running past the end costs one byte and yields nothing, not
    // even a substitute.
    if (length == 0 || i + length > text.size()) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits; length 3 gives 0F. E3 81 82 thus starts as 3,
    // becomes C1 with the second byte and 3042 with the third.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = valid && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid) out.push_back(code);
    // After a bad trail byte only the lead is dropped, so a character starting inside the broken
    // sequence is still found: E3 41 42 gives "AB".
    i += valid ? length : 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+3042 splits into 3, 01 and 02, giving E3 81 82.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace kve::platform
