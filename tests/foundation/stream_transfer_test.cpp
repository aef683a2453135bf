// Transfers between streams: the step sizes, and reads or writes that fail or fall short part
// of the way, of which only the bytes that really arrived may be counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/rotate_buffer.h"
#include "foundation/storage/stream_model.h"

namespace kve {
namespace {

constexpr std::int64_t kFail = -1;
constexpr std::int64_t kAll = -2;  // the call does everything it is asked

// An input that claims a number of readable bytes and answers its reads as scripted: kAll,
// kFail, or at most that many bytes. Calls past the script do everything asked.
class ScriptedInput final : public CInputStreamModel {
 public:
  ScriptedInput(std::uint32_t readable, std::vector<std::int64_t> script)
      : readable_(readable), script_(std::move(script)) {}

  std::uint32_t Read(void* buffer, std::uint32_t n) override {
    asked.push_back(n);
    std::int64_t answer = calls_ < script_.size() ? script_[calls_] : kAll;
    ++calls_;
    if (answer == kFail) return kStreamFailed;
    std::uint32_t count = answer == kAll ? n : static_cast<std::uint32_t>(answer);
    std::uint32_t real = std::min(count, n);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < real; ++i) bytes[i] = Byte(next_ + i);
    next_ += real;
    readable_ -= std::min(real, readable_);
    return count;  // may overstate, to check that the copy does not believe it
  }
  std::uint32_t GetReadable() override { return readable_; }

  static std::uint8_t Byte(std::uint32_t index) { return static_cast<std::uint8_t>(index % 253); }

  std::vector<std::uint32_t> asked;

 private:
  std::uint32_t readable_;
  std::vector<std::int64_t> script_;
  std::size_t calls_ = 0;
  std::uint32_t next_ = 0;
};

// An output that keeps the bytes it accepts, answering as scripted the same way.
class ScriptedOutput final : public COutputStreamModel {
 public:
  ScriptedOutput(std::uint32_t writable, std::vector<std::int64_t> script)
      : writable_(writable), script_(std::move(script)) {}

  std::uint32_t Write(const void* data, std::uint32_t n) override {
    std::int64_t answer = calls_ < script_.size() ? script_[calls_] : kAll;
    ++calls_;
    if (answer == kFail) return kStreamFailed;
    std::uint32_t count = answer == kAll ? n : static_cast<std::uint32_t>(answer);
    std::uint32_t real = std::min(count, n);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    kept.insert(kept.end(), bytes, bytes + real);
    writable_ -= std::min(real, writable_);
    return count;
  }
  std::uint32_t GetWritable() override { return writable_; }

  std::vector<std::uint8_t> kept;

 private:
  std::uint32_t writable_;
  std::vector<std::int64_t> script_;
  std::size_t calls_ = 0;
};

TEST(StreamTransferTest, CountsOnlyTheBytesThatReallyArrived) {
  struct Case {
    const char* name;
    std::uint32_t n;
    std::uint32_t readable;
    std::vector<std::int64_t> reads;
    std::uint32_t writable;
    std::vector<std::int64_t> writes;
    std::uint32_t moved;
    std::vector<std::uint32_t> asked;  // the reads' sizes
  };
  const Case cases[] = {
      {"nothing asked", 0, 5000, {}, 5000, {}, 0, {}},
      {"whole buffers and a rest", 3000, 5000, {}, 5000, {}, 3000, {1024, 1024, 952}},
      {"the source runs out part-way", 3000, 1500, {}, 5000, {}, 1500, {1024, 476}},
      {"the destination's room ends part-way", 3000, 5000, {}, 1000, {}, 1000, {1000}},
      {"nothing readable", 3000, 0, {}, 5000, {}, 0, {}},
      {"the second read fails", 3000, 5000, {kAll, kFail}, 5000, {}, 1024, {1024, 1024}},
      {"the first read fails", 3000, 5000, {kFail}, 5000, {}, 0, {1024}},
      {"a read gives less than asked", 3000, 5000, {kAll, 300}, 5000, {}, 1324, {1024, 1024}},
      {"a read gives nothing", 3000, 5000, {0}, 5000, {}, 0, {1024}},
      {"a read claims more than asked", 3000, 5000, {4000}, 5000, {}, 3000, {1024, 1024, 952}},
      {"the second write fails", 3000, 5000, {}, 5000, {kAll, kFail}, 1024, {1024, 1024}},
      {"a write takes less than given", 3000, 5000, {}, 5000, {kAll, 100}, 1124, {1024, 1024}},
      {"a write claims more than given", 3000, 5000, {}, 5000, {9999}, 3000, {1024, 1024, 952}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool from_source : {true, false}) {
      ScriptedInput source(c.readable, c.reads);
      ScriptedOutput destination(c.writable, c.writes);
      std::uint32_t moved = from_source ? source.TransferTo(&destination, c.n)
                                        : destination.TransferFrom(&source, c.n);
      EXPECT_EQ(moved, c.moved);
      EXPECT_EQ(source.asked, c.asked);
      ASSERT_EQ(destination.kept.size(), c.moved);
      for (std::uint32_t i = 0; i < c.moved; ++i) {
        ASSERT_EQ(destination.kept[i], ScriptedInput::Byte(i)) << "byte " << i;
      }
    }
  }
}

TEST(StreamTransferTest, MovesBetweenTwoRings) {
  CRotateBuffer from(4096);
  CRotateBuffer to(1500);
  std::vector<std::uint8_t> data(3000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(from.Write(data.data(), 3000), 3000u);
  ASSERT_EQ(to.Write(data.data(), 500), 500u);  // 1000 bytes of room left
  EXPECT_EQ(from.TransferTo(&to, 3000), 1000u);
  EXPECT_EQ(from.GetFilled(), 2000u);
  std::vector<std::uint8_t> out(1500);
  ASSERT_EQ(to.Read(out.data(), 1500), 1500u);
  EXPECT_EQ(std::memcmp(out.data() + 500, data.data(), 1000), 0);
}

}  // namespace
}  // namespace kve
