#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "graphics/codec/dct_alpha.h"
#include "graphics/codec/dct_encoding.h"
#include "graphics/codec/dct_frame.h"
#include "graphics/codec/dct_frame_layout.h"

namespace kve {
namespace {

std::atomic<DctFrameCheckSeam> check_seam{nullptr};

enum class Phase { kTransform, kEntropy, kCheck };

struct EncodeState {
  YCXJMovie2* context = nullptr;
  DctFrameGeometry geometry;
  const DctKernels* kernels = nullptr;
  DctBlockRow picture{};  // the padded picture, from its first row
  std::uint64_t row_values = 0;
  std::unique_ptr<std::int16_t[]> coefficients;  // every value is written by the transform
  std::vector<DctSymbolCounts> row_counts;
  std::vector<std::uint8_t> alpha_plane;
  std::vector<std::uint8_t> alpha_payload;
  DctCodeTables codes;
  DctHuffmanTree dc_tree;
  DctHuffmanTree ac_tree;
  std::optional<DctSymbolDecoder> dc;
  std::optional<DctSymbolDecoder> ac;
  std::uint8_t* frame = nullptr;
  std::vector<std::uint64_t> streams;  // where each row's streams start in the frame
  DctFrameLayout layout;
  Phase phase = Phase::kTransform;
  std::atomic<std::uint32_t> result{kDctOk};

