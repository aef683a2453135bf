/*
 * Adds the readings to a column layout that is already placed. It finds or creates the ruby-size
 * version of the base font, then walks the records and inserts, behind each one that carries a
 * known dictionary word, a record per drawable reading character. Place and start time come from
 * the base record, so both must be final before the call.
 */
#include "text/vertical/vertical_readings.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "graphics/graphic_mngr.h"
#include "text/vertical/vertical_characters.h"

namespace kve::vertical {

void LayoutVerticalReadings(layout::GlyphRecordList* records, std::uint32_t font_id,
                            std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                            messages::RubyDictionary* dictionary) {
  DCGraphicMngr* manager = GetGraphicMngr();
  FontRecord base;
  FontRecord ruby;
  std::uint32_t ruby_id = 0;
  if (manager != nullptr && manager->GetFontInfo(&base, font_id) != 0 &&
      manager->FindOrCreateFont(&ruby_id, base.face, messages::GetRubySize(base.size),
                                base.width_rate, base.bold) == 0 &&
      manager->GetFontInfo(&ruby, ruby_id) != 0 && ruby.font != nullptr) {
    const messages::MessageSettings& settings = messages::GetMessageSettings();
    const std::int32_t ruby_size = ruby.size;
    layout::OwnedImage work;
    for (auto it = records->begin(); it != records->end(); ++it) {
      if (it->ruby_word.empty() || it->type == layout::kRecordReading) continue;
      const messages::RubyEntry* entry = dictionary->Find(it->ruby_word);
      if (entry == nullptr || entry->reading_codes.empty()) continue;
      const auto count = static_cast<std::int32_t>(entry->reading_codes.size());
      const auto height = static_cast<std::int32_t>(it->ruby_word_width);
      const std::int32_t step = std::max(height / count, ruby_size);
      // Two reading characters of size 10 on a word 40 high step by 20 and start 1 + (40 - 30) / 2
      // = 6 below the base's y, so they stand at 6 and 26.
      const std::int32_t first_y =
          it->y + ruby_size / 8 + (height - ((count - 1) * step + ruby_size)) / 2;
      const std::int32_t x = it->x + base.size;
      // Two word characters at interval 50 with four reading characters give 25: they start 12,
      // 37, 62 and 87 after the base.
      const std::uint32_t interval =
          entry->word_chars * settings.char_interval / static_cast<std::uint32_t>(count);
      auto after = it;
      for (std::int32_t i = 0; i < count; ++i) {
        layout::GlyphRecord record;
        std::int32_t shift_x = 0;
        std::int32_t shift_y = 0;
        if (!PrepareVerticalRecord(&record, &shift_x, &shift_y, &work,
                                   entry->reading_codes[static_cast<std::size_t>(i)], ruby.font,
                                   ruby_colour, style, layout::kRecordReading)) {
          // The place and time of a character that cannot be drawn stay empty; the others do not
          // close up.
          continue;
        }
        record.x = x + shift_x;
        record.y = first_y + i * step + shift_y;
        record.shadow_x = record.x;
        record.shadow_y = record.y;
        record.start_time =
            it->start_time + interval / 2 + static_cast<std::uint32_t>(i) * interval;
        record.fade_length = settings.fade_time;
        after = records->insert(std::next(after), std::move(record));
      }
      // Steps over the records just inserted. The base is still read between inserts, so the list
      // must keep iterators valid when it grows.
      it = after;
    }
  }
  // Runs even when no font was found, so the dictionary must not be null.
  dictionary->RemoveOneTimeWords();
}

}  // namespace kve::vertical
