// Revealing laid-out messages: the stepped reveal in closed form against the pass-by-pass
// reference, the timing of characters and events, instant reveal and the elapsed-time modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "text/layout/glyph_records.h"
#include "text/messages/glyph_reveal.h"

namespace kve::messages {
namespace {

using layout::GlyphRecord;
using layout::GlyphRecordList;

// Records what was drawn or posted, in order: (kind, record x, level or value).
class Log final : public RevealSink {
 public:
  void DrawPartly(const GlyphRecord& record, std::uint32_t level) override {
    entries.emplace_back('p', record.x, level);
  }
  void DrawFully(const GlyphRecord& record) override { entries.emplace_back('f', record.x, 0); }
  // An event's index goes into the slot that holds x for a drawn record. The pass-by-pass
  // reference takes index and value from the record's x and y.
  void PostEvent(std::uint32_t index, std::uint32_t value) override {
    entries.emplace_back('e', static_cast<std::int32_t>(index), value);
  }
  std::vector<std::tuple<char, std::int32_t, std::uint32_t>> entries;
};

// The stepped reveal as the passes go, one millisecond at a time.
void RevealPassByPass(GlyphRecordList* records, std::uint64_t k, std::uint32_t fade_time,
                      RevealSink* sink) {
  // Each pass moves a record on by one stage of waiting, fading or finishing. With start time 25
  // and a fade of 150, passes 1 to 25 count down, passes 26 to 175 fade and pass 176 draws the
  // record fully. With k = 0 nothing changes.
  for (std::uint64_t pass = 1; pass <= k; ++pass) {
    for (GlyphRecord& record : *records) {
      if (record.done != 0) continue;
      if (record.start_time > 0) {
        // The pass that brings the wait to zero also arms the fade and ends there, so drawing
        // starts one pass later. A record whose start time is already 0 does not come through here
        // and keeps the fade length it was made with.
        if (--record.start_time == 0) {
          record.fade_step = 0;
          record.fade_length = fade_time;
        }
        continue;
      }
      // Events skip the fade and post in the first pass after their wait. A fade length of 0 also
      // fails this test, so the division below never divides by zero.
      if (record.type != layout::kRecordEvent && record.fade_step < record.fade_length) {
        // A fading record is drawn once per step, at the level of the last pass, however many
        // passes the step holds. The level falls from 256 at fade step 0 towards 0.
        if (pass == k) {
          sink->DrawPartly(record, 256 - record.fade_step * 256 / record.fade_length);
        }
        ++record.fade_step;
        continue;
      }
      // Full draws and events go out in the pass in which they fall due, so the log is ordered by
      // pass first and by list position within a pass. The closed form has to reproduce that
      // order.
      record.done = 1;
      if (record.type == layout::kRecordEvent) {
        sink->PostEvent(static_cast<std::uint32_t>(record.x), static_cast<std::uint32_t>(record.y));
      } else {
        sink->DrawFully(record);
      }
    }
  }
}

GlyphRecordList Message(std::size_t characters, std::uint32_t interval, std::uint32_t fade) {
  GlyphRecordList records;
  for (std::size_t i = 0; i < characters; ++i) {
    GlyphRecord& record = records.emplace_back();
    record.x = static_cast<std::int32_t>(i);
    record.start_time = static_cast<std::uint32_t>(i) * interval;
    record.fade_length = fade;
  }
  return records;
}

TEST(GlyphRevealTest, ClosedFormEqualsPassByPass) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    GlyphRecordList closed;
    const std::size_t count = random() % 12 + 1;
    for (std::size_t i = 0; i < count; ++i) {
      GlyphRecord& record = closed.emplace_back();
      record.x = static_cast<std::int32_t>(i);
      record.y = static_cast<std::int32_t>(random() % 5);
      record.start_time = random() % 60;
      // Lengths of 0 to 19 usually differ from the fade time of 1 to 30 chosen below, which shows
      // whether a record kept its own length or was given the common one.
      record.fade_length = random() % 20;
      record.type = random() % 5 == 0 ? layout::kRecordEvent : layout::kRecordCharacter;
    }
    GlyphRecordList reference;
    for (const GlyphRecord& record : closed) {
      GlyphRecord& copy = reference.emplace_back();
      std::tie(copy.x, copy.y, copy.start_time, copy.fade_length, copy.type) =
          std::tie(record.x, record.y, record.start_time, record.fade_length, record.type);
    }
    const std::uint32_t fade_time = random() % 30 + 1;
    Log closed_log;
    Log reference_log;
    while (!AllRevealed(closed)) {
      // Steps of 0 to 39 milliseconds cut the reveal at arbitrary points. Comparing the record
      // state after each step catches an error before it shows up in a later draw.
      const std::uint64_t k = random() % 40;
      RevealStepped(&closed, k, false, fade_time, &closed_log);
      RevealPassByPass(&reference, k, fade_time, &reference_log);
      ASSERT_EQ(closed_log.entries, reference_log.entries) << "trial " << trial;
      auto a = closed.begin();
      for (const GlyphRecord& b : reference) {
        ASSERT_EQ(std::tie(a->start_time, a->fade_step, a->fade_length, a->done),
                  std::tie(b.start_time, b.fade_step, b.fade_length, b.done))
            << "trial " << trial;
        ++a;
      }
    }
  }
}

