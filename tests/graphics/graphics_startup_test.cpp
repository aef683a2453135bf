// The graphics core's start-up step: installed in front of the subsystems installed before, it
// builds the centred stretch's weight table at its step and hands every step on.
#include "graphics/graphics_startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/resampling/resampling_filters.h"
#include "shell/engine_steps.h"

namespace kve {
namespace {

class Recorder final : public EngineSubsystems {
 public:
  bool Start(StartupStep step) override {
    started.push_back(step);
    return true;
  }
  void Stop(ShutdownStep step) override { stopped.push_back(step); }
  std::vector<StartupStep> started;
  std::vector<ShutdownStep> stopped;
};

TEST(GraphicsStartupTest, WeightStepBuildsTheTableAndPassesEveryStepOn) {
  // The installed steps keep the subsystems they were put in front of for the process's life.
  static Recorder recorder;
  SetEngineSubsystems(&recorder);
  InstallGraphicsStartupSteps();
  EXPECT_TRUE(Subsystems().Start(StartupStep::kResamplingWeights));
  Subsystems().Start(StartupStep::kFonts);
  Subsystems().Stop(ShutdownStep::kGraphics);
  for (std::uint16_t i = 0; i <= 256; ++i) {
    for (std::uint16_t lane : ResamplingWeights()[i].lane) ASSERT_EQ(lane, i);
  }
  EXPECT_EQ(recorder.started,
            (std::vector<StartupStep>{StartupStep::kResamplingWeights, StartupStep::kFonts}));
  EXPECT_EQ(recorder.stopped, std::vector<ShutdownStep>{ShutdownStep::kGraphics});
  SetEngineSubsystems(nullptr);
}

}  // namespace
}  // namespace kve
