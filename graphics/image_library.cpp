/*
 * Holds the library's process-wide settings and builds the tables that its kernels read. The pool,
 * matte colour, scale and switches are atomics, each stored and read on its own. The tables are
 * plain arrays: BuildImageTables fills them under a mutex and raises a flag last, while the
 * accessors hand out pointers without checking that flag, so a caller has to build first.
 * FreeImageTables drops the outline kernels and lowers the flag, so a later build fills everything
 * again.
 */
#include "graphics/image_library.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "graphics/image_result.h"
#include "graphics/kernels/effect_compose_kernels.h"

namespace kve {
namespace {

// Read by workers of band runs; written only between runs from the main thread.
std::atomic<DCDstrbtdPrcssng*> image_job_pool{nullptr};
std::atomic<std::uint32_t> matte_colour{0};
// Glyph-fit text layout relies on this default of about one sixth.
std::atomic<std::uint32_t> reciprocal_scale{10922};
// Plain values, unlike the atomics around them: calling SetKernelCpuInfo while another thread is
// in UsePrefetchPath would be a data race.
std::uint32_t cpu_vendor = 0;
std::uint32_t cpu_family = 0;
std::atomic<std::uint32_t> additive_alpha_switch{0};
std::atomic<std::uint32_t> displacement_switch{0};

// Built once at start-up; image operations also build them on first use, possibly from two
// threads at once, so the flag is published only after the tables are complete.
std::mutex tables_mutex;
std::atomic<bool> tables_built{false};
LevelRow alpha_level_table[129];
LevelRow level_table[257];
std::unique_ptr<std::uint32_t[]> outline_disc_kernels[5];

// Lanes 3 and 7 are the alpha lanes and stay 0, so multiplying by a row cancels alpha.
LevelRow ColourRow(std::uint16_t factor) {
  LevelRow row{};
  for (int lane = 0; lane < 8; ++lane) row.lane[lane] = (lane % 4 == 3) ? 0 : factor;
  return row;
}

}  // namespace

DCDstrbtdPrcssng* GetImageJobPool() { return image_job_pool.load(std::memory_order_acquire); }
// Stores the pointer without taking ownership. Release pairs with the acquire above, so a thread
// that sees the pool also sees what was written before it was installed.
void SetImageJobPool(DCDstrbtdPrcssng* pool) {
  image_job_pool.store(pool, std::memory_order_release);
}

std::uint32_t GetMatteColor() { return matte_colour.load(std::memory_order_relaxed); }
void SetMatteColor(std::uint32_t colour) { matte_colour.store(colour, std::memory_order_relaxed); }

// Rounding up keeps exact multiples exact: n = 6 stores 10923, and 60 x 10923 >> 16 is 10, whereas
// the default 10922 gives 9. The 64-bit sum keeps a large n from wrapping.
std::uint32_t SetReciprocalScale(std::uint32_t n) {
  const std::uint32_t value =
      n == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{n} + 65535) / n);
  reciprocal_scale.store(value, std::memory_order_relaxed);
  return 1;
}

std::int32_t ApplyReciprocalScale(std::int32_t v) {
  const std::uint32_t stored = reciprocal_scale.load(std::memory_order_relaxed);
  if (stored == 0) return -1;
  const auto product = static_cast<std::int32_t>(stored * static_cast<std::uint32_t>(v));
  return product >> 16;
}

void SetKernelCpuInfo(std::uint32_t vendor, std::uint32_t family) {
  cpu_vendor = vendor;
  cpu_family = family;
}

bool UsePrefetchPath() { return cpu_vendor == 0 && cpu_family != 15; }

std::uint32_t SetImageOpParameter(std::uint32_t id, std::uint32_t value) {
  if (id == kAdditiveAlphaParameter) {
    additive_alpha_switch.store(value, std::memory_order_relaxed);
    return kImageOk;
  }
  if (id == kDisplacementParameter) {
    displacement_switch.store(value, std::memory_order_relaxed);
    return kImageOk;
  }
  return kImageUnknownParameter;
}

std::uint32_t GetAdditiveAlphaSwitch() {
  return additive_alpha_switch.load(std::memory_order_relaxed);
}
std::uint32_t GetDisplacementSwitch() {
  return displacement_switch.load(std::memory_order_relaxed);
}

const LevelRow* AlphaLevelTable() { return alpha_level_table; }
const LevelRow* LevelTable() { return level_table; }

const std::uint32_t* OutlineDiscKernel(std::uint32_t k) {
  return k < 5 ? outline_disc_kernels[k].get() : nullptr;
}

void BuildImageTables() {
  if (tables_built.load(std::memory_order_acquire)) return;
  std::lock_guard lock(tables_mutex);
  // A thread that waited for the lock may find the work done. The mutex already orders this read,
  // so relaxed is enough.
  if (tables_built.load(std::memory_order_relaxed)) return;
  // A byte's alpha >> 1 ends at 127, so alpha 254 and 255 both get factor 128.
  for (int n = 0; n <= 128; ++n) alpha_level_table[n] = ColourRow(n < 127 ? n : 128);
  for (int n = 0; n <= 256; ++n) level_table[n] = ColourRow(static_cast<std::uint16_t>(n));
  for (int k = 0; k < 5; ++k) {
    const int side = 2 * k + 3;
    const int radius = k + 1;
    auto kernel = std::make_unique<std::uint32_t[]>(side * side);
    for (int y = -radius; y <= radius; ++y) {
      for (int x = -radius; x <= radius; ++x) {
        const double d = std::sqrt(static_cast<double>(x * x + y * y)) - radius;
        std::uint32_t weight = 0;
        if (d <= 0) {
          weight = 65536;
        } else if (d < 1) {
          weight = static_cast<std::uint32_t>(std::trunc(d * 65536));
        }
        // Offsets run from the centre, so adding the radius makes them indices: for k = 0, y = -1
        // and x = 1 land in cell 2.
        kernel[(y + radius) * side + (x + radius)] = weight;
      }
    }
    outline_disc_kernels[k] = std::move(kernel);
  }
  // Done before the flag goes up, so a thread that finds the tables built also finds these rows
  // registered.
  RegisterEffectComposeKernels();
  tables_built.store(true, std::memory_order_release);
}

// Pointers obtained from OutlineDiscKernel dangle after this, so no outline work may still be
// using them.
void FreeImageTables() {
  std::lock_guard lock(tables_mutex);
  if (!tables_built.load(std::memory_order_relaxed)) return;
  for (auto& kernel : outline_disc_kernels) kernel.reset();
  tables_built.store(false, std::memory_order_release);
}

bool ImageTablesBuilt() { return tables_built.load(std::memory_order_acquire); }

void InitImageLibraryA() {}
void InitImageLibraryB() {}
void InitImageLibraryC() {}

}  // namespace kve
