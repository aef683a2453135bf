// Rendering of a particle control: projection, with each picture's image (and glow image), level,
// place and layer, on the workers; a sort far to near of what draws; each band's records and the
// rectangles far to near; then each layer cut into bands that one worker each draws with the
// records that reach it, far to near, so that the result equals drawing the records one after
// another.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "display/particles/particle_control.h"
#include "display/particles/particle_jobs.h"
#include "display/particles/particle_render.h"
#include "graphics/compose.h"

namespace kve {
namespace {

// Projection also places each particle's picture: chunks small enough to spread a few thousand
// particles over the workers.
constexpr std::uint32_t kChunk = 256;
constexpr std::uint32_t kBandRows = 64;
constexpr std::uint32_t kNoLayer = 0xFFFFFFFF;

std::int64_t Truncated(double value) { return static_cast<std::int64_t>(std::trunc(value)); }

// Sorts the keys by their bits from `low` up (the bits below differ between any two keys and
// never decide): a digit of 11 bits a pass, the least significant first, skipping the digits that
// every key shares.
void SortKeys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, int low) {
  constexpr int kDigitBits = 11;
  constexpr std::uint64_t kDigitMask = (1u << kDigitBits) - 1;
  if (keys.empty()) return;
  scratch.resize(keys.size());
  for (int shift = low; shift < 64; shift += kDigitBits) {
    std::array<std::uint32_t, kDigitMask + 1> start{};
    for (const std::uint64_t key : keys) ++start[key >> shift & kDigitMask];
    if (start[keys[0] >> shift & kDigitMask] == keys.size()) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& entry : start) sum += std::exchange(entry, sum);
    for (const std::uint64_t key : keys) scratch[start[key >> shift & kDigitMask]++] = key;
    keys.swap(scratch);
  }
}

}  // namespace

void DCParticleControl::Render(std::uint32_t layer_count, const ImageDescriptor* layers,
                               const std::uint32_t* depth_limits, std::int32_t centre_x,
                               std::int32_t centre_y, std::uint32_t* rect_count, PixelRect* rects,
                               std::uint32_t* rect_layers) {
  *rect_count = 0;
  Project({layer_count, layers, depth_limits, centre_x, centre_y});
  SortRecords();
  ListRecords(layer_count, layers, rect_count, rects, rect_layers);
  DrawBands(layer_count, layers);
  for (const Record& record : records_) record.particle->ReleaseImage();
  records_.clear();
}

void DCParticleControl::Project(const Targets& targets) {
  records_.clear();
  auto project = [this, &targets](std::uint32_t first, std::uint32_t end) {
    thread_local std::vector<Record> found;
    found.clear();
    const double sa = view_.sine[0], ca = view_.cosine[0];
    const double sb = view_.sine[1], cb = view_.cosine[1];
    const double sc = view_.sine[2], cc = view_.cosine[2];
    for (std::uint32_t i = first; i < end; ++i) {
      DCParticle* p = slots_.Get(i);
      if (p == nullptr) continue;
      const auto x = static_cast<double>(std::int64_t{p->position[0]} - view_.position[0]);
      const auto y = static_cast<double>(std::int64_t{p->position[1]} - view_.position[1]);
      const auto z = static_cast<double>(std::int64_t{p->position[2]} - view_.position[2]);
      const auto z1 = static_cast<double>(Truncated(ca * z + sa * y));
      const auto y1 = static_cast<double>(Truncated(ca * y - sa * z));
      const std::int64_t depth = Truncated(cb * z1 - sb * x);
      if (depth < 0) continue;
      const auto x1 = static_cast<double>(Truncated(cb * x + sb * z1));
      Record r{static_cast<std::int32_t>(Truncated(cc * x1 - sc * y1)),
               static_cast<std::int32_t>(Truncated(cc * y1 + sc * x1)),
               static_cast<std::int32_t>(depth),
               i,
               p,
               nullptr,
               0,
               0,
               0,
               kNoLayer};
      Place(r, targets);
      // What does not draw is done with here: it neither sorts nor lists.
      if (r.layer == kNoLayer) {
        p->ReleaseImage();
      } else {
        found.push_back(r);
      }
    }
    if (found.empty()) return;
    section_.Lock();
    records_.insert(records_.end(), found.begin(), found.end());
    section_.Unlock();
  };
  slots_.Trim();
  RunInChunks(slots_.end(), kChunk, ChunkOrder::kRunPerWorker, project);
}

void DCParticleControl::SortRecords() {
  // One 64-bit key a record: the depth turned so that far comes first, the slot, and the
  // record's index; no two records have the same slot. The records themselves stay where they
  // are.
  constexpr int kIndexBits = 15;
  static_assert(kParticleSlots <= (1u << kIndexBits));
  const auto count = static_cast<std::uint32_t>(records_.size());
  sort_keys_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Record& r = records_[i];
    const auto far_first = static_cast<std::uint64_t>(
        std::int64_t{std::numeric_limits<std::int32_t>::max()} - r.depth);
    sort_keys_[i] = far_first << (2 * kIndexBits) | std::uint64_t{r.slot} << kIndexBits | i;
  }
  SortKeys(sort_keys_, sorted_keys_, kIndexBits);
  order_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order_[i] = sort_keys_[i] & ((1u << kIndexBits) - 1);
}

