// The script's formatted print, driven by a small real stand-in of the VM thread: an evaluation
// stack of 32-bit words and a byte arena addressed by script pointers.
#include "foundation/text/type_field_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/foundation/text_test_support.h"

namespace kve {
namespace {

using testing::Hex;
using testing::TextModeScope;

// Thrown by ArenaThread, so that FatalMessage can catch a fatal error and compare its text.
struct FatalScriptError {
  std::string message;
};

// Stands in for the VM thread: Pop feeds the fields, TranslatePointer resolves "%s" arguments, and
// a fatal error leaves the formatter as a C++ exception.
class ArenaThread : public ScriptValueSource {
 public:
  // Well away from zero, so 0 stays free as the null pointer and a small value such as 42 is not a
  // valid pointer.
  static constexpr std::uint32_t kBase = 0x40000000;

  // The fill is non-zero, so unused arena bytes never end a string by accident.
  explicit ArenaThread(std::size_t arena_size = 4096) : arena_(arena_size, '\x55') {}

  // Values for the fields, in the order in which the fields use them.
  void Arguments(std::initializer_list<std::uint32_t> values) {
    // Reversed because Pop takes from the back: {1, name} leaves 1 on top for the first field.
    // Assigning also drops words that a failed format left behind.
    stack_.assign(std::rbegin(values), std::rend(values));
  }
  // Places bytes in the arena and returns their script pointer.
  std::uint32_t Place(std::string_view bytes, bool terminate = true) {
    const std::size_t at = used_;
    // The arena never grows, so everything a test places, terminators included, has to fit in
    // arena_size.
    std::memcpy(arena_.data() + at, bytes.data(), bytes.size());
    used_ += bytes.size();
    if (terminate) arena_[used_++] = 0;
    return kBase + static_cast<std::uint32_t>(at);
  }
  // Places bytes so that they end exactly at the end of the arena.
  std::uint32_t PlaceAtEnd(std::string_view bytes) {
    // With 64 bytes and "abc" the string starts at offset 61. The arena counts as full afterwards,
    // so this has to be the last placement.
    used_ = arena_.size() - bytes.size();
    return Place(bytes, false);
  }
  std::size_t StackSize() const { return stack_.size(); }

  std::uint32_t Pop() override {
    // Calling back() on an empty vector is undefined, so this call must not return. It also
    // exposes a format that pops more words than the test supplied.
    if (stack_.empty()) ReportFatalScriptError("evaluation stack is empty");
    const std::uint32_t value = stack_.back();
    stack_.pop_back();
    return value;
  }
  std::span<char> TranslatePointer(std::uint32_t pointer) override {
    // Null is no error here: the empty span is what makes "%s" print "(null)".
    if (pointer == 0) return {};
    // The offset arena_.size() is already outside: with 64 bytes the last valid pointer is
    // 0x4000003F.
    if (pointer < kBase || pointer - kBase >= arena_.size()) {
      ReportFatalScriptError("invalid pointer");
    }
    // The span reaches to the end of the arena, not of the string, so the formatter has to find
    // the terminator itself and can notice that there is none.
    return std::span<char>(arena_).subspan(pointer - kBase);
  }

 protected:
  void RaiseFatalScriptError(const std::string& message) override {
    throw FatalScriptError{message};
  }

