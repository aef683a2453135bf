#include "interpreter/run/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/files/engine_folders.h"
#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/run/main_loop_services.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/scheduler.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/independent_procedures.h"
#include "interpreter/services/script_events.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/program_loading.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kStartEvaluationWords = 4096;
constexpr std::uint32_t kStartCodeArea = 0x800000;
constexpr std::uint32_t kStartStackArea = 0x400000;

template <typename F, typename... Args>
void Call(const F& hook, Args... args) {
  if (hook) hook(args...);
}

void ResetEngineState(const MainLoopServices& s) {
  Call(s.allow_window_close);
  Call(s.reset_presentation);
  Call(s.reset_bitmap_stamps);
  Call(s.flush_preloaded_pictures);
  Call(s.reset_sound);
  FreeAllGlobalMemory();
  UnregisterAllUserPrograms();
  // The icon sets poll and let go of their windows: they go before the scene does.
  IndependentProcs().DeleteAllIndependentProcs();
  Call(s.clear_knobs_and_watched_handles);
  Call(s.reset_input);
  Call(s.clear_watched_window_messages);
  ClearScriptEvents();
  Call(s.reset_scene);
  Call(s.free_all_bitmaps);
  Call(s.unregister_movies);
  Call(s.reset_save_scrambling);
  Call(s.reset_input_switches);
  Call(s.reset_display_instruction_state);
  Call(s.reset_script_tables);
  Call(s.reset_data_folder_search);
  Call(s.reset_hover_switches);
  Call(s.disable_file_drop);
  SetWaitsPermitted(1);
  SetRedrawOnChange(1, 0);
  ClearFrameTimes();
  SetExclusiveThread(nullptr);
}

bool LoadStartProgram(CThread& head) {
  std::string archive;
  std::string name;
  GetInstallerFileNames(&archive, &name);
  try {
    return LoadProgramIntoThread(archive, name, kStartEvaluationWords, kStartCodeArea,
                                 kStartStackArea, head) != 0;
  } catch (...) {
    return false;
  }
}

// Step 0: one scheduling pass unless scripts are suspended. The frame in which the suspension
// ends runs none yet. true when a thread has instructions left to run at once.
bool RunScripts(const MainLoopServices& s, CThread& head, bool& restart) {
  if (IsScriptExecutionSuspended()) {
    CheckScriptSuspension();
    return false;
  }
  const bool pool = GetPoolForImageJobs() != 0 && s.set_image_job_pool;
  if (pool) s.set_image_job_pool(true);
  const std::uint32_t r = RunVmThreads(head);
  if (r == kPassQuit) RequestQuit();
  if (r == kPassRestart) {
    RequestQuit();
    restart = true;
  }
  if (pool) s.set_image_job_pool(false);
  return IsScriptWorkLeft();
}

std::uint64_t MonotonicMilliseconds() { return platform::GetMonotonicNanoseconds() / 1000000; }

// Step 15: give the processor back when nothing was presented. With vertical synchronisation on,
// a short sleep paces the loop. A frame that showed nothing and left the scripts nothing to run
// at once waits for the next frame instead, or for a window message, whichever comes first: an
// engine that waits for input then costs next to nothing.
void IdleAfterFrame(const MainLoopServices& s, std::int32_t presented, bool work_left,
                    std::uint64_t frame_start) {
  if (presented > 0) return;
  std::uint32_t wait = 0;
  if (s.is_vertical_sync_on && s.is_vertical_sync_on()) {
    if (presented == 0) {
      wait = 1;
    } else if (GetIdleSleep() != 0) {
      wait = GetIdleSleep();
    } else if (!s.wait_for_vertical_blank || !s.wait_for_vertical_blank()) {
      wait = 1;
    }
  }
  if (presented < 0 && !work_left && s.frame_interval) {
    const std::uint64_t next_frame = frame_start + s.frame_interval();
    const std::uint64_t now = MonotonicMilliseconds();
    if (next_frame > now) wait = std::max(wait, static_cast<std::uint32_t>(next_frame - now));
  }
  if (wait == 0) return;
  if (s.wait_for_messages) {
    s.wait_for_messages(wait);
  } else {
    platform::SleepMilliseconds(wait);
  }
}

