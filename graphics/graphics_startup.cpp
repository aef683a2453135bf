#include "graphics/graphics_startup.h"

#include "graphics/resampling/centred_stretch.h"
#include "shell/engine_steps.h"

namespace kve {
namespace {

class GraphicsSteps final : public EngineSubsystems {
 public:
  explicit GraphicsSteps(EngineSubsystems& next) : next_(next) {}

  bool Start(StartupStep step) override {
    if (step == StartupStep::kResamplingWeights) BuildWeightTable();
    return next_.Start(step);
  }
  void Stop(ShutdownStep step) override { next_.Stop(step); }

 private:
  EngineSubsystems& next_;
};

}  // namespace

void InstallGraphicsStartupSteps() {
  static GraphicsSteps steps(Subsystems());
  SetEngineSubsystems(&steps);
}

}  // namespace kve
