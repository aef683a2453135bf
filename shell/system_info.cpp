/*
 * Decodes processor identification registers into a table of numbers and answers questions about
 * caches, features, monitors, scan lines and system version. Processor queries go through Info,
 * which runs the detection on first use; the clock entry is filled later, when GetProcessorInfo is
 * first asked for it. Decoding reads its registers through a CpuidSource, so the same path runs on
 * canned values. The results, the monitor list, the client size callback and the last scan line
 * share one static SystemState, which no lock guards. The monitor list is empty until
 * RebuildMonitorList is called.
 */
#include "shell/system_info.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/system/system_language.h"
#include "platform/system/time.h"
#include "platform/window/monitors.h"
#include "platform/window/window.h"

namespace kve {
namespace {

// Reading this leaf returns the highest extended leaf in EAX, so every extended read below is
// preceded by a comparison with that answer.
constexpr std::uint32_t kExtendedBase = 0x80000000;
// Bit positions in leaf 1 EDX, as HasCpuidFeature takes them, not masks.
constexpr std::uint32_t kFeatureSse = 25;
constexpr std::uint32_t kFeatureSse2 = 26;
// The primary language is the low 10 bits of a Windows language identifier: 0x0411 & 0x3FF = 0x11.
constexpr std::uint32_t kLanguageJapanesePrimary = 0x11;

// The version the engine reports: the one the system gives a program that does not declare
// itself aware of later versions.
constexpr OsVersionInfo kReportedVersion{6, 2, 9200, kPlatformWin32Nt};

enum class CacheLevel : std::uint8_t { kData1, kLevel2, kLevel3 };

// The geometry that a single descriptor byte stands for: size in KiB, line in bytes. It is packed
// only when a descriptor matches.
struct CacheDescriptor {
  std::uint8_t code;
  CacheLevel level;
  std::uint32_t kib;
  std::uint32_t ways;
  std::uint32_t line;
};

// The cache descriptors of identification leaf 2 that the engine recognises.
constexpr CacheDescriptor kCacheDescriptors[] = {
    {0x0A, CacheLevel::kData1, 8, 2, 32},       {0x0C, CacheLevel::kData1, 16, 4, 32},
    {0x0D, CacheLevel::kData1, 16, 4, 64},      {0x0E, CacheLevel::kData1, 24, 6, 64},
    {0x21, CacheLevel::kLevel2, 256, 8, 64},    {0x22, CacheLevel::kLevel3, 512, 4, 64},
    {0x23, CacheLevel::kLevel3, 1024, 8, 64},   {0x25, CacheLevel::kLevel3, 2048, 8, 64},
    {0x29, CacheLevel::kLevel3, 4096, 8, 64},   {0x2C, CacheLevel::kData1, 32, 8, 64},
    {0x41, CacheLevel::kLevel2, 128, 4, 32},    {0x42, CacheLevel::kLevel2, 256, 4, 32},
    {0x43, CacheLevel::kLevel2, 512, 4, 32},    {0x44, CacheLevel::kLevel2, 1024, 4, 32},
    {0x45, CacheLevel::kLevel2, 2048, 4, 32},   {0x46, CacheLevel::kLevel3, 4096, 4, 64},
    {0x47, CacheLevel::kLevel3, 8192, 8, 64},   {0x48, CacheLevel::kLevel2, 3072, 12, 64},
    {0x49, CacheLevel::kLevel2, 4096, 16, 64},  {0x4A, CacheLevel::kLevel3, 6144, 12, 64},
    {0x4B, CacheLevel::kLevel3, 8192, 16, 64},  {0x4C, CacheLevel::kLevel3, 12288, 12, 64},
    {0x4D, CacheLevel::kLevel3, 16384, 16, 64}, {0x4E, CacheLevel::kLevel2, 6144, 24, 64},
    {0x60, CacheLevel::kData1, 16, 8, 64},      {0x66, CacheLevel::kData1, 8, 4, 64},
    {0x67, CacheLevel::kData1, 16, 4, 64},      {0x68, CacheLevel::kData1, 32, 4, 64},
    {0x78, CacheLevel::kLevel2, 1024, 4, 64},   {0x79, CacheLevel::kLevel2, 128, 8, 64},
    {0x7A, CacheLevel::kLevel2, 256, 8, 64},    {0x7B, CacheLevel::kLevel2, 512, 8, 64},
    {0x7C, CacheLevel::kLevel2, 1024, 8, 64},   {0x7D, CacheLevel::kLevel2, 2048, 8, 64},
    {0x7F, CacheLevel::kLevel2, 512, 2, 64},    {0x80, CacheLevel::kLevel2, 512, 8, 64},
    {0x81, CacheLevel::kLevel2, 128, 8, 32},    {0x82, CacheLevel::kLevel2, 256, 8, 32},
    {0x83, CacheLevel::kLevel2, 512, 8, 32},    {0x84, CacheLevel::kLevel2, 1024, 8, 32},
    {0x85, CacheLevel::kLevel2, 2048, 8, 32},   {0x86, CacheLevel::kLevel2, 512, 4, 64},
    {0x87, CacheLevel::kLevel2, 1024, 8, 64},   {0xD0, CacheLevel::kLevel3, 512, 4, 64},
    {0xD1, CacheLevel::kLevel3, 1024, 4, 64},   {0xD2, CacheLevel::kLevel3, 2048, 4, 64},
    {0xD6, CacheLevel::kLevel3, 1024, 8, 64},   {0xD7, CacheLevel::kLevel3, 2048, 8, 64},
    {0xD8, CacheLevel::kLevel3, 4096, 8, 64},   {0xDC, CacheLevel::kLevel3, 1536, 12, 64},
    {0xDD, CacheLevel::kLevel3, 3072, 12, 64},  {0xDE, CacheLevel::kLevel3, 6144, 12, 64},
    {0xE2, CacheLevel::kLevel3, 2048, 16, 64},  {0xE3, CacheLevel::kLevel3, 4096, 16, 64},
    {0xE4, CacheLevel::kLevel3, 8192, 16, 64},  {0xEA, CacheLevel::kLevel3, 12288, 24, 64},
    {0xEB, CacheLevel::kLevel3, 18432, 24, 64}, {0xEC, CacheLevel::kLevel3, 24576, 24, 64},
};

constexpr std::uint8_t kDescriptorUseLeaf4 = 0xFF;
constexpr std::uint8_t kDescriptorAmbiguous = 0x49;  // third level on family 15

// The position in this list is the vendor index stored in the table, so the order has to match
// kVendorIntel to kVendorTransmeta.
constexpr const char* kVendorNames[] = {"GenuineIntel", "AuthenticAMD", "CentaurHauls",
                                        "GenuineTMx86"};

struct SystemState {
  bool detected = false;
  // The clock takes a second of busy waiting to measure, so it is measured when first read
  // rather than at every start.
  bool clock_measured = false;
  // Holds defaults until detected is set; read it through Info rather than directly.
  ProcessorInfo info;
  std::vector<platform::MonitorRect> monitors;
  ClientSizeSource client_size;
  // 600 - 1, the answer until MeasureScanLines has run.
  std::uint32_t last_scan_line = 599;
};

constexpr std::uint32_t kDefaultRefreshRate = 60;
constexpr std::uint64_t kCounterTicksPerSecond = 1000000000;

// A rate of 0 or less becomes 60, which also keeps the division in GetRefreshPeriodTicks away from
// zero.
std::uint32_t DesktopRefreshRate() {
  int rate = platform::GetDesktopRefreshRate();
  return rate > 0 ? static_cast<std::uint32_t>(rate) : kDefaultRefreshRate;
}

// Built on the first call, so it can be used before other static objects of the program exist.
SystemState& S() {
  static SystemState state;
  return state;
}

// Returns a reference into the table, so assigning to the result writes the entry. The default
// branch serves kLevel3.
std::uint32_t& Slot(ProcessorInfo& info, CacheLevel level) {
  switch (level) {
    case CacheLevel::kData1:
      return info.table[kInfoLevel1DataCache];
    case CacheLevel::kLevel2:
      return info.table[kInfoLevel2Cache];
    default:
      return info.table[kInfoLevel3Cache];
  }
}

// Leaf 4 describes one cache per subleaf, and its fields hold the value minus one, hence the + 1
// on each. The first four subleaves are read, and a later cache of the same level replaces an
// earlier one.
void ReadDeterministicCaches(CpuidSource& source, ProcessorInfo& info) {
  for (std::uint32_t sub = 0; sub < 4; ++sub) {
    platform::CpuidRegisters r = source.Read(4, sub);
    std::uint32_t type = r.eax & 0x1F;
    // Instruction caches (type 2) and empty subleaves (type 0) are passed over; the loop goes on
    // after them.
    if (type != 1 && type != 3) continue;  // data or unified
    std::uint32_t level = (r.eax >> 5) & 7;
    std::uint32_t line = (r.ebx & 0xFFF) + 1;
    std::uint32_t partitions = ((r.ebx >> 12) & 0x3FF) + 1;
    std::uint32_t ways = (r.ebx >> 22) + 1;
    std::uint64_t sets = static_cast<std::uint64_t>(r.ecx) + 1;
    // The product is in bytes. With 8 ways, 1 partition, 64-byte lines and 64 sets it is 32768,
    // which gives 32 KiB. The 64-bit set count widens the last multiplication.
    auto kib = static_cast<std::uint32_t>(ways * partitions * line * sets / 1024);
    if (level == 1) info.table[kInfoLevel1DataCache] = PackCache(line, ways, kib);
    if (level == 2) info.table[kInfoLevel2Cache] = PackCache(line, ways, kib);
    if (level == 3) info.table[kInfoLevel3Cache] = PackCache(line, ways, kib);
  }
}

// Leaf 2 packs up to four one-byte descriptors into each register, and the low byte of EAX tells
// how often the leaf has to be read. The family entry must already be stored, because one
// descriptor changes its meaning with it.
void ReadDescriptorCaches(CpuidSource& source, std::uint32_t max_leaf, ProcessorInfo& info) {
  if (max_leaf < 2) return;
  platform::CpuidRegisters r = source.Read(2, 0);
  std::uint32_t rounds = r.eax & 0xFF;
  for (std::uint32_t round = 0; round < rounds; ++round) {
    // The first round uses the registers that were read to learn the count.
    if (round > 0) r = source.Read(2, 0);
    // The low byte of EAX is the round count, not a descriptor; cleared to 0 it is skipped below.
    const std::uint32_t regs[] = {r.eax & 0xFFFFFF00u, r.ebx, r.ecx, r.edx};
    for (std::uint32_t reg : regs) {
      if ((reg & 0x80000000u) != 0) continue;  // no descriptors in this register
      for (int shift = 0; shift < 32; shift += 8) {
        auto code = static_cast<std::uint8_t>(reg >> shift);
        // The lowest code in the table is 0x0A, so this drops the zero filler bytes without losing
        // a known descriptor.
        if (code < 10) continue;
        if (code == kDescriptorUseLeaf4) {
          // This descriptor says that leaf 2 has no cache data and leaf 4 must be asked, which is
          // possible only when the processor offers that leaf.
          if (max_leaf >= 4) ReadDeterministicCaches(source, info);
          continue;
        }
        for (const CacheDescriptor& d : kCacheDescriptors) {
          if (d.code != code) continue;
          CacheLevel level = d.level;
          // Family 15 has its 4096 KiB cache recorded as third level; for other families the
          // table's second level stands.
          if (code == kDescriptorAmbiguous && info.table[kInfoFamily] == 15)
            level = CacheLevel::kLevel3;
          // Two descriptors of one level do not add up: the one read last stays.
          Slot(info, level) = PackCache(d.line, d.ways, d.kib);
        }
      }
    }
  }
}

// For vendors other than Intel. Each leaf is read only if the processor reports it, and an entry
// that is not read stays 0, as the third level does here.
void ReadExtendedCaches(CpuidSource& source, std::uint32_t max_extended, ProcessorInfo& info) {
  if (max_extended >= kExtendedBase + 5) {
    std::uint32_t ecx = source.Read(kExtendedBase + 5, 0).ecx;
    // ECX holds the line size in bits 0-7, the ways in 16-23 and the KiB in 24-31: 0x40020140
    // means 64 KiB, 2 ways and 64-byte lines.
    info.table[kInfoLevel1DataCache] = PackCache(ecx & 0xFF, (ecx >> 16) & 0xFF, ecx >> 24);
  }
  if (max_extended >= kExtendedBase + 6) {
    std::uint32_t ecx = source.Read(kExtendedBase + 6, 0).ecx;
    std::uint32_t code = (ecx >> 12) & 0xF;
    // The field is a code, not a count: 6 gives 1 << 3 = 8 ways and 8 gives 16. Code 0 is taken
    // apart because the shift would turn it into 1 way.
    std::uint32_t ways = code == 0 ? 0 : 1u << (code / 2);
    info.table[kInfoLevel2Cache] = PackCache(ecx & 0xFF, ways, ecx >> 16);
  }
}

class ProcessorCpuid final : public CpuidSource {
 public:
  platform::CpuidRegisters Read(std::uint32_t leaf, std::uint32_t subleaf) override {
    platform::CpuidRegisters r;
    platform::ReadCpuid(leaf, subleaf, r);
    return r;
  }
};

// A failed detection also sets detected, so it is not repeated on every query. The reference
// points at the shared state, and a later detection changes what it shows.
const ProcessorInfo& Info() {
  if (!S().detected) DetectProcessor();
  return S().info;
}

}  // namespace

// A line of 64 bytes, 8 ways and 256 KiB give 0x40080100. ComputeBandArea takes the size back with
// & 0xFFFF.
std::uint32_t PackCache(std::uint32_t line, std::uint32_t ways, std::uint32_t kib) {
  return (line << 24) | (ways << 16) | kib;
}

// The output is cleared first, so after a false return it holds the vendor index and defaults
// elsewhere. Family has to be decoded before the caches, which depend on it.
bool DecodeProcessor(CpuidSource& source, ProcessorInfo& out) {
  out = ProcessorInfo{};
  platform::CpuidRegisters leaf0 = source.Read(0, 0);
  // The twelve vendor characters come in the order EBX, EDX, ECX; the thirteenth byte stays 0 and
  // ends the string for strcmp.
  char vendor[13] = {};
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  // A reference into the table: the vendor test further down reads the entry written here.
  std::uint32_t& index = out.table[kInfoVendor];
  index = kVendorOther;
  for (std::uint32_t i = 0; i < 4; ++i)
    if (std::strcmp(vendor, kVendorNames[i]) == 0) index = i;
  std::uint32_t max_leaf = leaf0.eax;
  if (max_leaf < 1) return false;

  platform::CpuidRegisters leaf1 = source.Read(1, 0);
  out.feature_edx = leaf1.edx;
  out.feature_ecx = leaf1.ecx;
  out.table[kInfoStepping] = leaf1.eax & 0xF;
  // The extended model becomes the high four bits, for every family: EAX 0x000906EA gives 0xE + (9
  // << 4) = 0x9E.
  out.table[kInfoModel] = ((leaf1.eax >> 4) & 0xF) + (((leaf1.eax >> 16) & 0xF) << 4);
  std::uint32_t family = (leaf1.eax >> 8) & 0xF;
  // The extended family is merged by OR, not added: family 15 with extended family 1 is 0x1F.
  if (family == 0 || family == 15) family = ((leaf1.eax >> 16) & 0xFF0) | family;
  out.table[kInfoFamily] = family;

  std::uint32_t max_extended = source.Read(kExtendedBase, 0).eax;
  // A processor without extended leaves can answer with unrelated data. Anything outside
  // 0x80000000 to 0x8000FFFF becomes 0, which makes all the later comparisons fail.
  if (max_extended < kExtendedBase || max_extended > kExtendedBase + 0xFFFF) max_extended = 0;
  if (index == kVendorIntel) {
    out.table[kInfoBrandIndex] = leaf1.ebx & 0xFF;
    ReadDescriptorCaches(source, max_leaf, out);
  } else {
    if (max_extended >= kExtendedBase + 1)
      out.table[kInfoBrandIndex] = source.Read(kExtendedBase + 1, 0).ebx & 0xFFFF;
    ReadExtendedCaches(source, max_extended, out);
  }
  // The brand text needs the three leaves from kExtendedBase + 2 to + 4, 16 bytes each, so the
  // last one must exist. The 49th byte ends the text even when all 48 are used.
  if (max_extended >= kExtendedBase + 4) {
    char brand[49] = {};
    for (std::uint32_t i = 0; i < 3; ++i) {
      platform::CpuidRegisters r = source.Read(kExtendedBase + 2 + i, 0);
      std::memcpy(brand + i * 16, &r.eax, 4);
      std::memcpy(brand + i * 16 + 4, &r.ebx, 4);
      std::memcpy(brand + i * 16 + 8, &r.ecx, 4);
      std::memcpy(brand + i * 16 + 12, &r.edx, 4);
    }
    out.has_brand = true;
    out.brand = brand;
  }
  return true;
}

// Decodes into a local and then replaces the stored result as a whole, also on failure. The
// processor counts are asked for only when decoding succeeded.
bool DetectProcessor() {
  ProcessorCpuid source;
  ProcessorInfo info;
  bool ok = DecodeProcessor(source, info);
  if (ok) {
    info.table[kInfoLogicalProcessors] = platform::LogicalProcessorCount();
    info.logical_per_core = platform::LogicalProcessorsPerCore();
  }
  S().info = info;
  S().detected = true;
  // After a failure the clock counts as measured, so its entry reads 0 without a second of
  // waiting. After a success a clock measured earlier is dropped and will be measured again.
  S().clock_measured = !ok;
  return ok;
}

// Marking the clock as measured makes the installed clock entry come back unchanged and without a
// wait.
void SetProcessorInfoForTesting(const ProcessorInfo& info) {
  S().info = info;
  S().detected = true;
  S().clock_measured = true;
}

std::uint32_t GetProcessorInfo(std::uint32_t* out, std::uint32_t index) {
  // Detects afresh even when a result is stored, and ignores the index.
  if (out == nullptr) return DetectProcessor() ? 1 : 0;
  if (index >= kProcessorInfoCount) return 0;
  // Must come before the clock test, since a first detection sets clock_measured.
  Info();
  if (index == kInfoClockMHz && !S().clock_measured) {
    S().info.table[kInfoClockMHz] = EstimateClockMHz();
    S().clock_measured = true;
  }
  *out = S().info.table[index];
  return 1;
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
bool HasCpuidFeature(std::uint32_t bit) { return bit < 32 && ((Info().feature_edx >> bit) & 1); }
bool HasSse2() { return HasCpuidFeature(kFeatureSse2); }
bool HasSse() { return HasCpuidFeature(kFeatureSse); }

// The output string is left untouched when 0 is returned.
std::uint32_t GetProcessorBrand(std::string& out) {
  if (!Info().has_brand) return 0;
  out = Info().brand;
  return 1;
}

std::uint32_t GetLogicalProcessorsPerCore() { return Info().logical_per_core; }

// Divides the ticks of one second by a million: 3,000,000,000 ticks give 3000. Both loops spin
// until the millisecond source advances, so an injected source has to move on between calls.
std::uint32_t EstimateClockMHz(const ClockSources& sources) {
  std::uint32_t start = sources.milliseconds();
  while (sources.milliseconds() == start) {
  }
  // Count from the edge of a millisecond so that the second measured is a whole one.
  std::uint32_t edge = sources.milliseconds();
  std::uint64_t first = sources.timestamp();
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
  // 0x2E8 it is 1000.
  while (sources.milliseconds() - edge < 1000) {
  }
  std::uint64_t last = sources.timestamp();
  return static_cast<std::uint32_t>((last - first) / 1000000);
}

// The lambda writes mhz by reference; 0 is returned if it does not run. Keeping both counter reads
// on one processor avoids comparing the counters of two.
std::uint32_t EstimateClockMHz() {
  std::uint32_t mhz = 0;
  platform::RunOnFirstProcessor([&] {
    mhz = EstimateClockMHz({platform::GetTickMilliseconds, platform::ReadTimestampCounter});
  });
  return mhz;
}

// Tries the cases from best known to least: a first-level cache of 64 KiB or more decides alone
// (64 gives 6406 pixels), an unknown second level gives 10240, and a single processor gets about
// 75 pixels per KiB (256 gives 19200). Otherwise the area is a whole number of screen rows,
// limited by each processor's share of the height.
std::uint32_t ComputeBandArea(std::uint32_t l1_kib, std::uint32_t processors, std::uint32_t l2_kib,
                              std::uint32_t per_core, std::uint32_t width, std::uint32_t height) {
  if (l1_kib > 63) return static_cast<std::uint32_t>(std::uint64_t{l1_kib} * 100096 / 1000);
  // An undetected count of 0 is treated as one processor, which also keeps the divisor below above
  // zero.
  processors = std::max(processors, 1u);
  // From 256 processors on the share factor would reach 0; one row share is the least.
  int floor_log2 = static_cast<int>(std::bit_width(processors)) - 1;
  auto factor = static_cast<std::uint32_t>(std::max(8 - floor_log2, 1));
  // Four processors have factor 8 - 2 = 6, so a height of 1080 allows 1080 / 24 = 45 rows.
  std::uint32_t row_limit = height / (factor * processors);
  if (l2_kib == 0) return 10240;
  if (processors == 1) return static_cast<std::uint32_t>(std::uint64_t{l2_kib} * 7500032 / 100000);
  // The width is a divisor below.
  if (width == 0) return 0;
  // Logical processors on one core share its second-level cache, so each is given its part.
  if (per_core >= 2) l2_kib /= per_core;
  std::uint64_t pixels = std::uint64_t{l2_kib} * 256;
  // Multiplies before dividing to keep the fraction. For 256 KiB and a width of 1920, 65536 * 293
  // / 1920000 gives 10 rows.
  std::uint64_t rows = l2_kib < 256 ? pixels * 3125 / (std::uint64_t{width} * 10000)
                                    : pixels * 293 / (std::uint64_t{width} * 1000);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, row_limit) * width);
}

