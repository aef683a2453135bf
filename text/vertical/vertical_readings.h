// Readings in vertical writing: the reading of every record that begins a dictionary word goes
// down a column of its own right of the base, in the base face at the ruby size (the ruby face,
// width rate, offsets and colours of the ruby settings are not used here). The n reading
// characters are spread over the word's height H with a step of max(H / n, ruby size), centred
// on it and an eighth of the ruby size lower; character i starts at the base's start +
// interval / 2 + i x interval, where interval = the word's character count x the character
// interval / n. Afterwards every one-time word leaves the dictionary.
#pragma once

#include <cstdint>

#include "text/layout/glyph_records.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::vertical {

void LayoutVerticalReadings(layout::GlyphRecordList* records, std::uint32_t font_id,
                            std::uint32_t ruby_colour, const messages::TextShadowStyle& style,
                            messages::RubyDictionary* dictionary);

}  // namespace kve::vertical
