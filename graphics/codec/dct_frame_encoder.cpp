/*
 * Encodes a picture in three passes over the pool, each of which needs the whole result of the one
 * before. The first transforms the rows, counts their symbols and codes the alpha; the counts are
 * then summed into one set of codes, from which each row's stream sizes and place in the frame
 * follow before a stream bit is written. The second pass can therefore write all rows side by
 * side, and the third decodes them again and compares. EncodeState carries the data between
 * passes, and a failure in one ends the encoding.
 */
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

// Shared by all encodings in the process; atomic, so that it can be set while another thread
// encodes.
std::atomic<DctFrameCheckSeam> check_seam{nullptr};

enum class Phase { kTransform, kEntropy, kCheck };

// Rows and their counts are sized before the first pass, and each task writes only its own row's
// entries or the alpha members, so the result is the one member that needs to be atomic.
struct EncodeState {
  YCXJMovie2* context = nullptr;
  DctFrameGeometry geometry;
  const DctKernels* kernels = nullptr;
  DctSourcePicture source;
  // Coefficients in a row with all blocks coded: blocks across x 64 x channels.
  std::uint64_t row_values = 0;
  std::vector<DctRowCoefficients> rows;
  std::vector<DctSymbolCounts> row_counts;
  std::unique_ptr<std::uint8_t[]> alpha_plane;  // every byte is written by the alpha task
  std::uint64_t alpha_size = 0;
  std::vector<std::uint8_t> alpha_payload;
  DctCodeTables codes;
  DctHuffmanTree dc_tree;
  DctHuffmanTree ac_tree;
  std::optional<DctStreamDecoder> dc;
  std::optional<DctStreamDecoder> ac;
  std::uint8_t* frame = nullptr;
  std::vector<std::uint64_t> streams;  // where each row's streams start in the frame
  DctFrameLayout layout;
  Phase phase = Phase::kTransform;
  std::atomic<std::uint32_t> result{kDctOk};

  void Fail(std::uint32_t code) {
    std::uint32_t expected = kDctOk;
    result.compare_exchange_strong(expected, code);
  }
};

void TransformRow(EncodeState& s, std::uint32_t r) {
  // Kept per thread so that its memory is reused from row to row.
  thread_local std::vector<std::uint8_t> strip;
  const DctBlockRow row = DctSourceRow(s.source, s.geometry, r, strip);
  TransformDctRow(*s.kernels, *s.context, row, nullptr, &s.rows[r]);
  // Counting here lets Plan compute the exact stream sizes without going through the coefficients
  // again.
  CountRowSymbols(s.rows[r], &s.row_counts[r]);
}

void CodeAlpha(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  // The plane is kept after coding because CheckAlpha compares the decoded payload with it.
  ExtractAlphaPlane(s.source, g, s.alpha_plane.get());
  s.alpha_payload = EncodeAlphaRuns(s.alpha_plane.get(), static_cast<std::uint32_t>(g.padded_width),
                                    static_cast<std::uint32_t>(g.padded_height));
}

// Decodes the row's streams and compares them with the row's coefficients.
bool CheckRow(EncodeState& s, std::uint32_t r) {
  // A worker's decoded row, all 0 between rows (a row that matches is cleared by the comparison):
  // a row's worth stays in its cache, where a frame's would not.
  thread_local std::vector<std::int16_t> decoded;
  // Growing sets the whole buffer to 0 again; a buffer that is large enough is used as it is and
  // relies on the previous row having left zeros.
  if (decoded.size() < s.row_values) decoded.assign(s.row_values, 0);
  const DctStreamSizes& sizes = s.layout.rows[r].streams;
  const DctRowCoefficients& row = s.rows[r];
  const bool match = DecodeRowStreams({s.frame + s.streams[r], sizes.dc + sizes.ac}, *s.dc, *s.ac,
                                      decoded.data(), row.BlockCount()) &&
                     row.TakeMatch(decoded.data());
  // A mismatch or damaged stream leaves values anywhere in the buffer, so all of it is cleared for
  // the next row on this thread.
  if (!match) std::fill(decoded.begin(), decoded.end(), std::int16_t{0});
  return match;
}

bool CheckAlpha(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  // The alpha payload ends the frame, so its start is found from the back: 200 bytes in a frame of
  // 1000 start at 800.
  const std::uint64_t at = DctFrameSize(s.layout) - s.alpha_payload.size();
  // Decoding writes every byte of the plane when it succeeds.
  const auto plane = std::make_unique_for_overwrite<std::uint8_t[]>(s.alpha_size);
  return DecodeAlphaRuns({s.frame + at, s.alpha_payload.size()}, plane.get(),
                         static_cast<std::uint32_t>(g.padded_width),
                         static_cast<std::uint32_t>(g.padded_height)) &&
         std::memcmp(plane.get(), s.alpha_plane.get(), s.alpha_size) == 0;
}

