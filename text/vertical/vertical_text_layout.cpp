/*
 * Turns a text into glyph records set in columns. The text is first read into an array of
 * characters with a UTF-8 copy beside it, so that a dictionary match measured in bytes can be
 * turned back into a character index. One loop then works out how much must stay together with
 * each character, begins a new column when that does not fit, and draws the character through
 * PrepareVerticalRecord. A record that begins a dictionary word carries the word and its height,
 * which LayoutVerticalReadings needs later.
 */
#include "text/vertical/vertical_text_layout.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/engine_code_page.h"
#include "foundation/text/text_encoding.h"
#include "graphics/graphic_mngr.h"
#include "text/layout/line_rules.h"
#include "text/layout/message_text_decode.h"
#include "text/vertical/vertical_characters.h"

namespace kve::vertical {
namespace {

// One character of the text: its code point (a UTF-16 value for the engine's own codes), whether
// it is a two-byte (or full-width) character, and for codes below 14 the control value.
struct Character {
  std::uint32_t code = 0;
  bool wide = false;
};

std::vector<Character> ReadCharacters(const char* text) {
  std::vector<Character> characters;
  const EncodingCode encoding = DetectUtf8(text);
  for (const char* p = text; *p != '\0';) {
    std::uint32_t code = 0;
    bool wide = false;
    // At least one byte is consumed even if the decoder reports 0, so the loop cannot stand still.
    const std::size_t length = std::max<std::size_t>(NextCharCode(&code, &wide, p, encoding), 1);
    p += length;
    characters.push_back(Character{layout::CharCodeToCodePoint(code, wide, encoding), wide});
  }
  return characters;
}

// Also fills offsets with the byte at which each character starts, and the total length last: a
// three-byte and a one-byte character give 0, 3, 4.
std::string ToUtf8(const std::vector<Character>& characters, std::vector<std::uint32_t>* offsets) {
  std::string bytes;
  std::array<char, 6> buffer;
  offsets->clear();
  for (const Character& c : characters) {
    offsets->push_back(static_cast<std::uint32_t>(bytes.size()));
    // A lone surrogate has no valid UTF-8 form, so U+FFFD takes its place in the copy used for
    // matching.
    const std::uint32_t code = c.code >= 0xD800 && c.code < 0xE000 ? 0xFFFD : c.code;
    bytes.append(buffer.data(), EncodeUtf8Char(buffer, code));
  }
  offsets->push_back(static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace

std::uint32_t LayoutVerticalText(layout::GlyphRecordList* records,
                                 const layout::TextLayoutRequest& request, std::int32_t* cursor_x,
                                 std::int32_t* cursor_y, layout::TextLayoutOutcome* outcome) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord font;
  if (manager == nullptr || manager->GetFontInfo(&font, request.font_id) == 0 ||
      font.font == nullptr) {
    return 0;
  }
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  const std::int32_t size = font.size;
  const std::int32_t cell = size + settings.letter_spacing;
  std::vector<Character> characters = ReadCharacters(request.text != nullptr ? request.text : "");

  // A first code 4 to 8 stands for a full-width indentation mark.
  bool coded_mark = false;
  if (!characters.empty() && characters[0].code >= 4 && characters[0].code <= 8) {
    coded_mark = true;
    characters.erase(characters.begin());
  }
  std::int32_t indentation = 0;
  if (request.line_rules && settings.auto_indent != 0) {
    if (coded_mark) {
      indentation = size + settings.letter_spacing;
    } else if (!characters.empty() && layout::IsIndentMark(characters[0].code)) {
      // A half-width mark counts half the size, rounded up: size 25 gives 13 plus the letter
      // spacing.
      indentation = (characters[0].wide ? size : (size + 1) / 2) + settings.letter_spacing;
    }
  }
  const std::int32_t ruby_size = request.show_ruby ? messages::GetRubySize(size) : 0;
  if (request.show_ruby) {
    // Only a cursor still at the top is moved; text that continues further down keeps its place.
    if (*cursor_y == request.rect.top) *cursor_y += settings.ruby_margin;
    indentation += settings.ruby_margin;
  }
  std::vector<std::uint32_t> offsets;
  const std::string utf8 = ToUtf8(characters, &offsets);
  const std::int32_t allowance = request.line_rules ? size : 0;

  std::uint32_t columns = 1;
  const auto new_column = [&] {
    *cursor_x -= request.line_pitch;
    *cursor_y = request.rect.top + indentation;
    ++columns;
  };
  layout::OwnedImage work;
  std::uint32_t start_time = 0;
  std::size_t word_end = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::uint32_t code = characters[i].code;
    // Control codes leave the loop here, so they use up neither a cell nor a start time.
    if (code < 14) {
      if (code == 10) new_column();
      continue;
    }
    layout::GlyphRecord record;
    std::int64_t space = cell;
    bool hang = false;
    // The test against word_end keeps a match from starting inside a word already found.
    if (request.show_ruby && request.dictionary != nullptr && i >= word_end && code != '<') {
      const messages::RubyMatch match =
          request.dictionary->Match(std::string_view(utf8).substr(offsets[i]));
      if (match.entry != nullptr && match.start == 0) {
        const std::uint32_t end = offsets[i] + static_cast<std::uint32_t>(match.entry->word.size());
        // Index of the first character behind the word. The total length at the end of offsets
        // makes this work for a word that closes the text.
        word_end = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), end) -
                                            offsets.begin());
        record.ruby_word = match.entry->word;
        // A strongly negative letter spacing can make cell negative, which would turn into a huge
        // unsigned height.
        record.ruby_word_width =
            match.entry->word_chars * static_cast<std::uint32_t>(std::max(cell, 0));
        space = std::max<std::int64_t>(space, std::int64_t{match.entry->word_chars} * cell);
      }
    }
    if (request.line_rules) {
      std::size_t run = 0;
      while (i + 1 + run < characters.size() &&
             layout::IsTrailingRunChar(characters[i + 1 + run].code)) {
        ++run;
      }
      if (run > 0) {
        space += static_cast<std::int64_t>(run) * cell;
        // The last character of the run alone decides whether the run may hang.
        hang = layout::IsLineStartForbiddenEx(characters[i + run].code);
      } else if (layout::IsLineEndForbidden(code) && i + 1 < characters.size() &&
                 characters[i + 1].code >= 14) {
        space += characters[i + 1].wide ? size : size / 2;
      }
    }
    // With bottom 400, size and cell 24 and line rules on, the limit is 377: a character at 352
    // ends at 376 and stays, one at 354 moves on. If one hanging mark follows the character at
    // 352, both need 48, and 400 is within the limit of 401.
    const std::int64_t limit = std::int64_t{request.rect.bottom} - (hang ? 0 : allowance) + 1;
    // The second test places a character that is too tall for any column at the top of a fresh
    // one, without leaving an empty column behind.
    if (*cursor_y + space > limit && *cursor_y > request.rect.top + indentation) new_column();

    std::int32_t shift_x = 0;
    std::int32_t shift_y = 0;
    record.start_time = start_time;
    record.fade_length = settings.fade_time;
    start_time += settings.char_interval;
    // The start time and the cursor advance even when nothing is drawn, which leaves an empty
    // cell.
    if (PrepareVerticalRecord(&record, &shift_x, &shift_y, &work, code, font.font,
                              request.text_colour, request.shadow, layout::kRecordCharacter)) {
      // With the cursor at 500, size 24 and ruby size 10, x is 467: the cell covers 467 to 490 and
      // leaves 491 to 500 for the reading.
      record.x = *cursor_x + 1 + shift_x - ruby_size - size;
      record.y = *cursor_y + shift_y;
      record.shadow_x = record.x;
      record.shadow_y = record.y;
      records->push_back(std::move(record));
    }
    *cursor_y += cell;
  }
  outcome->line_count = columns;
  outcome->largest_size = characters.empty() ? 0 : static_cast<std::uint32_t>(size);
  return 1;
}

}  // namespace kve::vertical