// The low 16 bits of a packed cache entry are its KiB. The first call runs the detection.
std::uint32_t ComputeBandArea(std::uint32_t width, std::uint32_t height) {
  const ProcessorInfo& info = Info();
  return ComputeBandArea(info.table[kInfoLevel1DataCache] & 0xFFFF,
                         info.table[kInfoLogicalProcessors], info.table[kInfoLevel2Cache] & 0xFFFF,
                         info.logical_per_core, width, height);
}

void RebuildMonitorList() { S().monitors = platform::GetMonitorRectangles(); }
void FreeMonitorList() { S().monitors.clear(); }
std::uint32_t GetMonitorCount() { return static_cast<std::uint32_t>(S().monitors.size()); }

void SetWindowModeClientSizeSource(ClientSizeSource source) { S().client_size = std::move(source); }

// The 800 x 600 values are passed to the source as starting values and stay in force when none is
// installed.
bool IsPositionOnMonitor(int x, int y) {
  int w = 800;
  int h = 600;
  if (S().client_size) S().client_size(w, h);
  return IsPositionOnMonitors(x, y, w, h, S().monitors);
}

// An 800 pixel wide window on a monitor from 0 to 1920 passes for x from -700 to 1820, both
// included. Each monitor is tested alone, so parts visible on two monitors are not added up, and
// an empty list gives false.
bool IsPositionOnMonitors(int x, int y, int w, int h,
                          const std::vector<platform::MonitorRect>& monitors) {
  for (const platform::MonitorRect& m : monitors) {
    if (m.left - w + w / 8 <= x && x <= m.right - w / 8 && m.top - h + h / 8 <= y &&
        y <= m.bottom - h / 8)
      return true;
  }
  return false;
}

