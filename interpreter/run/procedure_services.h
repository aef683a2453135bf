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

  // What the item and icon choices read of input. A poll with separate priorities for the key
  // focus and for the click targets; click targets that are display objects (named by their
  // click-target handle); an input level above a sort key; whether the sort key holds the key
  // focus or the top input level; the unread presses of a virtual key (and taking them); whether
  // a virtual key's input bit is among polled bits; the pointer in engine coordinates; an eased
  // pointer move (easing, ms, steps per second); whether the main window is active.
  std::function<std::uint32_t(std::uint32_t key_priority, std::uint32_t click_priority)>
      poll_input_at;
  std::function<void(std::uint64_t object)> add_object_click_target;
  std::function<void(std::uint64_t object)> remove_object_click_target;
  std::function<void(std::uint32_t owner, std::uint32_t level)> add_input_level;
  std::function<bool(std::uint32_t level)> is_top_input_level;
  std::function<bool(std::uint32_t priority)> has_key_focus;
  std::function<std::uint32_t(std::uint32_t key)> read_virtual_button;
  std::function<bool(std::uint32_t bits, std::uint32_t key)> test_input_bit;
  std::function<void(std::int32_t& x, std::int32_t& y)> get_pointer_position;
  std::function<void(std::int32_t x, std::int32_t y, std::uint32_t easing, std::uint32_t ms,
                     std::uint32_t rate)>
      start_pointer_move;
  std::function<bool()> is_main_window_active;
};

// The installed services (fill in the members you provide).
ProcedureServices& GetProcedureServices();

}  // namespace kve
