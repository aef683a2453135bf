/*
 * Forwards the choices' input calls to whichever procedure services are installed. Each wrapper
 * tests its own service before calling it, so a partly filled set works too, and queries fall back
 * to zero or false. The services are fetched anew on each use, so nothing is cached between calls.
 */
#include "interpreter/procedures/choice_input.h"

#include "interpreter/run/procedure_services.h"

namespace kve::choice_input {
namespace {

const ProcedureServices& S() { return GetProcedureServices(); }

}  // namespace

std::uint32_t Poll(std::uint32_t key_priority, std::uint32_t click_priority) {
  return S().poll_input_at ? S().poll_input_at(key_priority, click_priority) : 0;
}

void AddClickTarget(std::uint32_t level) {
  if (S().register_click_target) S().register_click_target(level);
}

void RemoveClickTarget(std::uint32_t level) {
  if (S().remove_click_target) S().remove_click_target(level);
}

void AddKeyTarget(std::uint32_t level) {
  if (S().register_key_target) S().register_key_target(level);
}

void RemoveKeyTarget(std::uint32_t level) {
  if (S().remove_key_target) S().remove_key_target(level);
}

void AddObjectClickTarget(std::uint64_t object) {
  if (S().add_object_click_target) S().add_object_click_target(object);
}

void RemoveObjectClickTarget(std::uint64_t object) {
  if (S().remove_object_click_target) S().remove_object_click_target(object);
}

void AddInputLevel(std::uint32_t owner, std::uint32_t level) {
  if (S().add_input_level) S().add_input_level(owner, level);
}

bool IsTopInputLevel(std::uint32_t level) {
  // Without the service no level counts as the top one, so a choice gets a plain false rather than
  // input meant for another.
  return S().is_top_input_level && S().is_top_input_level(level);
}

bool HasKeyFocus(std::uint32_t priority) {
  return S().has_key_focus && S().has_key_focus(priority);
}

std::uint32_t ReadVirtualButton(std::uint32_t key) {
  return S().read_virtual_button ? S().read_virtual_button(key) : 0;
}

bool TestInputBit(std::uint32_t bits, std::uint32_t key) {
  return S().test_input_bit && S().test_input_bit(bits, key);
}

void GetPointerPosition(std::int32_t& x, std::int32_t& y) {
  // Both coordinates are set first so that the caller never reads uninitialised values.
  x = y = 0;
  if (S().get_pointer_position) S().get_pointer_position(x, y);
}

void StartPointerMove(std::int32_t x, std::int32_t y, std::uint32_t easing, std::uint32_t ms,
                      std::uint32_t rate) {
  if (S().start_pointer_move) S().start_pointer_move(x, y, easing, ms, rate);
}

bool IsMainWindowActive() { return S().is_main_window_active && S().is_main_window_active(); }

// The watch is tied to the owner: TakePointerMoved and UnwatchPointerMoves pass the same thread
// and no message code.
void WatchPointerMoves(CThread* owner) {
  if (S().watch_window_message) S().watch_window_message(owner, kPointerMoveMessage);
}

void UnwatchPointerMoves(CThread* owner) {
  if (S().unwatch_window_message) S().unwatch_window_message(owner);
}

bool TakePointerMoved(CThread* owner) {
  if (!S().take_watched_window_message) return false;
  const std::optional<WatchedWindowMessage> record = S().take_watched_window_message(owner);
  // No record for the owner and a record without an arrival both read as no movement.
  return record && record->arrived;
}

}  // namespace kve::choice_input