// Multiplies in 64 bits and rounds down: 60 Hz and 1080 lines give 64.
std::uint32_t ScanLinesPerMillisecond(std::uint32_t desktop_height, std::uint32_t refresh_rate) {
  if (refresh_rate == 0) refresh_rate = kDefaultRefreshRate;
  return static_cast<std::uint32_t>(std::uint64_t{refresh_rate} * desktop_height / 1000);
}

std::uint32_t MeasureScanLines() {
  int width = 0;
  int height = 0;
  platform::GetScreenSize(width, height);
  // Raising the height to at least 1 gives 0 for an empty screen, where the subtraction would
  // otherwise wrap.
  S().last_scan_line = static_cast<std::uint32_t>(std::max(height, 1) - 1);
  return ScanLinesPerMillisecond(static_cast<std::uint32_t>(height),
                                 static_cast<std::uint32_t>(platform::GetDesktopRefreshRate()));
}

std::uint32_t GetLastVisibleScanLine() { return S().last_scan_line; }

// Rounded down: 60 Hz gives 16666666 ticks.
std::uint64_t GetRefreshPeriodTicks() { return kCounterTicksPerSecond / DesktopRefreshRate(); }

// Fills in the fixed version without asking the system; the return value is the platform
// identifier, here 2.
std::uint32_t GetOsVersionInfo(OsVersionInfo& out) {
  out = kReportedVersion;
  return out.platform_id;
}

// The mask removes the sublanguage, so the region does not matter.
bool IsJapaneseUi() {
  return (platform::UserInterfaceLanguage() & 0x3FF) == kLanguageJapanesePrimary;
}

}  // namespace kve
