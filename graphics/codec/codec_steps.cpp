#include "graphics/codec/codec_steps.h"

#include "graphics/codec/dct_kernels.h"
#include "graphics/movies/zel_movie.h"
#include "shell/engine_steps.h"
#include "shell/system_info.h"

namespace kve {
namespace {

// The codec's steps, in front of the subsystems that were installed before.
class CodecSteps final : public EngineSubsystems {
 public:
  explicit CodecSteps(EngineSubsystems& next) : next_(next) {}

  bool Start(StartupStep step) override {
    if (step == StartupStep::kEngineServices) {
      CodecSetCpuLevel(CodecCpuLevelFor(HasSse2(), HasSse()));
      InitMovieCodecA();
      InitMovieCodecB();
    }
    return next_.Start(step);
  }
  void Stop(ShutdownStep step) override { next_.Stop(step); }

 private:
  EngineSubsystems& next_;
};

}  // namespace

std::uint32_t CodecCpuLevelFor(bool sse2, bool sse) { return sse2 ? 2 : sse ? 1 : 0; }

void InstallCodecSteps() {
  static CodecSteps steps(Subsystems());
  SetEngineSubsystems(&steps);
}

}  // namespace kve
