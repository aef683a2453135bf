// The shutdown steps that the shell runs for the foundation's engine-wide state.
#include "shell/engine_subsystems.h"

#include <gtest/gtest.h>

#include "foundation/engine/engine_objects.h"
#include "foundation/loader/preloaded_data.h"

namespace kve {
namespace {

TEST(EngineSubsystemsTest, ShutdownFlushesThePreloadedPictures) {
  EngineObjects& engine = EngineObjects::Instance();
  // The engine objects are shared by the whole process. They are built here only if nobody has
  // done so, and destroyed at the end only in that case.
  const bool built_here = !engine.IsBuilt();
  if (built_here) {
    RegisterFoundationEngineObjects(engine);
    engine.Build();
  }
  DCPrlddDtMngr* preloaded = GetPreloadedDataManager();
  ASSERT_NE(preloaded, nullptr);
  preloaded->AddPreloadedData(nullptr, "face.bg", "x", 1);
  EngineSubsystemSteps steps;
  // Stopping another step first shows that the entry survives it, so its later removal is the work
  // of the preloaded pictures step.
  steps.Stop(ShutdownStep::kPlugIns);
  EXPECT_TRUE(preloaded->Find(nullptr, "face.bg"));
  steps.Stop(ShutdownStep::kPreloadedPictures);
  EXPECT_FALSE(preloaded->Find(nullptr, "face.bg"));
  EXPECT_TRUE(steps.Start(StartupStep::kImageCodecs));
  if (built_here) engine.Destroy();
}

}  // namespace
}  // namespace kve
