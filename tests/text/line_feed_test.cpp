// Line feeds of the horizontal layout: the cursor's move, the size-aware line heights with the
// smaller characters moved to the line's bottom, and the stored results scripts take once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "text/layout/glyph_records.h"
#include "text/layout/layout_results.h"
#include "text/layout/line_feed.h"
#include "text/messages/message_services.h"

namespace kve::layout {
namespace {

class LineFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages::InstallMessageServices(EngineObjects::Instance());
    ASSERT_TRUE(EngineObjects::Instance().Build());
  }
  void TearDown() override { EngineObjects::Instance().Destroy(); }

  void Add(std::int32_t x, std::int32_t y, std::uint32_t size,
           std::uint32_t type = kRecordCharacter) {
    GlyphRecord record;
    record.x = x;
    record.y = y;
    record.shadow_x = x + 2;
    record.shadow_y = y + 2;
    record.font_size = size;
    record.type = type;
    records_.push_back(std::move(record));
  }
  std::vector<std::int32_t> Ys() const {
    std::vector<std::int32_t> ys;
    for (const GlyphRecord& record : records_) ys.push_back(record.y);
    return ys;
  }

  GlyphRecordList records_;
};

TEST_F(LineFeedTest, PlainLinesCountAndMoveByThePitch) {
  LineTracker lines(&records_, LineFeedSettings{24, 20, 20, false});
  Add(0, 0, 20);
  lines.GrowLargestSize(48);
  Add(20, 0, 48);
  std::int32_t x = 40;
  std::int32_t y = 0;
  EXPECT_EQ(lines.FeedLine(&x, &y, 6, 20), 24);  // sizes do not count without the switch
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 24);
  Add(6, 24, 20);
  EXPECT_EQ(lines.Finish(), 2u);
  EXPECT_EQ(Ys(), (std::vector<std::int32_t>{0, 0, 24}));
}

TEST_F(LineFeedTest, SizeAwareLinesShareTheirBottomAndAreStoredOnce) {
  Add(0, 0, 20);  // before the layout: never moved
  LineTracker lines(&records_, LineFeedSettings{24, 20, 20, true});
  // <fs 48>A</fs>b, then a line feed and c.
  lines.GrowLargestSize(48);
  Add(0, 10, 48);
  Add(48, 10, 20);
  Add(0, 0, 16, kRecordEvent);
  std::int32_t x = 68;
  std::int32_t y = 10;
  EXPECT_EQ(lines.FeedLine(&x, &y, 0, 20), 24 + 28);
  EXPECT_EQ(y, 10 + 52);
  EXPECT_EQ(Ys(), (std::vector<std::int32_t>{0, 10, 38, 0}));
  EXPECT_EQ(std::next(records_.begin(), 2)->shadow_y, 40);
  EXPECT_EQ(lines.largest_size(), 20);
  Add(0, 62, 20);
  // A largest-size tag sets the line's height basis alone.
  lines.SetLargestSize(30);
  const std::uint32_t id = lines.Finish();
  EXPECT_NE(id, 0u);
  EXPECT_EQ(Ys().back(), 72);

  EXPECT_EQ(TakeLayoutResult(nullptr, id), 2u);  // counting leaves it
  std::vector<std::uint32_t> heights;
  EXPECT_EQ(TakeLayoutResult(&heights, id), 2u);
  EXPECT_EQ(heights, (std::vector<std::uint32_t>{52, 34}));
  EXPECT_EQ(TakeLayoutResult(&heights, id), 0u);  // taken once
  EXPECT_EQ(TakeLayoutResult(nullptr, id + 100), 0u);
}

TEST_F(LineFeedTest, SeventeenthResultDropsTheOldest) {
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 17; ++i) {
    GlyphRecordList none;
    LineTracker lines(&none, LineFeedSettings{10, 10, 10, true});
    ids.push_back(lines.Finish());
  }
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 17u);
  EXPECT_EQ(TakeLayoutResult(nullptr, ids[0]), 0u);
  EXPECT_EQ(TakeLayoutResult(nullptr, ids[1]), 1u);
  EXPECT_EQ(TakeLayoutResult(nullptr, ids[16]), 1u);
  FreeLayoutResults();
  EXPECT_EQ(TakeLayoutResult(nullptr, ids[16]), 0u);
}

TEST(LinkRecordsTest, SixteenLinksCutAtACharacterBoundary) {
  ClearLinkRecords();
  EXPECT_FALSE(AddLinkRecord("", 0, 0));
  // 94 bytes, then a three-byte character that would pass 95.
  EXPECT_TRUE(AddLinkRecord(std::string(94, 'a') + "あ", 3, 4));
  for (int i = 1; i < 16; ++i) EXPECT_TRUE(AddLinkRecord("link", i, i));
  EXPECT_FALSE(AddLinkRecord("seventeenth", 0, 0));
  std::vector<LinkRecord> out(20);
  EXPECT_EQ(TakeLinkRecords(out), 16u);
  EXPECT_EQ(std::string(out[0].text.data()), std::string(94, 'a'));
  EXPECT_EQ(out[0].x, 3);
  EXPECT_EQ(std::string(out[15].text.data()), "link");
  EXPECT_EQ(TakeLinkRecords(out), 0u);
}

}  // namespace
}  // namespace kve::layout
