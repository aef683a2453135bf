// What the layout tests share: a layout request in the generated "KVE Layout" face at 20 pixels
// (boxes of 20 pixels full width, 10 half width), a dictionary of its own, the records laid out
// and their golden rows (x, y, start time, type).
#pragma once

#include <cstdint>
#include <iterator>
#include <tuple>
#include <vector>

#include "tests/text/message_test_support.h"
#include "text/layout/glyph_records.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/ruby_dictionary.h"

namespace kve::testing {

inline constexpr std::int32_t kLayoutSize = 20;

using RecordRow = std::tuple<std::int32_t, std::int32_t, std::uint32_t, std::uint32_t>;

class LayoutTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    font_id_ = Font(kLayoutFace, kLayoutSize);
    ASSERT_NE(font_id_, 0u);
    request_.font_id = font_id_;
    request_.dictionary = &dictionary_;
  }

  // (x, y, start time, type) of every record.
  std::vector<RecordRow> Rows() const {
    std::vector<RecordRow> rows;
    for (const layout::GlyphRecord& r : records_) {
      rows.emplace_back(r.x, r.y, r.start_time, r.type);
    }
    return rows;
  }
  const layout::GlyphRecord& At(std::size_t index) const {
    return *std::next(records_.begin(), static_cast<std::ptrdiff_t>(index));
  }

  std::uint32_t font_id_ = 0;
  messages::RubyDictionary dictionary_;
  layout::TextLayoutRequest request_;
  layout::GlyphRecordList records_;
  layout::TextLayoutOutcome outcome_;
  std::int32_t cursor_x_ = 0;
  std::int32_t cursor_y_ = 0;
};

}  // namespace kve::testing