void DCParticleControl::Place(Record& r, const Targets& targets) const {
  const std::int64_t f = view_.f;
  const auto level = static_cast<std::uint32_t>(32 - 32 * f / (r.depth / 256 + f));
  r.image = r.particle->GetImage(level);
  r.level = r.particle->GetTransparency();
  if (r.image == nullptr) return;
  const std::int64_t distance = 256 * f + r.depth;
  const std::int64_t width = r.image->width;
  const std::int64_t height = r.image->height;
  r.left = targets.centre_x + f * r.x / distance - width / 2;
  r.top = targets.centre_y - f * r.y / distance - height / 2;
  std::uint32_t layer = 0;
  while (layer < targets.layer_count &&
         targets.depth_limits[layer] < static_cast<std::uint32_t>(r.depth)) {
    ++layer;
  }
  if (layer == targets.layer_count) return;
  const ImageDescriptor& target = targets.layers[layer];
  const bool overlaps = r.left < std::int64_t{target.width} && r.left + width > 0 &&
                        r.top < std::int64_t{target.height} && r.top + height > 0;
  if (overlaps &&
      CheckCompose(target.format, r.image->format, r.particle->compose_op, r.level) == 0) {
    r.layer = layer;
  }
}

void DCParticleControl::ListRecords(std::uint32_t layer_count, const ImageDescriptor* layers,
                                    std::uint32_t* rect_count, PixelRect* rects,
                                    std::uint32_t* rect_layers) {
  first_band_.resize(layer_count + 1);
  std::uint32_t band_count = 0;
  for (std::uint32_t layer = 0; layer < layer_count; ++layer) {
    first_band_[layer] = band_count;
    band_count += (layers[layer].height + kBandRows - 1) / kBandRows;
  }
  first_band_[layer_count] = band_count;
  if (band_records_.size() < band_count) band_records_.resize(band_count);
  for (std::vector<std::uint32_t>& members : band_records_) members.clear();
  PixelRect first_layer{0, 0, -1, -1};
  if (layer_count != 0) RectFromDescriptor(&first_layer, layers[0]);
  for (const std::uint32_t i : order_) {
    const Record& r = records_[i];
    // Rows of the layer only: a layer without rows has no bands.
    const std::int64_t height = r.image->height;
    const std::int64_t first_row = std::max<std::int64_t>(r.top, 0);
    const std::int64_t end_row = std::min<std::int64_t>(r.top + height, layers[r.layer].height);
    for (std::int64_t row = first_row; row < end_row; row = (row / kBandRows + 1) * kBandRows) {
      band_records_[first_band_[r.layer] + row / kBandRows].push_back(i);
    }
    // Within the layer, so every edge fits 32 bits.
    PixelRect drawn{static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
                    static_cast<std::int32_t>(r.left + r.image->width - 1),
                    static_cast<std::int32_t>(r.top + height - 1)};
    if (IntersectPixelRect(&drawn, first_layer)) {
      if (rect_layers != nullptr) rect_layers[*rect_count] = r.layer;
      rects[(*rect_count)++] = drawn;
    }
  }
}

void DCParticleControl::DrawBands(std::uint32_t layer_count, const ImageDescriptor* layers) {
  bands_.clear();
  for (std::uint32_t layer = 0; layer < layer_count; ++layer) {
    const ImageDescriptor& image = layers[layer];
    for (std::uint32_t list = first_band_[layer]; list < first_band_[layer + 1]; ++list) {
      if (band_records_[list].empty()) continue;
      const std::uint32_t top = (list - first_band_[layer]) * kBandRows;
      ImageDescriptor band = image;
      band.pixels = image.Row(top);
      band.height = std::min(kBandRows, image.height - top);
      bands_.push_back({list, top, band});
    }
  }
  // The busiest bands first, so that no worker takes a long one when the others are done.
  std::sort(bands_.begin(), bands_.end(), [this](const Band& a, const Band& b) {
    return band_records_[a.list].size() > band_records_[b.list].size();
  });
  auto draw = [this](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t b = first; b < end; ++b) {
      const Band& band = bands_[b];
      for (const std::uint32_t i : band_records_[band.list]) {
        const Record& r = records_[i];
        ComposeAt(band.image, static_cast<std::int32_t>(r.left),
                  static_cast<std::int32_t>(r.top - band.top), *r.image, r.particle->compose_op,
                  r.level, false);
      }
    }
  };
  RunInChunks(static_cast<std::uint32_t>(bands_.size()), 1, ChunkOrder::kInOrder, draw);
}

}  // namespace kve