// Steps 8 and 22: in mode 0 the procedures are stepped before the frame is shown; in mode 1 their
// messages are handled then and they are stepped after it.
void StepIndependentProcedures(bool after_presentation) {
  IndependentProcedures& procedures = IndependentProcs();
  const bool late = GetIndependentProcMode() == 1;
  if (after_presentation) {
    if (late) procedures.StepIndependentProcs();
  } else if (late) {
    procedures.UpdateIndependentProcMessages();
  } else {
    procedures.StepIndependentProcs();
  }
}

// The numbered steps of one frame. Steps whose member is empty do nothing. quit_message is set
// when the quit message came: it ends the engine even when a restart was asked for (the window
// may be gone, and the message comes only once).
void RunFrameSteps(const MainLoopServices& s, CThread& head, bool work_left,
                   std::uint64_t frame_start, std::uint32_t& last, int& step, bool& quit_message) {
  step = 1, Call(s.begin_frame_timing);
  step = 2, Call(s.tick_bitmap_movies);
  step = 3, Call(s.emit_particles);
  step = 4, Call(s.particle_redraw_timers);
  step = 5, Call(s.advance_rain);
  step = 6, Call(s.rain_redraw_timer);
  step = 7, Call(s.end_frame_timing, 0u);
  step = 8, StepIndependentProcedures(false);
  step = 9, Call(s.record_watched_handle_clicks);
  step = 10, Call(s.update_mouse_tasks);
  step = 11, Call(s.follow_software_cursor);
  step = 12, Call(s.poll_input, 1u, 1u);
  step = 13, Call(s.refresh_tool_window_items, 0u);
  step = 14;
  const std::int32_t presented = s.present_frame ? s.present_frame() : 0;
  step = 15, IdleAfterFrame(s, presented, work_left, frame_start);
  step = 16, Call(s.poll_game_controllers);
  step = 17;
  if (s.pump_messages && s.pump_messages() < 0) {
    RequestQuit();
    quit_message = true;
  }
  step = 18, Call(s.rescan_devices_if_due);
  step = 19, Call(s.change_screen_mode_if_due);
  const std::uint32_t now = GetEngineMilliseconds();
  RecordFrameTime(now - last);
  last = now;
  step = 20, Call(s.track_window_drag);
  step = 21, Call(s.drag_knobs);
  step = 22, StepIndependentProcedures(true);
  step = 23;
  if (IsQuitRequested() && GetThreadedProcedureCount() == 0) {
    Call(s.close_all_async_files);
    head.DeleteFollowingThreads();
  }
}

void ShowStepException(int step) {
  char text[64];
  std::snprintf(text, sizeof text, "プロック [ %02d ] で例外が発生しました", step);
  ShowMessageBox(text, "エラー", kBoxSystemModal | kBoxIconInformation);
}

}  // namespace

MainLoopServices& GetMainLoopServices() {
  static MainLoopServices services;
  return services;
}

std::uint32_t MainLoop() {
  const MainLoopServices& s = GetMainLoopServices();
  std::uint32_t last = GetEngineMilliseconds();
  const auto head = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  bool restart = true;
  bool stopped = false;
  bool quit_message = false;
  while (restart && !stopped && !quit_message) {
    restart = false;
    ResetEngineState(s);
    if (!LoadStartProgram(*head)) break;
    ClearQuitRequest();
    while (head->next() != nullptr) {
      int step = 0;
      try {
        const std::uint64_t frame_start = MonotonicMilliseconds();
        const bool work_left = RunScripts(s, *head, restart);
        RunFrameSteps(s, *head, work_left, frame_start, last, step, quit_message);
      } catch (const UserQuitRequest&) {
        // The user chose to quit: an orderly end without a box.
        stopped = true;
        break;
      } catch (...) {
        ShowStepException(step);
        stopped = true;
        break;
      }
    }
  }
  head->DeleteFollowingThreads();
  return 0;
}

}  // namespace kve
