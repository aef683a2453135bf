/*
 * Turns the dictionary words marked on laid-out records into reading records of their own.
 * LayoutRuby settles the ruby font and colours once, then walks the list and hands each marked
 * record to AddKanaToInformationOfCharacters, which measures the reading, chooses centred or
 * slotted placement and inserts the finished records behind the base. It has to run after the base
 * layout, because it reads the positions, word widths and start times stored there.
 */
#include "text/layout/ruby_layout.h"

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "graphics/graphic_mngr.h"
#include "interpreter/vm/fatal_error.h"
#include "text/layout/record_image.h"
#include "text/layout/text_measure.h"

namespace kve::layout {
namespace {

// Names the reading placement in an error report while it runs.
class ErrorContext {
 public:
  // Leaving the scope sets the text to null, not to what it was before, so an inner context would
  // wipe an outer one.
  explicit ErrorContext(const char* name) { SetErrorContextText(name); }
  ~ErrorContext() { SetErrorContextText(nullptr); }
  ErrorContext(const ErrorContext&) = delete;
  ErrorContext& operator=(const ErrorContext&) = delete;
};

// The ruby font for a base font, or false when neither the ruby face nor the base face can be
// made at the ruby size.
bool FindRubyFont(FontRecord* ruby_font, DCGraphicMngr* manager, const FontRecord& base) {
  const messages::RubyFontSettings& settings = messages::GetMessageSettings().ruby_font;
  const std::int32_t size = messages::GetRubySize(base.size);
  const std::int32_t width_rate = settings.width_rate > 0 ? settings.width_rate : base.width_rate;
  std::uint32_t id = 0;
  const bool own_face = !settings.face.empty();
  if (own_face) manager->FindOrCreateFont(&id, settings.face.c_str(), size, width_rate, base.bold);
  // An id still 0 means no font yet, so the base face is tried both when no ruby face is set and
  // when making the ruby face failed.
  if (id == 0) manager->FindOrCreateFont(&id, base.face, size, width_rate, base.bold);
  return id != 0 && manager->GetFontInfo(ruby_font, id) != 0 && ruby_font->font != nullptr;
}

}  // namespace

void LayoutRuby(GlyphRecordList* records, std::uint32_t font_id, std::uint32_t ruby_colour,
                const messages::TextShadowStyle& style, messages::RubyDictionary* dictionary) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord base;
  FontRecord ruby_font;
  if (manager != nullptr && manager->GetFontInfo(&base, font_id) != 0 &&
      FindRubyFont(&ruby_font, manager, base)) {
    const messages::RubyFontSettings& settings = messages::GetMessageSettings().ruby_font;
    const std::uint32_t colour =
        settings.text_colour != 0xFFFFFFFF ? settings.text_colour : ruby_colour;
    messages::TextShadowStyle ruby_style = style;
    if (settings.shadow_colour != 0xFFFFFFFF) ruby_style.colour = settings.shadow_colour;
    // The walk goes on from the base record after readings are inserted behind it, so the list's
    // insert must leave this iterator valid. The new records carry no ruby word and are passed
    // over.
    for (auto it = records->begin(); it != records->end(); ++it) {
      if (it->ruby_word.empty()) continue;
      const messages::RubyEntry* entry = dictionary->Find(it->ruby_word);
      if (entry == nullptr) continue;
      // With shadow_y 100, a ruby size of 10 and a y offset of -2, the reading is placed at y 88.
      AddKanaToInformationOfCharacters(
          records, it, *entry, it->shadow_y - ruby_font.size + settings.y_offset, ruby_font, colour,
          ruby_style, it->x + settings.x_offset, static_cast<std::int32_t>(it->ruby_word_width),
          it->start_time);
    }
  }
  // Stands outside the font check, so one-time words go even when no reading could be placed.
  dictionary->RemoveOneTimeWords();
}

void AddKanaToInformationOfCharacters(GlyphRecordList* records, GlyphRecordList::iterator base,
                                      const messages::RubyEntry& entry, std::int32_t y,
                                      const FontRecord& ruby_font, std::uint32_t colour,
                                      const messages::TextShadowStyle& style, std::int32_t x,
                                      std::int32_t base_width, std::uint32_t base_start) {
  const auto count = static_cast<std::uint32_t>(entry.reading_codes.size());
  if (count == 0 || ruby_font.font == nullptr) return;
  const ErrorContext context("CProcDspMsgEx::AddKanaToInformationOfCharacters");
  const messages::MessageSettings& settings = messages::GetMessageSettings();
  const std::int32_t size = ruby_font.size;
  const ShadowExtras extras = GetShadowExtras(style, size);
  const bool shadow_position = messages::GetMessageFunction(messages::kSwitchShadowPosition) != 0;
  // Glyph fit is on here, in the measurement and in the drawing alike; otherwise the advances
  // would not add up to the measured width and centring would drift.
  const BoxFont box_font = MakeBoxFont(*ruby_font.font, ruby_font.italic != 0, true);

  std::array<std::uint32_t, 3> measured;
  MeasureTextWidth(&measured, entry.reading, ruby_font, true);
  const auto reading_width = static_cast<std::int32_t>(measured[0]);
  const bool centred = base_width > reading_width;
  // A base 48 wide and a reading 30 wide start the pen at x + 9.
  std::int32_t pen = x + (base_width - reading_width) / 2;
  // A base 20 wide under 4 characters gives slots of 5.25. A character 8 wide in slot 0 has its
  // left at x - 1.375, rounded to x - 1, so it overhangs the base.
  const double slot = (static_cast<double>(base_width) + 1) / count;
  // Whole-number division: 2 base characters at 50 each over 4 reading characters give 25, so they
  // start 12, 37, 62 and 87 after the base.
  const std::uint32_t interval = entry.word_chars * settings.char_interval / count;

  OwnedImage work;
  auto after = base;
  for (std::uint32_t i = 0; i < count; ++i) {
    PreparedCharacter character;
    if (!PrepareCharacter(&character, &work, entry.reading_codes[i], ruby_font.font, colour,
                          box_font, true)) {
      continue;
    }
    GlyphRecord record;
    if (centred) {
      record.x = pen + character.box.shift;
      pen += character.box.advance;
    } else {
      const double left = x + i * slot + (slot - character.box.width) / 2;
      record.x = static_cast<std::int32_t>(std::lround(left)) + character.box.shift;
    }
    // The outline image holds the glyph one offset in, so raising the record by that offset keeps
    // the glyph itself at y.
    record.y = y - (style.mode == 2 ? extras.y : 0);
    record.shadow_x = record.x + (shadow_position ? extras.x : 0);
    record.shadow_y = record.y + (shadow_position ? extras.y : 0);
    record.start_time = base_start + interval / 2 + i * interval;
    record.fade_length = settings.fade_time;
    record.font_size = static_cast<std::uint32_t>(size);
    record.type = kRecordReading;
    if (!ComposeRecordImage(&record, character.view, style, size)) continue;
    // Stepping to the new record keeps the characters in reading order.
    after = records->insert(std::next(after), std::move(record));
  }
}

}  // namespace kve::layout
