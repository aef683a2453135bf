// The steps of the start-up chain and of shutdown, in the order they run, and the interface
// through which the subsystems that own them take part. The shell runs its own steps (the main
// window, the cursors, the engine-running flag, the watched messages, the message-box caption)
// itself and hands every step to the installed subsystems as well, so one recorder sees the whole
// sequence.
#pragma once

#include <cstdint>

namespace kve {

enum class StartupStep : std::uint8_t {
  kScrambleLock = 1,
  kEngineLocks,
  kLocalisedText,
  kAllocationTrackers,
  kTimerResolution,
  kSleepObject,
  kMainWindow,
  kEngineServices,
  kCursors,
  kDirect3D,
  kDirectInput,
  kWorkBuffers,
  kFlagStore,
  kSound,
  kScriptMemory,
  kUserInstructions,
  kBackgroundLoader,
  kChildWindows,
  kParticlePatterns,
  kResamplingWeights,
  kMovieRegistry,
  kFonts,
  kScriptEvents,
  kImageCodecs,
  kTouch,
  kCompressionWorker,
  kEvaluation,
  kFinal,
};
inline constexpr int kStartupStepCount = 28;

enum class ShutdownStep : std::uint8_t {
  kRunningFlag = 1,
  kMoviePlayer,
  kBackgroundLoader,
  kPlugIns,
  kHotKeys,
  kTouch,
  kImageCodecs,
  kCdAudio,
  kSound,
  kParticleScreens,
  kMovieRegistry,
  kPreloadedPictures,
  kMonochromeFontCache,
  kIndependentProcedures,
  kCompressionWorker,
  kEvaluation,
  kWorkBuffers,
  // The knobs hold click targets in display objects: they go before the display-object manager.
  kKnobs,
  // The display-object manager, then the bitmap movies (their renderers write into bitmap slots,
  // and ZEL decode threads are waited for), then the graphics manager, the image-operation
  // tables, the archive chain, the message images, the file cache and the worker pool.
  kGraphics,
  kFlagStore,
  kScriptMemory,
  kUserInstructions,
  kMessageHistory,
  kSplines,
  kStringTables,
  kStringLists,
  kChildWindows,
  kScriptDialogs,
  kParticlePatterns,
  kPrivateFonts,
  kScriptMutexes,
  kInputQueues,
  kWatchedMessages,
  kWatchedDisplayObjects,
  kMemoryWatch,
  kSearchFolders,
  kMainWindow,
  kScriptEvents,
  kScreenMovie,
  kDirect3D,
  kDirectInput,
  kFirstErrorText,
  kMonitorList,
  kMessageBoxCaption,
  kSleepObject,
  kTimerResolution,
  kAllocationTrackers,
  kLocalisedText,
  kEngineLocks,
  kScrambleLock,
};
inline constexpr int kShutdownStepCount = 50;

class EngineSubsystems {
 public:
  virtual ~EngineSubsystems() = default;
  // false: the step failed. Only the main window, the arrow cursor and Direct3D decide whether
  // start-up succeeded; the others' results are kept for the record. Without an owner every
  // step succeeds.
  virtual bool Start(StartupStep step) { return (void)step, true; }
  virtual void Stop(ShutdownStep step) { (void)step; }
};

// The installed subsystems; a do-nothing instance until one is installed (null restores it).
EngineSubsystems& Subsystems();
void SetEngineSubsystems(EngineSubsystems* subsystems);

}  // namespace kve
