/*
 * Routes each SDL event to the object that draws its window, or on to the translation into window
 * messages. The registry maps ids to objects it does not own, and the top of the modal stack
 * decides whose input gets through. DispatchPendingEvents empties SDL's queue through
 * DispatchSystemEvent and then updates the registered windows once. The shared tables have no
 * lock, so the calls belong on one thread.
 */
#include "platform/window/ui_windows.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace kve::platform {
namespace {

std::map<WindowId, UiWindow*>& Registry() {
  static std::map<WindowId, UiWindow*> registry;
  return registry;
}

std::vector<WindowId>& ModalStack() {
  static std::vector<WindowId> stack;
  return stack;
}

std::function<void()>& ModalRepaint() {
  static std::function<void()> repaint;
  return repaint;
}

bool IsInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void RegisterUiWindow(WindowId window, UiWindow* ui) { Registry()[window] = ui; }

void UnregisterUiWindow(WindowId window) { Registry().erase(window); }

UiWindow* FindUiWindow(WindowId window) {
  auto it = Registry().find(window);
  return it == Registry().end() ? nullptr : it->second;
}

WindowId EventWindow(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_TEXTEDITING:
      return event.edit.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return event.drop.windowID;
    default:
      return 0;
  }
}

void DispatchSystemEvent(const SDL_Event& event) {
  const WindowId window = EventWindow(event);
  const WindowId modal = TopModalWindow();
  UiWindow* ui = window != 0 ? FindUiWindow(window) : nullptr;
  // Input without a window (id 0) is dropped too while a dialog is open. Window events such as
  // exposure and closing still pass.
  if (modal != 0 && window != modal && IsInputEvent(event)) {
    // Dropped files are the system's to free, even unread.
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    return;
  }
  if (ui != nullptr && ui->HandleEvent(event)) return;
  // The repaint handler may be unset; an empty function tests false and the event is only
  // translated.
  if (modal != 0 && ui == nullptr && event.type == SDL_WINDOWEVENT &&
      event.window.event == SDL_WINDOWEVENT_EXPOSED && ModalRepaint()) {
    ModalRepaint()();
  }
  TranslateSystemEvent(event);
}

void DispatchPendingEvents() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) DispatchSystemEvent(event);
  UpdateUiWindows();
}

void UpdateUiWindows() {
  // A copy: an update may close a window.
  std::vector<std::pair<WindowId, UiWindow*>> windows(Registry().begin(), Registry().end());
  for (const auto& [id, ui] : windows) {
    // The id may be gone, or belong to another object by now, so the copied pointer is used only
    // if the registry still holds it.
    if (FindUiWindow(id) == ui) ui->Update();
  }
}

void PushModalWindow(WindowId window) { ModalStack().push_back(window); }

void PopModalWindow(WindowId window) {
  auto& stack = ModalStack();
  // Takes out the innermost entry of the id, even below the top: popping 3 from 3, 5, 3 leaves 3,
  // 5. An unknown id changes nothing.
  auto it = std::find(stack.rbegin(), stack.rend(), window);
  if (it != stack.rend()) stack.erase(std::next(it).base());
}

WindowId TopModalWindow() { return ModalStack().empty() ? 0 : ModalStack().back(); }

void SetModalRepaintHandler(std::function<void()> repaint) { ModalRepaint() = std::move(repaint); }

}  // namespace kve::platform
