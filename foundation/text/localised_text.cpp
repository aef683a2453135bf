/*
 * Turns one text with directive lines into an ordered list of sections, each pairing language ids
 * with a dictionary, and looks keys up from the back of that list. Loading frees the old table,
 * fetches the resource, decodes it if it carries the container signature, then shares the parse
 * used for text given in memory. Parsing writes into the last section, so a directive governs the
 * lines after it. Table, UI language and decoder are shared state without locking, and a decoder
 * must be installed before a load that meets a container.
 */
#include "foundation/text/localised_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/text/group_text.h"
#include "foundation/text/key_value_map.h"
#include "foundation/text/text_encoding.h"
#include "foundation/text/text_search.h"
#include "platform/system/resources.h"
#include "platform/system/system_language.h"

namespace kve {
namespace {

constexpr std::uint32_t kTextResourceId = 131;
// The 16 bytes are 15 characters and the terminator, and all are compared, so the resource needs a
// zero byte after the signature text.
constexpr char kContainerSignature[16] = "DSC FORMAT 1.00";
// Ids beyond this many in one directive are dropped.
constexpr std::size_t kMaxLanguageIds = 1024;

struct Section {
  std::vector<std::uint32_t> language_ids;  // empty: every language
  CKeyValueMap texts;
};

struct LocalisedTextTable {
  std::vector<Section> sections;  // in reading order
};

LocalisedTextTable& Table() {
  static LocalisedTextTable table;
  return table;
}

std::uint32_t ui_language = 0;  // 0 until set
ContainerDecoder container_decoder = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsSeparator(char c) { return IsBlank(c) || c == ',' || c == '='; }

// Steps whole characters of the text's encoding, so that no trail byte is taken for a separator.
class CharCursor {
 public:
  CharCursor(const char* text, EncodingCode encoding) : p_(text), encoding_(encoding) {}

  const char* Position() const { return p_; }
  void Step() { p_ += std::max<std::size_t>(1, NextCharCode(nullptr, nullptr, p_, encoding_)); }
  // A predicate passed here must be true for the terminating NUL, since nothing else stops the
  // cursor at the end of the text.
  template <typename Stop>
  void StepUntil(Stop stop) {
    while (!stop(*p_)) Step();
  }

 private:
  const char* p_;
  EncodingCode encoding_;
};

// "0409, 0411": hexadecimal ids, each optionally written with 0x, separated by commas.
std::vector<std::uint32_t> ParseLanguageIds(const std::string& list) {
  std::vector<std::uint32_t> ids;
  const char* p = list.c_str();
  // "0x0411,409" yields 0x411 and 0x409. Anything between an id's digits and the next comma is
  // skipped, and an element without digits counts as 0.
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    std::uint32_t id = 0;
    for (;; ++p) {
      const char c = *p;
      if (c >= '0' && c <= '9') {
        id = id * 16 + static_cast<std::uint32_t>(c - '0');
      } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        id = id * 16 + static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
      } else {
        break;
      }
    }
    if (ids.size() < kMaxLanguageIds) ids.push_back(id);
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  // A lone 0, which an empty list also produces, becomes the empty list that means every language;
  // a 0 beside other ids stays an ordinary entry.
  if (ids.size() == 1 && ids[0] == 0) ids.clear();
  return ids;
}

void ApplyDirective(std::string key, const std::string& value) {
  LowerCaseAscii(key.data());
  if (key != "languageid") return;
  std::vector<Section>& sections = Table().sections;
  // A section that holds a text is left as it is and a new one started. One still empty is reused,
  // so of two directives in a row the second's ids replace the first's, and a leading directive
  // takes over the opening section.
  if (sections.back().texts.GetAt(nullptr, 0) == kResultOk) sections.emplace_back();
  sections.back().language_ids = ParseLanguageIds(value);
}

void Parse(const char* text) {
  std::vector<Section>& sections = Table().sections;
  sections.emplace_back();
  CharCursor cursor(text, DetectUtf8(text));
  for (;;) {
    cursor.StepUntil([](char c) { return !IsBlank(c) && c != '\r' && c != '\n'; });
    const char* line = cursor.Position();
    if (*line == '\0') break;
    if (line[0] == '/' && line[1] == '/') {
      cursor.StepUntil(IsLineEnd);
      continue;
    }
    const bool directive = *line == '@';
    if (directive) cursor.Step();

    const char* key_start = cursor.Position();
    cursor.StepUntil([](char c) { return IsSeparator(c) || IsLineEnd(c); });
    std::string key(key_start, cursor.Position());
    cursor.StepUntil([](char c) { return !IsSeparator(c); });
    const char* value_start = cursor.Position();
    cursor.StepUntil(IsLineEnd);
    const std::string value(value_start, cursor.Position());

    if (directive) {
      ApplyDirective(std::move(key), value);
    } else {
      sections.back().texts.Set(key, value.c_str());
    }
  }
}

}  // namespace

bool LoadLocalisedTexts() {
  // Freeing first means that a failed load leaves no texts; the UI language then stays as it was.
  FreeLocalisedTexts();
  const auto blob = platform::FindResourceBlob("TEXT", kTextResourceId);
  if (!blob) return false;
  std::string text;
  if (blob->size() >= sizeof kContainerSignature &&
      std::memcmp(blob->data(), kContainerSignature, sizeof kContainerSignature) == 0) {
    std::optional<std::string> decoded =
        container_decoder ? container_decoder(*blob) : std::nullopt;
    if (!decoded) return false;
    text = std::move(*decoded);
  } else {
    text.assign(blob->begin(), blob->end());
  }
  ParseLocalisedTexts(text);
  return true;
}

void ParseLocalisedTexts(std::string_view text) {
  FreeLocalisedTexts();
  // The copy supplies the terminator the cursor stops at, and it lives until Parse returns.
  Parse(std::string(text.substr(0, text.find('\0'))).c_str());
  SetUiLanguage(0);
}

const char* FindLocalisedText(std::string_view key) {
  const std::uint32_t language = GetUiLanguage();
  const std::vector<Section>& sections = Table().sections;
  // With KEY=A in the opening section and KEY=B under 0411, language 0x411 finds B while 0x409
  // falls back to A.
  for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
    const std::vector<std::uint32_t>& ids = section->language_ids;
    if (!ids.empty() && std::find(ids.begin(), ids.end(), language) == ids.end()) continue;
    if (const void* text = section->texts.FindValue(key)) return static_cast<const char*>(text);
  }
  return nullptr;
}

std::uint32_t SetUiLanguage(std::uint32_t id) {
  // Id 0 stores the platform's answer rather than 0, so a later change of the user's setting goes
  // unnoticed until the next call.
  ui_language = id != 0 ? id : platform::UserInterfaceLanguage();
  return ui_language;
}

std::uint32_t GetUiLanguage() {
  return ui_language != 0 ? ui_language : platform::UserInterfaceLanguage();
}

void FreeLocalisedTexts() {
  FreeGroupTextTable();
  Table().sections.clear();
}

void SetLocalisedTextDecoder(ContainerDecoder decoder) { container_decoder = decoder; }

}  // namespace kve
