// Readings (ruby) above their base text. The layout marks each character record that begins a
// dictionary word with a copy of the word and the word's width; ruby placement then lays the
// word's reading out in the ruby font just above the base: a reading narrower than its base is
// centred over it, a wider one is spread over the base's character slots. Each reading character
// becomes a record of its own, revealed in step with the base characters, inserted after its
// base record.
#pragma once

#include <cstdint>

#include "graphics/glyphs/font_interface.h"
#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::layout {

// Places the reading of every record that begins a dictionary word. The ruby font is the ruby
// face of the message settings (else the base face; the base face again when that face cannot
// be made) at the ruby size of the base font, with the ruby width rate (else the base's) and the
// base's boldness; when no ruby font can be made no readings are placed. The reading colour is
// the settings' ruby text colour unless it is 0xFFFFFFFF, else ruby_colour; the shadow is the
// style with the settings' ruby shadow colour unless that is 0xFFFFFFFF. Afterwards every
// one-time word leaves the dictionary. Nothing is placed for an unknown font id.
void LayoutRuby(GlyphRecordList* records, std::uint32_t font_id, std::uint32_t ruby_colour,
                const messages::TextShadowStyle& style, messages::RubyDictionary* dictionary);

// Lays the entry's reading out after the base record: n reading characters over a base width B
// from x, at y (moved up by the outline extra for the outline style). When B is wider than the
// reading (measured with glyph fit) the reading is centred and each character advances by its
// fitted width; otherwise character i is centred in the slot x + i s .. x + (i + 1) s, with
// s = (B + 1) / n. Character i starts at the base's start + interval / 2 + i x interval, where
// interval = the word's character count x the character interval / n.
void AddKanaToInformationOfCharacters(GlyphRecordList* records, GlyphRecordList::iterator base,
                                      const messages::RubyEntry& entry, std::int32_t y,
                                      const FontRecord& ruby_font, std::uint32_t colour,
                                      const messages::TextShadowStyle& style, std::int32_t x,
                                      std::int32_t base_width, std::uint32_t base_start);

}  // namespace kve::layout
