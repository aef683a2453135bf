// What the engine learns about the machine once at start-up: the processor (vendor, family,
// model, caches, clock, logical processors), the pixel count of an image band that suits its
// caches, the monitors, the operating-system version and whether the user interface is Japanese.
// Main thread at start-up; read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/processor.h"
#include "platform/window/monitors.h"

namespace kve {

// Entries of the processor information table.
inline constexpr std::uint32_t kInfoVendor = 0;
inline constexpr std::uint32_t kInfoFamily = 1;
inline constexpr std::uint32_t kInfoModel = 2;
inline constexpr std::uint32_t kInfoStepping = 3;
inline constexpr std::uint32_t kInfoBrandIndex = 4;
inline constexpr std::uint32_t kInfoLevel1DataCache = 5;
inline constexpr std::uint32_t kInfoLevel2Cache = 6;
inline constexpr std::uint32_t kInfoLevel3Cache = 7;
inline constexpr std::uint32_t kInfoClockMHz = 8;
inline constexpr std::uint32_t kInfoLogicalProcessors = 9;
inline constexpr std::uint32_t kProcessorInfoCount = 10;

// Vendor indexes.
inline constexpr std::uint32_t kVendorIntel = 0;
inline constexpr std::uint32_t kVendorAmd = 1;
inline constexpr std::uint32_t kVendorCentaur = 2;
inline constexpr std::uint32_t kVendorTransmeta = 3;
inline constexpr std::uint32_t kVendorOther = 4;

// Where the identification registers come from: the processor, or canned sets in tests.
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  virtual platform::CpuidRegisters Read(std::uint32_t leaf, std::uint32_t subleaf) = 0;
};

struct ProcessorInfo {
  std::array<std::uint32_t, kProcessorInfoCount> table{};
  std::uint32_t logical_per_core = 0;
  std::uint32_t feature_edx = 0;  // leaf 1
  std::uint32_t feature_ecx = 0;
  bool has_brand = false;
  std::string brand;  // up to 48 bytes
};

// Cache descriptions are packed as (line bytes << 24) | (ways << 16) | KiB.
std::uint32_t PackCache(std::uint32_t line, std::uint32_t ways, std::uint32_t kib);

// Decodes vendor, family, model, stepping, brand index, caches and brand text (the clock and the
// processor counts are left 0). false when the basic identification leaves are missing.
bool DecodeProcessor(CpuidSource& source, ProcessorInfo& out);

// The full detection on this machine: decoding and the processor counts; the clock is measured
// when its entry is first read. Stores the result for the queries below; false as
// DecodeProcessor.
bool DetectProcessor();
// Installs a result as if detected (tests).
void SetProcessorInfoForTesting(const ProcessorInfo& info);

// With a null output: runs DetectProcessor and returns 1, or 0 when it failed. Otherwise the
// table entry: 1, or 0 for an index of 10 or more.
std::uint32_t GetProcessorInfo(std::uint32_t* out, std::uint32_t index);
bool HasSse2();
bool HasSse();
// A bit of leaf 1 EDX.
bool HasCpuidFeature(std::uint32_t bit);
// 1 and the brand text, 0 without the extended leaves.
std::uint32_t GetProcessorBrand(std::string& out);
std::uint32_t GetLogicalProcessorsPerCore();

// The clock: time-stamp ticks across one second of the millisecond clock, in MHz. Both sources
// are injectable so that the measurement can run without waiting.
struct ClockSources {
  std::function<std::uint32_t()> milliseconds;
  std::function<std::uint64_t()> timestamp;
};
std::uint32_t EstimateClockMHz(const ClockSources& sources);
// On this machine, on the first processor.
std::uint32_t EstimateClockMHz();

// Pixels per image band for caches of l1 and l2 KiB, n logical processors (per_core of them on
// one core) and a width x height screen.
std::uint32_t ComputeBandArea(std::uint32_t l1_kib, std::uint32_t processors, std::uint32_t l2_kib,
                              std::uint32_t per_core, std::uint32_t width, std::uint32_t height);
// The same from the detected processor.
std::uint32_t ComputeBandArea(std::uint32_t width, std::uint32_t height);

// The monitor list.
void RebuildMonitorList();
void FreeMonitorList();
std::uint32_t GetMonitorCount();
// Whether a window with its top-left corner at (x, y) and the window-mode client size keeps at
// least an eighth of its width and height on some monitor.
bool IsPositionOnMonitor(int x, int y);
// The same test against given monitor rectangles and client size.
bool IsPositionOnMonitors(int x, int y, int width, int height,
                          const std::vector<platform::MonitorRect>& monitors);
// The window-mode client size; until the display device installs its own, 800 x 600.
using ClientSizeSource = std::function<void(int& width, int& height)>;
void SetWindowModeClientSizeSource(ClientSizeSource source);

// Display timing for the frame waits. The raster position cannot be read here, so the scan
// lines come from the desktop mode: the last visible line is the desktop height - 1 and the
// lines per millisecond are refresh rate x height / 1000 (a rate of 0 counts as 60).
std::uint32_t ScanLinesPerMillisecond(std::uint32_t desktop_height, std::uint32_t refresh_rate);
std::uint32_t MeasureScanLines();
std::uint32_t GetLastVisibleScanLine();
// One refresh period in ticks of the monotonic nanosecond counter.
std::uint64_t GetRefreshPeriodTicks();

// The operating-system version the engine reports and gates features on.
inline constexpr std::uint32_t kPlatformWin32Nt = 2;
struct OsVersionInfo {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint32_t platform_id = 0;
};
std::uint32_t GetOsVersionInfo(OsVersionInfo& out);
bool IsJapaneseUi();

}  // namespace kve
