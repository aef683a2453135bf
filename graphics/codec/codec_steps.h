// The codec's part in the engine's start-up chain: at the engine-services step the processor
// level of the block-transform codec (2 with SSE2, else 1 with SSE, else 0) and the movie
// codec's two start-up hooks. On the main thread, before any frame is decoded.
#pragma once

#include <cstdint>

namespace kve {

void StartMovieCodec();

// The level for a processor: 2 with SSE2, else 1 with SSE, else 0.
std::uint32_t CodecCpuLevelFor(bool sse2, bool sse);

}  // namespace kve
