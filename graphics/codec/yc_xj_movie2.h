// YCXJMovie2: the context of the block-transform codec of movie frames and lossy compressed
// pictures. It holds the worker pool that a frame's tasks run on (one per row of 8 x 8 blocks,
// plus one for the alpha channel where it is coded beside them), the tasks of the frame in hand,
// the two quantisation tables with their multipliers, and the encoder's settings. One context
// serves one frame at a time; contexts on different threads are independent. The first context made
// builds the codec's process-wide tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/codec/dct_tables.h"

namespace kve {

class DCDstrbtdPrcssng;

// One task of a frame.
struct DctFrameTask {
  std::uint32_t kind = 0;  // kRowTask, kEntropyTask or kAlphaTask
  std::uint32_t row = 0;   // the row of blocks
  // The decoder's input: a row's data after its block map (the coefficient count and the two
  // streams), or the alpha payload.
  const std::uint8_t* data = nullptr;
  std::size_t data_length = 0;
  std::uint32_t coefficient_count = 0;
  const std::uint8_t* block_map = nullptr;
  // The decoder's first pixel of the row; the encoder's place for the row's coded data.
  std::uint8_t* target = nullptr;
  std::uint32_t visible_rows = 0;  // 8, or fewer in the last row of blocks
  std::uint32_t alpha_mode = 0;
};

inline constexpr std::uint32_t kRowTask = 0;
inline constexpr std::uint32_t kEntropyTask = 1;
inline constexpr std::uint32_t kAlphaTask = 2;

class YCXJMovie2 {
 public:
  // The pool is not owned; null runs every task on the calling thread.
  explicit YCXJMovie2(DCDstrbtdPrcssng* pool);
  virtual ~YCXJMovie2();
  YCXJMovie2(const YCXJMovie2&) = delete;
  YCXJMovie2& operator=(const YCXJMovie2&) = delete;

  // The tables that SetDctQuality made, for the caller's file header.
  const std::uint8_t* LumaTable() const { return luma_table; }
  const std::uint8_t* ChromaTable() const { return chroma_table; }

  DCDstrbtdPrcssng* pool;
  std::vector<DctFrameTask> tasks;  // the frame in hand's; empty between calls
  std::uint32_t next_task = 0;      // taken under the pool's lock
  std::uint8_t luma_table[kDctBlockValues] = {};
  std::uint8_t chroma_table[kDctBlockValues] = {};
  // Movie encoding against a previous frame: the largest per-channel difference at which a
  // block counts as unchanged, and the alpha payload to write (0 the smaller of both).
  std::uint32_t change_threshold = 0;
  std::uint32_t alpha_mode_choice = 0;
  // The padding flag, 1 from the start: 1 asks for a copy padded to multiples of 8, 0 lets a
  // source whose sides are multiples of 8 be read in place. The encoder's frames are the same
  // either way, and it reads in place every row of blocks that lies inside the picture.
  std::uint32_t padding = 1;
  // The decoder's (table x s[u] s[v]) or the encoder's (1 / (table x s[u] s[v] x 8)).
  alignas(16) float luma_multipliers[kDctBlockValues] = {};
  alignas(16) float chroma_multipliers[kDctBlockValues] = {};
};

// Fills both tables from the standard ones for a quality of 0 to 100 (higher values count as
// 100), and the encoder multipliers: below 50 each entry is 255 - (255 - standard) x 2q / 100,
// from 50 on standard x (200 - 2q) / 100 and at least 1, integer parts. 0 gives all 255, 50
// the standard tables, 100 all 1.
void SetDctQuality(YCXJMovie2& context, std::uint32_t quality);

// The decoder multipliers of a 128-byte quantisation block (luma table, then chroma table).
void LoadDctDecoderMultipliers(YCXJMovie2& context, const std::uint8_t* quantisation);

// Runs the context's tasks: every worker of its pool takes the next task under the pool's lock
// and calls run(state, task) until none is left; the pool's job is cleared afterwards.
void RunFrameTasks(YCXJMovie2& context, void (*run)(void* state, DctFrameTask& task), void* state);

}  // namespace kve
