// The process-wide settings of the image-operation library: the worker pool that band-parallel
// jobs run on, the matte colour, the reciprocal text scale, processor hints, two kernel
// switches, and the level tables that the compose kernels and the glyph outliner read. The
// tables are built once at start-up, before the first image operation.
#pragma once

#include <cstdint>

namespace kve {

class DCDstrbtdPrcssng;

// Null means every image operation runs on the calling thread.
DCDstrbtdPrcssng* GetImageJobPool();
void SetImageJobPool(DCDstrbtdPrcssng* pool);

// 0x00RRGGBB; 0 switches de-matting off.
std::uint32_t GetMatteColor();
void SetMatteColor(std::uint32_t colour);

// n >= 1 stores ceil(65536 / n); 0 stores 0. Result 1.
std::uint32_t SetReciprocalScale(std::uint32_t n);
// -1 while the stored value is 0; else (stored x v) as a wrapping 32-bit signed product,
// shifted right arithmetically by 16.
std::int32_t ApplyReciprocalScale(std::int32_t v);

void SetKernelCpuInfo(std::uint32_t vendor, std::uint32_t family);
// True for the first vendor of the list outside family 15.
bool UsePrefetchPath();

inline constexpr std::uint32_t kAdditiveAlphaParameter = 0x1220000;
inline constexpr std::uint32_t kDisplacementParameter = 0x80111600;
// Sets one of the two kernel switches: 0, or 25 for an unknown id (nothing changes).
std::uint32_t SetImageOpParameter(std::uint32_t id, std::uint32_t value);
std::uint32_t GetAdditiveAlphaSwitch();
std::uint32_t GetDisplacementSwitch();

// A row of the level tables: eight u16 factors, two pixels of (blue, green, red, alpha).
struct alignas(16) LevelRow {
  std::uint16_t lane[8];
};
// 129 rows indexed by alpha >> 1: row n holds n (0..126), rows 127 and 128 hold 128.
const LevelRow* AlphaLevelTable();
// 257 rows: row n holds n.
const LevelRow* LevelTable();
// The five square kernels of the glyph outliner, k = 0..4 of side 2k + 3, row by row.
const std::uint32_t* OutlineDiscKernel(std::uint32_t k);

// Builds the tables unless they are built already, and registers the compose rows of the effect
// kernels with the dispatcher.
void BuildImageTables();
// Frees the outline kernels and marks the tables unbuilt.
void FreeImageTables();
bool ImageTablesBuilt();

// Start-up hooks of the library; they have nothing to do.
void InitImageLibraryA();
void InitImageLibraryB();
void InitImageLibraryC();

}  // namespace kve
