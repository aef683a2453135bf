// The services of the shell that procedures use: input levels with their click and key targets,
// redraw requests and the watch for window messages. The input, presentation and window modules
// install them at start-up; until then each does nothing (a poll reports no input, a watched
// message never arrives).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kve {

class CThread;

// A watched window message as the watch holds it.
struct WatchedWindowMessage {
  bool arrived = false;
  std::uint64_t first = 0;   // the first parameter word
  std::uint64_t second = 0;  // the second parameter word
};

struct ProcedureServices {
  // Input levels: a whole-screen click target and key target at a level, their removal, the
  // virtual-button bits reported at a level, and the removal of every target of a level.
  std::function<void(std::uint32_t level)> register_click_target;
  std::function<void(std::uint32_t level)> register_key_target;
  std::function<void(std::uint32_t level)> remove_click_target;
  std::function<void(std::uint32_t level)> remove_key_target;
  std::function<std::uint32_t(std::uint32_t level)> poll_input;
  std::function<void(std::uint32_t level)> remove_input_level;
  // Redraw of the dirty regions, or of the whole screen.
  std::function<void()> request_redraw;
  std::function<void()> request_full_redraw;
  // Window messages waited for, keyed by the waiting thread. Taking a record clears its arrived
  // flag; nullopt when the record no longer exists.
  std::function<void(CThread* key, std::uint32_t message)> watch_window_message;
  std::function<std::optional<WatchedWindowMessage>(CThread* key)> take_watched_window_message;
  std::function<void(CThread* key)> unwatch_window_message;
};

// The installed services (fill in the members you provide).
ProcedureServices& GetProcedureServices();

}  // namespace kve