void RunEncodeTask(void* state, DctFrameTask& task) {
  auto& s = *static_cast<EncodeState*>(state);
  if (s.result.load(std::memory_order_relaxed) != kDctOk) return;
  try {
    // A plain member is enough for the phase, as Run changes it only between two runs of the pool.
    switch (s.phase) {
      case Phase::kTransform:
        if (task.kind == kAlphaTask) {
          CodeAlpha(s);
        } else {
          TransformRow(s, task.row);
        }
        break;
      case Phase::kEntropy:
        // No limit is passed: the room for the streams rests on the sizes that Plan computed from
        // the same coefficients and codes.
        WriteRowStreams(task.target, s.rows[task.row], s.codes);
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

// Builds the list anew for each pass. The entropy pass has no alpha task because the payload is
// written with the layout.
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
    // The stream positions exist only once WriteDctFrameLayout has run, so other passes leave the
    // target unset.
    if (s.phase == Phase::kEntropy) row.target = s.frame + s.streams[r];
    tasks.push_back(row);
  }
}

std::uint32_t Run(EncodeState& s, Phase phase) {
  // Must come before PlanTasks, which reads the phase to choose the kind of task.
  s.phase = phase;
  PlanTasks(s, s.geometry.has_alpha && phase != Phase::kEntropy);
  RunFrameTasks(*s.context, RunEncodeTask, &s);
  return s.result.load();
}

// The frame's layout once the transform and the alpha task have run.
std::uint32_t Plan(EncodeState& s) {
  const DctFrameGeometry& g = s.geometry;
  DctFrameLayout& layout = s.layout;
  // All rows share one set of codes, so their counts are summed first. The sums also go into the
  // frame, where the decoder builds its trees from them.
  for (const DctSymbolCounts& counts : s.row_counts) layout.counts.Add(counts);
  if (!MakeDctCodeTables(layout.counts, &s.codes)) return kDctDamaged;
  std::vector<std::uint8_t> all_coded(g.map_bytes, 0);
  // Sets one bit per block and leaves the spare bits of the last byte clear: 10 blocks give the
  // bytes 0xFF and 0x03.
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
  // The frame stores its offsets in 32 bits, so a longer one could not be addressed.
  return DctFrameSize(layout) > 0xFFFFFFFFu ? kDctDamaged : kDctOk;
}

std::uint32_t Encode(EncodeState& s, std::uint8_t* out, std::size_t* size,
                     const DctSourcePicture& source) {
  const DctFrameGeometry& g = s.geometry;
  s.source = source;
  s.row_values = std::uint64_t{g.blocks_across} * kDctBlockValues * g.channels;
  s.rows.resize(g.block_rows);
  s.row_counts.resize(g.block_rows);
  if (g.has_alpha) {
    s.alpha_size = g.padded_width * g.padded_height;
    s.alpha_plane = std::make_unique_for_overwrite<std::uint8_t[]>(s.alpha_size);
  }

  if (const std::uint32_t result = Run(s, Phase::kTransform); result != kDctOk) return result;
  if (const std::uint32_t result = Plan(s); result != kDctOk) return result;
  const std::uint64_t length = DctFrameSize(s.layout);
  // Tested before the first write, so a call with a null buffer serves to ask for the needed
  // length, at the price of the transform pass.
  if (out == nullptr || length > *size) {
    *size = length;
    return kDctDamaged;
  }
  s.frame = out;
  // Writes what surrounds the streams and returns where each row's streams go, which the entropy
  // pass needs for its targets.
  s.streams = WriteDctFrameLayout(s.layout, out);
  if (const std::uint32_t result = Run(s, Phase::kEntropy); result != kDctOk) return result;

  // Placed after the last write and before the check, so that a test can change bytes of the frame
  // and see whether the check notices.
  if (const DctFrameCheckSeam seam = check_seam.load()) seam({out, length});
  s.dc_tree = BuildDctHuffmanTree(s.layout.counts.dc);
  s.ac_tree = BuildDctHuffmanTree(s.layout.counts.ac);
  s.dc.emplace(s.dc_tree, DctStreamDecoder::Kind::kDc);
  s.ac.emplace(s.ac_tree, DctStreamDecoder::Kind::kAc);
  // A failed check returns with the frame already in out but *size still holding the capacity.
  if (const std::uint32_t result = Run(s, Phase::kCheck); result != kDctOk) return result;
  *size = length;
  return kDctOk;
}

}  // namespace

std::uint32_t EncodeDctFrame(YCXJMovie2& context, std::uint8_t* out, std::size_t* size,
                             const DctSourcePicture& source) {
  EncodeState s;
  s.context = &context;
  // Turns 1, 3 and 4 bytes into the accepted 8, 24 and 32 bits; 2 bytes become 16 and give a
  // geometry with 0 channels, refused below.
  s.geometry = MakeDctFrameGeometry(source.width, source.height, source.bytes_per_pixel * 8);
  if (s.geometry.channels == 0 || source.pixels == nullptr || size == nullptr) return kDctDamaged;
  s.kernels = &CurrentDctKernels();
  std::uint32_t result = kDctOk;
  try {
    result = Encode(s, out, size, source);
  } catch (const std::bad_alloc&) {
    // Covers allocations on the calling thread, such as the alpha plane and the layout; tasks
    // report their own through Fail.
    result = kDctNoMemory;
  }
  context.tasks.clear();
  return result;
}

void SetDctFrameCheckSeam(DctFrameCheckSeam seam) { check_seam.store(seam); }

}  // namespace kve
