// CRotateBuffer and CRotateBufferSecurity: wrapping around the end of the ring, the limits of
// reads and writes, and one writer thread with one reader thread on the locked ring.
#include "foundation/containers/rotate_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve {
namespace {

struct Step {
  char op;  // 'W' write, 'R' read, 'Z' reset
  std::uint32_t n;
  std::uint32_t expected;  // the count returned
};

struct RingCase {
  const char* name;
  std::uint32_t capacity;
  std::vector<Step> steps;
};

// Runs the steps against a FIFO model: every read must give back the oldest bytes written.
void RunSteps(CRotateBuffer& ring, const RingCase& c) {
  std::deque<std::uint8_t> model;
  std::uint8_t next = 1;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    if (step.op == 'W') {
      std::vector<std::uint8_t> data(step.n);
      for (std::uint8_t& byte : data) byte = next++;
      std::uint32_t count = ring.Write(data.data(), step.n);
      ASSERT_EQ(count, step.expected);
      model.insert(model.end(), data.begin(), data.begin() + count);
      next = static_cast<std::uint8_t>(next - (step.n - count));  // unwritten bytes come again
    } else if (step.op == 'R') {
      std::vector<std::uint8_t> out(step.n + 1, 0xEE);
      std::uint32_t count = ring.Read(out.data(), step.n);
      ASSERT_EQ(count, step.expected);
      std::vector<std::uint8_t> expected(model.begin(), model.begin() + count);
      model.erase(model.begin(), model.begin() + count);
      EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + count), expected);
      EXPECT_EQ(out[count], 0xEE);  // nothing beyond the count is touched
    } else {
      ring.Reset();
      model.clear();
    }
    EXPECT_EQ(ring.GetFilled(), model.size());
    EXPECT_EQ(ring.GetFree(), c.capacity - model.size());
    EXPECT_EQ(ring.GetReadable(), ring.GetFilled());
    EXPECT_EQ(ring.GetWritable(), ring.GetFree());
    EXPECT_EQ(ring.GetCapacity(), c.capacity);
  }
}

const RingCase kRingCases[] = {
    {"a write from position 6 of 8 puts 2 at the end and 3 at the start",
     8,
     {{'W', 6, 6}, {'R', 6, 6}, {'W', 5, 5}, {'R', 5, 5}}},
    {"a write beyond the room takes the room, a read beyond the filled gives the filled",
     8,
     {{'W', 10, 8}, {'W', 1, 0}, {'R', 20, 8}, {'R', 1, 0}}},
    {"a write that ends exactly at the end leaves the next write at the start",
     8,
     {{'W', 4, 4}, {'R', 4, 4}, {'W', 4, 4}, {'W', 2, 2}, {'R', 6, 6}}},
    {"a read that crosses the end",
     8,
     {{'W', 6, 6}, {'R', 6, 6}, {'W', 8, 8}, {'R', 3, 3}, {'R', 5, 5}}},
    {"the full ring wraps again and again",
     5,
     {{'W', 3, 3},
      {'R', 2, 2},
      {'W', 4, 4},
      {'R', 5, 5},
      {'W', 5, 5},
      {'R', 4, 4},
      {'W', 9, 4},
      {'R', 9, 5}}},
    {"reset empties the ring and starts it over at position 0",
     8,
     {{'W', 7, 7}, {'R', 2, 2}, {'Z', 0, 0}, {'R', 1, 0}, {'W', 8, 8}, {'R', 8, 8}}},
    {"zero-byte reads and writes change nothing", 8, {{'W', 0, 0}, {'W', 3, 3}, {'R', 0, 0}}},
    {"a ring of capacity 0 takes and gives nothing", 0, {{'W', 4, 0}, {'R', 4, 0}}},
};

TEST(CRotateBufferTest, WrapsAroundTheEndOfTheRing) {
  for (const RingCase& c : kRingCases) {
    SCOPED_TRACE(c.name);
    CRotateBuffer ring(c.capacity);
    RunSteps(ring, c);
  }
}

TEST(CRotateBufferSecurityTest, BehavesAsThePlainRing) {
  for (const RingCase& c : kRingCases) {
    SCOPED_TRACE(c.name);
    CRotateBufferSecurity ring(c.capacity);
    RunSteps(ring, c);
  }
}

TEST(CRotateBufferSecurityTest, AWriterAndAReaderOnTwoThreadsPassEveryByteInOrder) {
  constexpr std::uint32_t kTotal = 1 << 20;
  CRotateBufferSecurity ring(1000);
  platform::Thread writer;
  ASSERT_TRUE(writer.Start([&ring] {
    std::uint8_t chunk[333];
    std::uint32_t sent = 0;
    while (sent < kTotal) {
      std::uint32_t n = std::min<std::uint32_t>(sizeof chunk, kTotal - sent);
      for (std::uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>((sent + i) % 251);
      std::uint32_t written = ring.Write(chunk, n);
      sent += written;
      if (written == 0) platform::YieldThread();
    }
  }));
  std::uint32_t received = 0;
  std::uint32_t mismatches = 0;
  std::uint8_t out[517];
  while (received < kTotal) {
    std::uint32_t read = ring.Read(out, sizeof out);
    for (std::uint32_t i = 0; i < read; ++i) {
      if (out[i] != static_cast<std::uint8_t>((received + i) % 251)) ++mismatches;
    }
    received += read;
    if (read == 0) platform::YieldThread();
  }
  ASSERT_TRUE(writer.Join());
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(ring.GetFilled(), 0u);
}

}  // namespace
}  // namespace kve
