// Lookup keys: the shortcut for ASCII names and the allocation-free buffer give the key that the
// conversion to UTF-8 and the lowering give.
#include "foundation/archives/lookup_key.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_search.h"

namespace kve {
namespace {

std::string ConvertedKey(const char* text) {
  std::string key = ConvertToCodePage(text, kEncodingUtf8).value_or(std::string(text));
  LowerCaseAscii(key.data());
  return key;
}

TEST(LookupKey, EveryAsciiCharacterKeysAsTheConversionDoes) {
  for (int c = 1; c < 0x80; ++c) {
    const std::string name = std::string("Data") + static_cast<char>(c) + "File.BIN";
    EXPECT_EQ(Utf8LookupKey(name.c_str()), ConvertedKey(name.c_str())) << c;
    EXPECT_EQ(Utf8LookupKeyBuffer(name.c_str()).view(), ConvertedKey(name.c_str())) << c;
  }
}

TEST(LookupKey, TheBufferKeysEveryNameAsUtf8LookupKey) {
  const std::string long_ascii = "Folder\\" + std::string(300, 'X') + ".dat";
  const char* const names[] = {
      "",
      "abc.TXT",
      "\x83\x65\x83\x58\x83\x67.TXT",              // Shift-JIS
      "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.TXT",  // UTF-8
      "\xFF\xFE broken",                           // converts to nothing
      long_ascii.c_str(),                          // past the buffer
  };
  for (const char* name : names) {
    EXPECT_EQ(Utf8LookupKeyBuffer(name).view(), Utf8LookupKey(name)) << name;
    EXPECT_EQ(Utf8LookupKey(name), ConvertedKey(name)) << name;
  }
  EXPECT_EQ(Utf8LookupKeyBuffer(nullptr).view(), "");
}

}  // namespace
}  // namespace kve