  void Fail(std::uint32_t code) {
    std::uint32_t expected = kDctOk;
    result.compare_exchange_strong(expected, code);
  }
  std::int16_t* RowCoefficients(std::uint32_t row) { return coefficients.get() + row_values * row; }
  DctBlocks RowBlocks(std::uint32_t row) {
    return {RowCoefficients(row), geometry.blocks_across * geometry.channels};
  }
};

void TransformRow(EncodeState& s, std::uint32_t r) {
  DctBlockRow row = s.picture;
  row.pixels += std::int64_t{r} * 8 * row.pitch;
  TransformDctRow(*s.kernels, *s.context, row, nullptr, s.RowCoefficients(r));
  CountRowSymbols(s.RowBlocks(r), &s.row_counts[r]);
}

void CodeAlpha(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  ExtractAlphaPlane(s.picture.pixels, s.picture.pitch, g, s.alpha_plane.data());
  s.alpha_payload =
      EncodeAlphaRuns(s.alpha_plane.data(), static_cast<std::uint32_t>(g.padded_width),
                      static_cast<std::uint32_t>(g.padded_height));
}

bool CheckRow(EncodeState& s, std::uint32_t r) {
  const DctStreamSizes& sizes = s.layout.rows[r].streams;
  std::vector<std::int16_t> decoded(s.row_values);
  const DctBlocks blocks = s.RowBlocks(r);
  return DecodeRowStreams({s.frame + s.streams[r], sizes.dc + sizes.ac}, *s.dc, *s.ac,
                          decoded.data(), blocks.count) &&
         std::memcmp(decoded.data(), blocks.coefficients, decoded.size() * 2) == 0;
}

bool CheckAlpha(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  const std::uint64_t at = DctFrameSize(s.layout) - s.alpha_payload.size();
  std::vector<std::uint8_t> plane(s.alpha_plane.size());
  return DecodeAlphaRuns({s.frame + at, s.alpha_payload.size()}, plane.data(),
                         static_cast<std::uint32_t>(g.padded_width),
                         static_cast<std::uint32_t>(g.padded_height)) &&
         plane == s.alpha_plane;
}

void RunEncodeTask(void* state, DctFrameTask& task) {
  auto& s = *static_cast<EncodeState*>(state);
  if (s.result.load(std::memory_order_relaxed) != kDctOk) return;
  try {
    switch (s.phase) {
      case Phase::kTransform:
        if (task.kind == kAlphaTask) {
          CodeAlpha(s);
        } else {
          TransformRow(s, task.row);
        }
        break;
      case Phase::kEntropy:
        WriteRowStreams(task.target, s.RowBlocks(task.row), s.codes);
        break;
      case Phase::kCheck:
        if (!(task.kind == kAlphaTask ? CheckAlpha(s) : CheckRow(s, task.row))) {
          s.Fail(kDctCheckFailed);
        }
        break;
    }
  } catch (const std::bad_alloc&) {
    s.Fail(kDctNoMemory);
  }
}

void PlanTasks(EncodeState& s, bool with_alpha) {
  std::vector<DctFrameTask>& tasks = s.context->tasks;
  tasks.clear();
  if (with_alpha) {
    DctFrameTask alpha;
    alpha.kind = kAlphaTask;
    alpha.alpha_mode = kAlphaRuns;
    tasks.push_back(alpha);
  }
  for (std::uint32_t r = 0; r < s.geometry.block_rows; ++r) {
    DctFrameTask row;
    row.kind = s.phase == Phase::kEntropy ? kEntropyTask : kRowTask;
    row.row = r;
    if (s.phase == Phase::kEntropy) row.target = s.frame + s.streams[r];
    tasks.push_back(row);
  }
}

std::uint32_t Run(EncodeState& s, Phase phase) {
  s.phase = phase;
  PlanTasks(s, s.geometry.has_alpha && phase != Phase::kEntropy);
  RunFrameTasks(*s.context, RunEncodeTask, &s);
  return s.result.load();
}

// The frame's layout once the transform and the alpha task have run.
std::uint32_t Plan(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  DctFrameLayout& layout = s.layout;
  for (const DctSymbolCounts& counts : s.row_counts) layout.counts.Add(counts);
  if (!MakeDctCodeTables(layout.counts, &s.codes)) return kDctDamaged;
  std::vector<std::uint8_t> all_coded(g.map_bytes, 0);
  for (std::uint32_t b = 0; b < g.blocks_across; ++b) all_coded[b / 8] |= 1 << (b % 8);
  for (std::uint32_t r = 0; r < g.block_rows; ++r) {
    DctRowLayout row;
    row.block_map = all_coded;
    row.coefficient_count = static_cast<std::uint32_t>(s.row_values);
    row.streams = RowStreamSizes(s.row_counts[r], s.codes);
    layout.rows.push_back(std::move(row));
  }
  layout.has_alpha = g.has_alpha;
  layout.alpha_mode = kAlphaRuns;
  layout.alpha_payload = s.alpha_payload;
  return DctFrameSize(layout) > 0xFFFFFFFFu ? kDctDamaged : kDctOk;
}

std::uint32_t Encode(EncodeState& s, std::uint8_t* out, std::size_t* size,
                     const DctSourcePicture& source) {
  const DctFrameGeometry& g = s.geometry;
  std::vector<std::uint8_t> padded;
  const std::uint32_t bpp = source.bytes_per_pixel;
  s.picture = {source.pixels, source.stride, bpp, g.blocks_across};
  if (s.context->padding != 0 || g.padded_width != g.width || g.padded_height != g.height) {
    padded = PadDctPicture(source, g);
    s.picture = {padded.data(), static_cast<std::int64_t>(g.padded_width * bpp), bpp,
                 g.blocks_across};
  }
  s.row_values = std::uint64_t{g.blocks_across} * kDctBlockValues * g.channels;
  s.coefficients = std::make_unique_for_overwrite<std::int16_t[]>(s.row_values * g.block_rows);
  s.row_counts.resize(g.block_rows);
  if (g.has_alpha) s.alpha_plane.resize(g.padded_width * g.padded_height);

  if (const std::uint32_t result = Run(s, Phase::kTransform); result != kDctOk) return result;
  if (const std::uint32_t result = Plan(s); result != kDctOk) return result;
  const std::uint64_t length = DctFrameSize(s.layout);
  if (out == nullptr || length > *size) {
    *size = length;
    return kDctDamaged;
  }
  s.frame = out;
  s.streams = WriteDctFrameLayout(s.layout, out);
  if (const std::uint32_t result = Run(s, Phase::kEntropy); result != kDctOk) return result;

  if (const DctFrameCheckSeam seam = check_seam.load()) seam({out, length});
  s.dc_tree = BuildDctHuffmanTree(s.layout.counts.dc);
  s.ac_tree = BuildDctHuffmanTree(s.layout.counts.ac);
  s.dc.emplace(s.dc_tree);
  s.ac.emplace(s.ac_tree);
  if (const std::uint32_t result = Run(s, Phase::kCheck); result != kDctOk) return result;
  *size = length;
  return kDctOk;
}

}  // namespace

std::uint32_t EncodeDctFrame(YCXJMovie2& context, std::uint8_t* out, std::size_t* size,
                             const DctSourcePicture& source) {
  EncodeState s;
  s.context = &context;
  s.geometry = MakeDctFrameGeometry(source.width, source.height, source.bytes_per_pixel * 8);
  if (s.geometry.channels == 0 || source.pixels == nullptr || size == nullptr) return kDctDamaged;
  s.kernels = &CurrentDctKernels();
  std::uint32_t result = kDctOk;
  try {
    result = Encode(s, out, size, source);
  } catch (const std::bad_alloc&) {
    result = kDctNoMemory;
  }
  context.tasks.clear();
  return result;
}

void SetDctFrameCheckSeam(DctFrameCheckSeam seam) { check_seam.store(seam); }

}  // namespace kve
