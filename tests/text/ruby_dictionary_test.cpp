// The ruby dictionary: its order, matching, the word listing and the lines it reads back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/layout/message_tags.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::messages {
namespace {

std::vector<std::string> Words(const RubyDictionary& dictionary) {
  std::vector<std::string> words;
  for (const RubyEntry& entry : dictionary.entries()) words.push_back(entry.word);
  return words;
}

std::string Listing(RubyDictionary& dictionary, const char* text, std::uint32_t* count) {
  char out[512];
  *count = dictionary.FindWords(out, text, nullptr);
  return out;
}

TEST(RubyDictionaryTest, LongerWordsMatchFirstAndOneTimeWordsComeBeforeAll) {
  RubyDictionary d;
  EXPECT_TRUE(d.AddWord("漢", "かん"));
  EXPECT_TRUE(d.AddWord("漢字", "かんじ"));
  EXPECT_TRUE(d.AddWord("字", "じ"));
  EXPECT_TRUE(d.AddOneTimeWord("字", "あざ"));
  EXPECT_TRUE(d.AddOneTimeWord("漢", "から"));
  EXPECT_EQ(Words(d), (std::vector<std::string>{"字", "漢", "漢字", "字", "漢"}));
  // Equal lengths: the newer word first.
  EXPECT_TRUE(d.AddWord("仮", "か"));
  EXPECT_EQ(Words(d)[3], "仮");

  // The one-time word serves once, then the longer permanent word wins.
  const std::string text = "漢字";
  RubyMatch match = d.Match(text);
  ASSERT_NE(match.entry, nullptr);
  EXPECT_EQ(match.entry->reading_utf8, "から");
  match = d.Match(text);
  ASSERT_NE(match.entry, nullptr);
  EXPECT_EQ(match.entry->reading_utf8, "かんじ");
  EXPECT_EQ(match.entry->word_chars, 2u);
  EXPECT_EQ(match.entry->reading_codes, U"かんじ");

  d.RemoveOneTimeWords();
  EXPECT_EQ(Words(d), (std::vector<std::string>{"漢字", "仮", "字", "漢"}));
}

TEST(RubyDictionaryTest, ReplacingRemovingAndRefusing) {
  RubyDictionary d;
  EXPECT_TRUE(d.AddWord("語", "ご"));
  EXPECT_TRUE(d.AddWord("語", "かたり"));
  ASSERT_EQ(d.entries().size(), 1u);
  EXPECT_EQ(d.entries().front().reading_utf8, "かたり");
  // Empty words match everywhere and empty readings spread over nothing: refused.
  EXPECT_FALSE(d.AddWord("", "よみ"));
  EXPECT_FALSE(d.AddWord("語", ""));
  EXPECT_FALSE(d.AddOneTimeWord("", "x"));
  EXPECT_FALSE(d.AddWord("\x81", "x"));  // a lead byte without its second byte
  EXPECT_EQ(d.entries().size(), 1u);
  EXPECT_FALSE(d.RemoveWord("言"));
  EXPECT_TRUE(d.RemoveWord("語"));
  EXPECT_TRUE(d.entries().empty());
}

TEST(RubyDictionaryTest, ShiftJisWordsAreKeptAsUtf8) {
  RubyDictionary d;
  // 表 is 0x95 0x5C in Shift-JIS: its second byte is a backslash.
  EXPECT_TRUE(d.AddWord("\x95\x5C", "\x82\xD0\x82\xE5\x82\xA4"));
  ASSERT_EQ(d.entries().size(), 1u);
  EXPECT_EQ(d.entries().front().word, "表");
  EXPECT_EQ(d.entries().front().reading_utf8, "ひょう");
  d.AddWordsFromText("\x95\x5C\x8E\xA6\\\x82\xD0\x82\xE5\x82\xA4\x82\xB6\n");
  ASSERT_EQ(d.entries().size(), 2u);
  EXPECT_EQ(d.entries().front().word, "表示");
  EXPECT_EQ(d.entries().front().reading_utf8, "ひょうじ");
}

TEST(RubyDictionaryTest, MatchSkipsTagsAtThePosition) {
  RubyDictionary d;
  d.AddWord("字", "じ");
  const std::string text = "<b><c ff0000>字";
  const RubyMatch match = d.Match(text);
  ASSERT_NE(match.entry, nullptr);
  EXPECT_EQ(match.start, 13u);
  EXPECT_EQ(d.Match("<>字").entry, nullptr);  // "<>" is no tag
}

// Matching walks only the words that begin with the text's first character; the plain form walks
// every entry in order.
const RubyEntry* PlainMatch(const RubyDictionary& d, std::string_view text) {
  std::size_t start = 0;
  while (const std::size_t tag = layout::TagLengthAt(text, start)) start += tag;
  for (const RubyEntry& entry : d.entries()) {
    if (entry.one_time && entry.uses > 0) continue;
    if (text.substr(start).starts_with(entry.word)) return &entry;
  }
  return nullptr;
}

TEST(RubyDictionaryTest, MatchingFindsWhatWalkingEveryEntryFinds) {
  RubyDictionary d;
  // Words sharing first characters, of one to four bytes a character, some given in Shift-JIS
  // (漢字, ひょう), and one-time words that serve once.
  for (const char* word : {"漢", "漢字辞典", "字", "a", "ab", "Road", "é", "éa", "𠀋", "𠀋字",
                           "\x8A\xBF\x8E\x9A", "\x82\xD0\x82\xE5\x82\xA4", "ー"}) {
    ASSERT_TRUE(d.AddWord(word, "よみ")) << word;
  }
  ASSERT_TRUE(d.AddOneTimeWord("字", "あざ"));
  ASSERT_TRUE(d.AddOneTimeWord("ab", "x"));
  static const char* const kPieces[] = {
      "漢", "字", "辞", "典",  "a", "b",  "Road", "R",    "é",    "𠀋",   "ひ",   "ょ",   "う",
      "ー", "。", " ",  "<b>", "<", "<>", "\xE6", "\xBC", "\x80", "\xFF", "\xC3", "<i>字"};
  std::mt19937 random(7);
  RubyDictionary assigned;
  for (int round = 0; round < 3; ++round) {
    // A copy has its own index, of its own entries.
    RubyDictionary copy = d;
    assigned = d;
    for (int page = 0; page < 100; ++page) {
      std::string text;
      for (int i = 0; i < 40; ++i) text += kPieces[random() % std::size(kPieces)];
      for (std::size_t p = 0; p < text.size(); ++p) {
        const std::string_view rest = std::string_view(text).substr(p);
        for (RubyDictionary* dictionary : {&d, &copy, &assigned}) {
          const RubyEntry* plain = PlainMatch(*dictionary, rest);
          ASSERT_EQ(dictionary->Match(rest).entry, plain) << rest;
        }
      }
    }
    // Changes reach the index.
    d.RemoveOneTimeWords();
    d.RemoveWord("ab");
    ASSERT_TRUE(d.AddOneTimeWord("字辞", "x"));
    ASSERT_TRUE(d.AddWord(round == 0 ? "辞" : "典", "じ"));
  }
  d.Clear();
  EXPECT_EQ(d.Match("漢字").entry, nullptr);
}

TEST(RubyDictionaryTest, FindWordsListsEveryOccurrence) {
  RubyDictionary d;
  d.AddWord("漢字", "かんじ");
  d.AddOneTimeWord("本", "ほん");
  std::uint32_t count = 0;
  EXPECT_EQ(Listing(d, "漢字の本と漢字の本", &count), "漢字\\かんじ\n本\\ほん\n漢字\\かんじ\n");
  EXPECT_EQ(count, 3u);  // the one-time word once, the permanent word twice
  EXPECT_EQ(Listing(d, "", &count), "");
  EXPECT_EQ(count, 0u);
}

TEST(RubyDictionaryTest, FindWordsWritesWholeLinesWithinTheCapacity) {
  RubyDictionary d;
  d.AddWord("ab", "x");
  std::size_t needed = 0;
  EXPECT_EQ(d.FindWords({}, "ab ab", &needed), 2u);
  EXPECT_EQ(needed, 11u);  // two lines of five bytes and the NUL
  char small[8];
  std::fill(std::begin(small), std::end(small), '#');
  EXPECT_EQ(d.FindWords(small, "ab ab", &needed), 2u);
  EXPECT_STREQ(small, "ab\\x\n");
  char exact[11];
  d.FindWords(exact, "ab ab", nullptr);
  EXPECT_STREQ(exact, "ab\\x\nab\\x\n");
  char tight[10];
  d.FindWords(tight, "ab ab", nullptr);
  EXPECT_STREQ(tight, "ab\\x\n");
}

TEST(RubyDictionaryTest, AddWordsFromTextSkipsMalformedLines) {
  RubyDictionary d;
  const std::string long_part(256, 'w');
  const std::string text = "no separator\n\\empty word\nempty reading\\\n" + long_part +
                           "\\long\nword\\" + long_part + "\ngood\\よい\nlast\\さいご";
  d.AddWordsFromText(text.c_str());
  EXPECT_EQ(Words(d), (std::vector<std::string>{"last", "good"}));  // equal lengths: newer first
  d.Clear();
  d.AddWordsFromText((std::string(255, 'w') + "\\" + std::string(255, 'r')).c_str());
  EXPECT_EQ(d.entries().size(), 1u);
}

TEST(RubyDictionaryTest, TheListingReadsBackAsTheSameDictionary) {
  RubyDictionary d;
  d.AddWord("東京", "とうきょう");
  d.AddWord("京都", "きょうと");
  d.AddWord("都", "みやこ");
  std::uint32_t count = 0;
  const std::string listing = Listing(d, "東京から京都の都へ", &count);
  EXPECT_EQ(count, 3u);
  RubyDictionary copy;
  copy.AddWordsFromText(listing.c_str());
  ASSERT_EQ(copy.entries().size(), d.entries().size());
  auto a = d.entries().begin();
  for (const RubyEntry& b : copy.entries()) {
    EXPECT_EQ(b.word, a->word);
    EXPECT_EQ(b.reading, a->reading);
    ++a;
  }
}

TEST(RubyDictionaryTest, TheEngineDictionary) {
  ClearRubyDictionary();
  EXPECT_TRUE(AddRubyWord("語", "ご"));
  EXPECT_EQ(AddRubyWordsFromText("言\\げん"), 1u);
  char out[64];
  EXPECT_EQ(FindRubyWords(out, "言語", nullptr), 2u);
  EXPECT_STREQ(out, "言\\げん\n語\\ご\n");
  EXPECT_TRUE(RemoveRubyWord("語"));
  ClearRubyDictionary();
  EXPECT_TRUE(GetRubyDictionary().entries().empty());
}

}  // namespace
}  // namespace kve::messages
