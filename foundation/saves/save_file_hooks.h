// The services that the save files need from parts of the engine built on top of the
// foundation (besides the file services): the main window's place on the screen, the system
// string table, the flag store and the error box. The engine registers them once at start-up,
// before any save file is read or written; a hook left empty does nothing (and answers "none", zero
// or false).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kve {

class DCFlag;

struct SaveFileHooks {
  // Shows text in the engine's "Error!!" box (main thread only).
  std::function<void(const std::string& text)> show_error_box;

  // The main window's top-left corner; false when there is no window.
  std::function<bool(std::int32_t& x, std::int32_t& y)> main_window_position;
  // Whether a window placed at (x, y) keeps enough of itself on some monitor.
  std::function<bool(std::int32_t x, std::int32_t y)> is_position_on_monitor;
  // The position that centres the main window on its monitor.
  std::function<void(std::int32_t& x, std::int32_t& y)> compute_centered_window_pos;

  // The system string table, in its order.
  std::function<std::vector<std::string>()> system_strings;
  // Empties the system string table.
  std::function<void()> clear_system_strings;
  // Adds count NUL-terminated texts, packed back to back, to the system string table.
  std::function<bool(std::uint32_t count, std::span<const std::uint8_t> packed)>
      load_system_string_list;

  // The engine's flag store; null before it is made.
  std::function<DCFlag*()> flag_store;
};

// Replaces the registered hooks (main thread, at start-up; tests between cases).
void SetSaveFileHooks(SaveFileHooks hooks);
const SaveFileHooks& GetSaveFileHooks();

}  // namespace kve
