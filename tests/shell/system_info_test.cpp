#include "shell/system_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

#include "tests/support/scoped_environment.h"

namespace kve {
namespace {

using platform::CpuidRegisters;

// Register sets by (leaf, sub-leaf); leaves not listed read as zeros, like a processor that
// lacks them.
class CannedCpuid final : public CpuidSource {
 public:
  CpuidRegisters Read(std::uint32_t leaf, std::uint32_t subleaf) override {
    ++reads[leaf];
    auto it = sets.find({leaf, subleaf});
    return it == sets.end() ? CpuidRegisters{} : it->second;
  }
  void Vendor(const char* name, std::uint32_t max_leaf) {
    CpuidRegisters r;
    r.eax = max_leaf;
    std::memcpy(&r.ebx, name, 4);
    std::memcpy(&r.edx, name + 4, 4);
    std::memcpy(&r.ecx, name + 8, 4);
    sets[{0, 0}] = r;
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, CpuidRegisters> sets;
  std::map<std::uint32_t, int> reads;
};

TEST(SystemInfoTest, IdentificationFieldsAndVendors) {
  struct Case {
    const char* vendor;
    std::uint32_t eax;
    std::uint32_t vendor_index, family, model, stepping;
  };
  const Case cases[] = {
      {"GenuineIntel", 0x000306A9, 0, 6, 0x3A, 9},  // extended model counts for family 6
      // Family 15 merges the extended family by OR: 0x01 gives 0x1F, where adding would give 0x10.
      {"GenuineIntel", 0x00100F21, 0, 0x1F, 2, 1},
      {"AuthenticAMD", 0x00800F82, 1, 0x8F, 8, 2},
      {"AuthenticAMD", 0x00000F48, 1, 15, 4, 8},  // extended family 0 leaves 15
      {"CentaurHauls", 0x000006F2, 2, 6, 15, 2},
      {"GenuineTMx86", 0x00000543, 3, 5, 4, 3},
      {"HygonGenuine", 0x00900F01, 4, 0x9F, 0, 1},
  };
  for (const Case& c : cases) {
    CannedCpuid cpu;
    cpu.Vendor(c.vendor, 1);
    cpu.sets[{1, 0}] = {c.eax, 0, 0, 0};
    ProcessorInfo info;
    ASSERT_TRUE(DecodeProcessor(cpu, info)) << c.vendor;
    EXPECT_EQ(info.table[kInfoVendor], c.vendor_index) << c.vendor;
    EXPECT_EQ(info.table[kInfoFamily], c.family) << std::hex << c.eax;
    EXPECT_EQ(info.table[kInfoModel], c.model) << std::hex << c.eax;
    EXPECT_EQ(info.table[kInfoStepping], c.stepping) << std::hex << c.eax;
  }
}

TEST(SystemInfoTest, WithoutLeafOneDetectionFails) {
  CannedCpuid cpu;
  cpu.Vendor("GenuineIntel", 0);
  ProcessorInfo info;
  EXPECT_FALSE(DecodeProcessor(cpu, info));
  EXPECT_EQ(cpu.reads.count(1), 0u);
}

TEST(SystemInfoTest, IntelDescriptorCachesBrandAndFeatures) {
  CannedCpuid cpu;
  cpu.Vendor("GenuineIntel", 2);
  cpu.sets[{1, 0}] = {0x00000F29, 0x00000A0E, 0, (1u << 25) | (1u << 26)};
  // Two rounds of descriptors. Round 1: 0x2C (L1 data 32 KiB), 0x7D (L2 2 MiB), 0x49 (level
  // depends on family), a register with bit 31 set whose bytes must be ignored, and bytes below
  // 10 that are not descriptors.
  cpu.sets[{2, 0}] = {0x497D2C02, 0x80000022, 0x00000105, 0};
  cpu.sets[{0x80000000, 0}] = {0x80000004, 0, 0, 0};
  const char brand[49] = "Canned(R) Processor 1.00GHz                     ";
  for (std::uint32_t i = 0; i < 3; ++i) {
    CpuidRegisters r;
    std::memcpy(&r, brand + 16 * i, 16);
    cpu.sets[{0x80000002 + i, 0}] = r;
  }
  ProcessorInfo info;
  ASSERT_TRUE(DecodeProcessor(cpu, info));
  EXPECT_EQ(cpu.reads[2], 2);
  EXPECT_EQ(info.table[kInfoBrandIndex], 0x0Eu);
  EXPECT_EQ(info.table[kInfoLevel1DataCache], PackCache(64, 8, 32));
  EXPECT_EQ(info.table[kInfoLevel2Cache], PackCache(64, 8, 2048));
  // Family 15: descriptor 0x49 is the third-level cache; 0x22 sat in an ignored register.
  EXPECT_EQ(info.table[kInfoLevel3Cache], PackCache(64, 16, 4096));
  EXPECT_EQ(info.brand, brand);
  EXPECT_TRUE(info.has_brand);
  EXPECT_EQ(info.feature_edx >> 25, 3u);

  // Another family: 0x49 is a second-level cache.
  cpu.sets[{1, 0}].eax = 0x000006F2;
  ASSERT_TRUE(DecodeProcessor(cpu, info));
  EXPECT_EQ(info.table[kInfoLevel2Cache], PackCache(64, 16, 4096));
  EXPECT_EQ(info.table[kInfoLevel3Cache], 0u);
}

TEST(SystemInfoTest, IntelDescriptorFfReadsDeterministicLeaves) {
  CannedCpuid cpu;
  cpu.Vendor("GenuineIntel", 4);
  cpu.sets[{1, 0}] = {0x000906EA, 0, 0, 0};
  cpu.sets[{2, 0}] = {0x00FF0001, 0, 0, 0};
  // type | level << 5; ebx = line-1 | (partitions-1) << 12 | (ways-1) << 22; ecx = sets-1
  cpu.sets[{4, 0}] = {1 | 1 << 5, 63 | (7u << 22), 63, 0};      // L1 data 32 KiB 8-way
  cpu.sets[{4, 1}] = {2 | 1 << 5, 63 | (7u << 22), 63, 0};      // instruction cache: skipped
  cpu.sets[{4, 2}] = {3 | 2 << 5, 63 | (3u << 22), 1023, 0};    // L2 256 KiB 4-way
  cpu.sets[{4, 3}] = {3 | 3 << 5, 63 | (11u << 22), 16383, 0};  // L3 12 MiB 12-way
  ProcessorInfo info;
  ASSERT_TRUE(DecodeProcessor(cpu, info));
  EXPECT_EQ(info.table[kInfoLevel1DataCache], PackCache(64, 8, 32));
  EXPECT_EQ(info.table[kInfoLevel2Cache], PackCache(64, 4, 256));
  EXPECT_EQ(info.table[kInfoLevel3Cache], PackCache(64, 12, 12288));
  EXPECT_FALSE(info.has_brand);
}

TEST(SystemInfoTest, OtherVendorsReadExtendedCacheLeaves) {
  CannedCpuid cpu;
  cpu.Vendor("AuthenticAMD", 1);
  cpu.sets[{1, 0}] = {0x00800F82, 0, 0, 0};
  cpu.sets[{0x80000000, 0}] = {0x80000006, 0, 0, 0};
  cpu.sets[{0x80000001, 0}] = {0, 0x12345678, 0, 0};
  cpu.sets[{0x80000005, 0}] = {0, 0, 0x20080140, 0};  // 32 KiB, 8-way, 64-byte lines
  cpu.sets[{0x80000006, 0}] = {0, 0, 0x02006140, 0};  // 512 KiB, code 6 -> 8 ways
  ProcessorInfo info;
  ASSERT_TRUE(DecodeProcessor(cpu, info));
  EXPECT_EQ(info.table[kInfoBrandIndex], 0x5678u);
  EXPECT_EQ(info.table[kInfoLevel1DataCache], PackCache(64, 8, 32));
  EXPECT_EQ(info.table[kInfoLevel2Cache], PackCache(64, 8, 512));

  cpu.sets[{0x80000006, 0}] = {0, 0, 0x01000040, 0};  // associativity code 0: no ways
  ASSERT_TRUE(DecodeProcessor(cpu, info));
  EXPECT_EQ(info.table[kInfoLevel2Cache], PackCache(64, 0, 256));
}

TEST(SystemInfoTest, BandArea) {
  struct Case {
    std::uint32_t l1, n, l2, per_core, w, h, pixels;
  };
  const Case cases[] = {
      // 512 KiB per thread: 48 rows, but eight processors allow 600 / (5 x 8) = 15.
      {32, 8, 1024, 2, 800, 600, 12000},
      {32, 2, 1024, 1, 800, 600, 42 * 800},  // 96 rows; limit 600 / (7 x 2) = 42
      {32, 2, 128, 1, 800, 600, 12 * 800},   // under 256 KiB: 32768 x 3125 / 8000000 rows
      {64, 8, 1024, 2, 800, 600, 64 * 100096 / 1000},
      {32, 8, 0, 2, 800, 600, 10240},
      {32, 1, 1024, 1, 800, 600, 76800},  // 1024 x 7500032 / 100000
      // 512 processors: the share factor would fall below 1 and is held there.
      {32, 512, 1024, 2, 800, 60000, 48 * 800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeBandArea(c.l1, c.n, c.l2, c.per_core, c.w, c.h), c.pixels)
        << c.l1 << " " << c.n << " " << c.l2;
  }
}

TEST(SystemInfoTest, ClockCountsTimestampTicksOverOneSecond) {
  // Each read of the millisecond clock moves it by one; the counter runs 2.5 million ticks per
  // millisecond (2500 MHz).
  std::uint32_t now = 7;
  ClockSources sources{[&] { return now++; }, [&] { return std::uint64_t{now} * 2500000 + 123; }};
  EXPECT_EQ(EstimateClockMHz(sources), 2500u);
}

// Detection leaves the clock for its first reader; it is measured then, once.
TEST(SystemInfoTest, TheClockIsMeasuredWhenFirstRead) {
  ASSERT_EQ(GetProcessorInfo(nullptr, 0), 1u);
  std::uint32_t mhz = 0;
  ASSERT_EQ(GetProcessorInfo(&mhz, kInfoClockMHz), 1u);
  EXPECT_GT(mhz, 0u);
  std::uint32_t again = 0;
  ASSERT_EQ(GetProcessorInfo(&again, kInfoClockMHz), 1u);
  EXPECT_EQ(again, mhz);
}

TEST(SystemInfoTest, ProcessorTableQueries) {
  ProcessorInfo info;
  info.table[kInfoFamily] = 6;
  info.table[kInfoLogicalProcessors] = 8;
  info.feature_edx = 1u << 26;
  info.logical_per_core = 2;
  SetProcessorInfoForTesting(info);
  std::uint32_t value = 0;
  EXPECT_EQ(GetProcessorInfo(&value, kInfoLogicalProcessors), 1u);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(GetProcessorInfo(&value, 10), 0u);
  EXPECT_TRUE(HasSse2());
  EXPECT_FALSE(HasSse());
  EXPECT_EQ(GetLogicalProcessorsPerCore(), 2u);
  std::string brand;
  EXPECT_EQ(GetProcessorBrand(brand), 0u);
}

TEST(SystemInfoTest, VersionGatesAndUiLanguage) {
  OsVersionInfo version;
  EXPECT_EQ(GetOsVersionInfo(version), kPlatformWin32Nt);
  // Touch needs 6.1 or later.
  EXPECT_GE(version.major * 100 + version.minor, 601u);
  testing::ScopedEnvironment environment;
  environment.Set("LC_ALL", "ja_JP.UTF-8");
  EXPECT_TRUE(IsJapaneseUi());
  environment.Set("LC_ALL", "en_GB.UTF-8");
  EXPECT_FALSE(IsJapaneseUi());
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

TEST(SystemInfoTest, PositionMustKeepAnEighthOfTheWindowOnAMonitor) {
  // Two monitors side by side; an 800 x 600 window (an eighth: 100 x 75).
  const std::vector<platform::MonitorRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  struct Case {
    int x, y;
    bool on;
  };
  const Case cases[] = {
      {100, 100, true}, {-700, 0, true},  {-701, 0, false},  {1820, 0, true},
      {3100, 0, true},  {3101, 0, false}, {0, -525, true},   {0, -526, false},
      {0, 1005, true},  {0, 1006, false}, {2000, 949, true}, {2000, 950, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPositionOnMonitors(c.x, c.y, 800, 600, monitors), c.on) << c.x << "," << c.y;
  EXPECT_FALSE(IsPositionOnMonitors(0, 0, 800, 600, {}));
}

}  // namespace
}  // namespace kve

namespace kve {
namespace {

TEST(SystemInfoTest, ScanLinesFromTheDesktopMode) {
  EXPECT_EQ(ScanLinesPerMillisecond(1080, 60), 64u);
  EXPECT_EQ(ScanLinesPerMillisecond(1080, 0), 64u);  // an unreported rate counts as 60
  EXPECT_EQ(ScanLinesPerMillisecond(1440, 144), 207u);
}

}  // namespace
}  // namespace kve