TEST(GlyphRevealTest, TenthCharacterStartsAndEndsOnTime) {
  GlyphRecordList records = Message(10, 25, 150);
  Log log;
  // The tenth character starts at 9 * 25 = 225. Pass 225 ends its wait and leaves the fade at step
  // 0, with nothing of it drawn yet.
  RevealStepped(&records, 225, false, 150, &log);
  EXPECT_EQ(std::next(records.begin(), 9)->start_time, 0u);
  EXPECT_EQ(std::next(records.begin(), 9)->fade_step, 0u);
  RevealStepped(&records, 150, false, 150, &log);
  EXPECT_FALSE(AllRevealed(records));  // faded in at 375 ms, done with the next millisecond
  log.entries.clear();
  // The ninth character was done in pass 200 + 150 + 1 = 351, so pass 376 has one record left to
  // draw.
  EXPECT_TRUE(RevealStepped(&records, 1, false, 150, &log));
  EXPECT_EQ(log.entries, (std::vector<std::tuple<char, std::int32_t, std::uint32_t>>{{'f', 9, 0}}));
}

TEST(GlyphRevealTest, InstantRevealDrawsEverythingInOneStep) {
  GlyphRecordList records = Message(3, 25, 150);
  GlyphRecord& event = *records.emplace(std::next(records.begin()));
  event.type = layout::kRecordEvent;
  event.x = 0;
  event.y = 3;
  event.start_time = 25;
  Log log;
  EXPECT_TRUE(RevealStepped(&records, 0, true, 150, &log));
  EXPECT_EQ(log.entries, (std::vector<std::tuple<char, std::int32_t, std::uint32_t>>{
                             {'f', 0, 0}, {'e', 0, 3}, {'f', 1, 0}, {'f', 2, 0}}));
}

TEST(GlyphRevealTest, EventsPostWhenTheNextCharacterStartsInBothModes) {
  for (const bool elapsed : {false, true}) {
    GlyphRecordList records = Message(2, 25, 150);
    GlyphRecord& event = *records.emplace(std::next(records.begin()));
    event.type = layout::kRecordEvent;
    event.x = 0;
    event.y = 3;
    event.start_time = 25;
    Log log;
    // The elapsed mode takes the absolute time, while the stepped mode ignores it and moves on by
    // one millisecond a call.
    const auto step = [&](std::uint64_t to) {
      if (elapsed) {
        RevealElapsed(&records, to, false, false, &log);
      } else {
        RevealStepped(&records, 1, false, 150, &log);
      }
    };
    std::uint64_t t = 0;
    for (; t < 25; ++t) step(t);
    for (const auto& entry : log.entries) EXPECT_NE(std::get<0>(entry), 'e');
    log.entries.clear();
    // Two calls allow for a mode posting one call later than the other; the stepped mode posts in
    // its 26th pass. Its second call also shows that a posted event is not posted again.
    step(t++);
    step(t++);
    std::size_t posts = 0;
    for (const auto& entry : log.entries) {
      if (std::get<0>(entry) == 'e') {
        ++posts;
        EXPECT_EQ(std::get<2>(entry), 3u);
      }
    }
    EXPECT_EQ(posts, 1u) << (elapsed ? "elapsed" : "stepped");
  }
}

TEST(GlyphRevealTest, ElapsedTimeJumpsFadesAndKeepLayerRedraws) {
  GlyphRecordList records = Message(2, 25, 100);
  Log log;
  RevealElapsed(&records, 75, false, false, &log);  // one long frame
  EXPECT_EQ(log.entries, (std::vector<std::tuple<char, std::int32_t, std::uint32_t>>{
                             {'p', 0, 256 - 75 * 256 / 100}, {'p', 1, 256 - 50 * 256 / 100}}));
  log.entries.clear();
  RevealElapsed(&records, 110, false, false, &log);
  // The first character is past its 100 milliseconds. The second stands at 85, where 21760 / 100
  // is cut to 217, so its level is 39.
  EXPECT_EQ(log.entries, (std::vector<std::tuple<char, std::int32_t, std::uint32_t>>{
                             {'f', 0, 0}, {'p', 1, 256 - 85 * 256 / 100}}));
  log.entries.clear();
  RevealElapsed(&records, 111, false, true, &log);  // keep-layer: done records again
  EXPECT_EQ(log.entries, (std::vector<std::tuple<char, std::int32_t, std::uint32_t>>{
                             {'f', 0, 0}, {'p', 1, 256 - 86 * 256 / 100}}));
}

}  // namespace
}  // namespace kve::messages
