/*
 * Sets the block-transform codec's processor level from the SSE flags, then runs the movie codec's
 * two start-up hooks.
 */
#include "graphics/codec/codec_steps.h"

#include "graphics/codec/dct_kernels.h"
#include "graphics/movies/zel_movie.h"
#include "shell/system_info.h"

namespace kve {

std::uint32_t CodecCpuLevelFor(bool sse2, bool sse) { return sse2 ? 2 : sse ? 1 : 0; }

void StartMovieCodec() {
  CodecSetCpuLevel(CodecCpuLevelFor(HasSse2(), HasSse()));
  InitMovieCodecA();
  InitMovieCodecB();
}

}  // namespace kve