 private:
  std::vector<std::uint32_t> stack_;
  std::vector<char> arena_;
  std::size_t used_ = 0;
};

std::string Format(ArenaThread& thread, std::string_view format, std::size_t capacity = 1024) {
  std::vector<char> dest(capacity, '#');
  const std::size_t length = FormatTypeFields(dest, format, thread);
  // The buffer was filled with '#', so a zero here was written by the formatter. The returned
  // length does not count it.
  EXPECT_EQ(dest[length], 0);
  return std::string(dest.data(), length);
}

// The message of the fatal error that formatting raises; the destination stays untouched.
std::string FatalMessage(ArenaThread& thread, std::string_view format,
                         std::size_t capacity = 1024) {
  std::vector<char> dest(capacity, '#');
  try {
    FormatTypeFields(dest, format, thread);
  } catch (const FatalScriptError& error) {
    // Holds only if each error is found before the first byte is written to the destination.
    EXPECT_EQ(std::string(dest.begin(), dest.end()), std::string(capacity, '#'));
    return error.message;
  }
  ADD_FAILURE() << "no fatal error for " << format;
  return "";
}

// "%f" reads its word as signed 16.16: 98304 / 65536 is 1.5, 0x00028000 is 2.5, and 1 is about
// 0.000015, which rounds to 0.0000.
TEST(TypeFieldFormat, NumbersFormatAsTheCRuntimeDoes) {
  struct Case {
    std::string format;
    std::uint32_t value;
    std::string result;
  };
  const Case cases[] = {
      {"%d", static_cast<std::uint32_t>(-5), "-5"},
      {"%5d", 42, "   42"},
      {"%-5d|", 42, "42   |"},
      {"%05d", 42, "00042"},
      {"% d", 5, " 5"},
      {"%.3d", 7, "007"},
      {"%x", 255, "ff"},
      {"%X", 0xABCDEF01, "ABCDEF01"},
      {"%08x", 0xBEEF, "0000beef"},
      {"%5.2f", 98304, " 1.50"},  // 1.5 in 16.16
      {"%f", static_cast<std::uint32_t>(-32768), "-0.500000"},
      {"%.4f", 1, "0.0000"},
      {"%-8.3f|", 0x00028000, "2.500   |"},
      {"[%d%%]", 3, "[3%]"},
  };
  for (const auto& c : cases) {
    ArenaThread thread;
    thread.Arguments({c.value});
    EXPECT_EQ(Format(thread, c.format), c.result) << c.format;
    // Each field pops exactly one word, and "%%" pops none.
    EXPECT_EQ(thread.StackSize(), 0u) << c.format;
  }
}

TEST(TypeFieldFormat, FieldsPopInTheOrderTheyAppear) {
  ArenaThread thread;
  const std::uint32_t name = thread.Place("abc");
  thread.Arguments({1, name, 0x10, 'Z'});
  EXPECT_EQ(Format(thread, "%d %s %x %c!"), "1 abc 10 Z!");
}

// Precision counts decoded characters, not bytes: "%.1s" on two double-byte characters keeps the
// first one whole.
TEST(TypeFieldFormat, Strings) {
  struct Case {
    std::string format;
    std::string argument;
    std::string result;
  };
  const Case cases[] = {
      {"%s", "abc", "abc"},
      {"%5s", "abc", "  abc"},
      {"%-5s|", "abc", "abc  |"},
      {"%.2s", "abc", "ab"},
      {"%s", "\x82\xA0", "\x82\xA0"},
      {"%s", "\xE3\x81\x82", "\x82\xA0"},     // re-encoded into the text mode's code page
      {"%3s", "\xE3\x81\x82", "  \x82\xA0"},  // width counts UTF-16 units
      {"%.1s", "\x82\xA0\x82\xA2", "\x82\xA0"},
      {"%s", "\xE3\x81\x82\xC3\xA9", "\x82\xA0?"},  // no form in code page 932
      {"<%s>", "", "<>"},
  };
  for (const auto& c : cases) {
    ArenaThread thread;
    thread.Arguments({thread.Place(c.argument)});
    EXPECT_EQ(Format(thread, c.format), c.result) << c.format << " " << Hex(c.argument);
  }
  ArenaThread thread;
  thread.Arguments({0});
  EXPECT_EQ(Format(thread, "%s"), "(null)");
}

TEST(TypeFieldFormat, UnicodeModeWritesUtf8) {
  TextModeScope utf8(1);
  ArenaThread thread;
  thread.Arguments({thread.Place("\x82\xA0"), 0x3042});
  // The format's own Shift-JIS bytes are converted to UTF-8 as well. "%c" uses only the low byte,
  // so 0x3042 gives 0x42.
  EXPECT_EQ(Format(thread, "\x82\xA2%s%c"), "\xE3\x81\x84\xE3\x81\x82\x42");
}

TEST(TypeFieldFormat, CharactersFillOnlyTheirOwnPlaceholders) {
  ArenaThread thread;
  // A 0x1A that a string or the format brings along is text, not a placeholder.
  thread.Arguments({thread.Place("a\x1A"
                                 "b"),
                    'Z'});
  EXPECT_EQ(Format(thread, "\x1A%s%c"),
            "\x1A"
            "a\x1A"
            "bZ");

  // 0x4142 is cut to its low byte 'B', which "%-2c" pads on the right.
  thread.Arguments({'1', '2', 0x4142});
  EXPECT_EQ(Format(thread, "x%cy%3cz%-2c|"), "x1y  2zB |");
}

TEST(TypeFieldFormat, MisuseIsAFatalScriptError) {
  struct Case {
    std::string format;
    std::string message;
  };
  const Case cases[] = {
      {"%+d", "使用が許可されていない型フィールド文字 [ + ] が検出されました"},
      {"%#x", "使用が許可されていない型フィールド文字 [ # ] が検出されました"},
      {"%ld", "使用が許可されていない型フィールド文字 [ l ] が検出されました"},
      {"%*d", "使用が許可されていない型フィールド文字 [ * ] が検出されました"},
      {"%5-3d", "使用が許可されていない型フィールド文字 [ - ] が検出されました"},
      {"%1.2.3f", "使用が許可されていない型フィールド文字 [ . ] が検出されました"},
      {"%\xE3\x81\x82", "使用が許可されていない型フィールド文字 [ \xE3\x81\x82 ] が検出されました"},
      {"abc%", "型フィールド文字が不完全な記述で終了しています"},
      {"%-5.", "型フィールド文字が不完全な記述で終了しています"},
  };
  for (const auto& c : cases) {
    ArenaThread thread;
    // One word is supplied, so an empty stack cannot be the cause of the error.
    thread.Arguments({1});
    EXPECT_EQ(FatalMessage(thread, c.format), c.message) << c.format;
  }
}

TEST(TypeFieldFormat, LimitsAreFatalScriptErrors) {
  ArenaThread thread;
  // A field of exactly 255 characters is allowed, one more is not.
  thread.Arguments({5});
  // The percent sign, 253 zeros and the 'd' make 255 characters. The zeros are repeated flags, not
  // a width, so nothing is padded.
  EXPECT_EQ(Format(thread, "%" + std::string(253, '0') + "d"), "5");
  thread.Arguments({5});
  EXPECT_EQ(FatalMessage(thread, "%" + std::string(254, '0') + "d"),
            "型フィールドの記述が上限 [ 255 ] 文字を超えています");

  // The work buffer holds 65,535 units and the terminator.
  thread.Arguments({7});
  EXPECT_EQ(Format(thread, "%60000d", 65536).size(), 60000u);
  thread.Arguments({7});
  EXPECT_EQ(Format(thread, "%65535d", 65536).size(), 65535u);
  // The 20-digit width is beyond 64 bits and must not wrap to a small number. In the last format
  // each field fits alone; only their sum of 90,000 is too long.
  for (const std::string format :
       {"%65536d", "%70000d", "%99999999999999999999d", "%.70000f", "%30000d%30000d%30000d"}) {
    thread.Arguments({7, 7, 7});
    EXPECT_EQ(FatalMessage(thread, format, 65536),
              "書式化した文字列が作業領域の上限 [ 65536 ] を超えました")
        << format;
  }
  // A "%s" precision is only a cap.
  thread.Arguments({thread.Place("abc")});
  EXPECT_EQ(Format(thread, "%.99999s"), "abc");
}

TEST(TypeFieldFormat, ResultThatDoesNotFitTheDestinationIsFatal) {
  ArenaThread thread;
  thread.Arguments({7});
  EXPECT_EQ(FatalMessage(thread, "%60000d", 1024),
            "書式化した文字列 [ 60000 バイト ] が出力先の大きさ [ 1024 バイト ] に収まりません");
  thread.Arguments({thread.Place("\xE3\x81\x82")});
  // Two bytes and the terminator fill the three exactly; with a capacity of 2 the same text fails.
  EXPECT_EQ(Format(thread, "%s", 3), "\x82\xA0");
  thread.Arguments({thread.Place("\xE3\x81\x82")});
  EXPECT_NE(FatalMessage(thread, "%s", 2).find("出力先"), std::string::npos);
}

TEST(TypeFieldFormat, StringWithoutTerminatorInItsMemoryIsFatal) {
  ArenaThread thread(64);
  // The string starts at 64 - 3 = 61, so the message shows the pointer as $4000003D.
  const std::uint32_t pointer = thread.PlaceAtEnd("abc");
  thread.Arguments({pointer});
  EXPECT_EQ(
      FatalMessage(thread, "%s"), "終端のない文字列 [ $" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%.8X", pointer);
        return std::string(hex);
      }() + " ] が指定されました");
}

TEST(TypeFieldFormat, FormatEndsAtItsFirstNul) {
  ArenaThread thread;
  thread.Arguments({1});
  // The explicit length keeps the NUL and the second "%d" in the view. Reading past the NUL would
  // pop an empty stack and throw.
  EXPECT_EQ(Format(thread, std::string_view("%d\0%d", 5)), "1");
}

}  // namespace
}  // namespace kve
