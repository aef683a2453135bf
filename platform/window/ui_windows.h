// Inside the platform layer only: the windows whose system events the layer handles itself
// (dialogs and surface windows, drawn by the layer) instead of translating them into window
// messages, the stack of open modal dialogs, whose input shuts out every other window, and the
// one path every system event takes, whoever reads the events.
#pragma once

#include <SDL.h>

#include <functional>

#include "platform/window/window.h"

namespace kve::platform {

class UiWindow {
 public:
  virtual ~UiWindow() = default;
  // An event of this window; false hands it on to the translation into window messages.
  virtual bool HandleEvent(const SDL_Event& event) = 0;
  // Once after each pass over the pending events: draws what changed.
  virtual void Update() = 0;
};

// The window must stay registered only while the object lives.
void RegisterUiWindow(WindowId window, UiWindow* ui);
void UnregisterUiWindow(WindowId window);
UiWindow* FindUiWindow(WindowId window);

// The window an event belongs to; 0 for events of no window.
WindowId EventWindow(const SDL_Event& event);

// Hands the event to its UI window, or else translates it into window messages. While a modal
// dialog is open, the keyboard, pointer and drop events of every other window are dropped, and
// a window that is not the layer's asking to be repainted is repainted through the modal
// repaint (its paint message waits in the queue all the same).
void DispatchSystemEvent(const SDL_Event& event);
// Reads every pending system event through DispatchSystemEvent, then updates the UI windows.
void DispatchPendingEvents();
void UpdateUiWindows();

void PushModalWindow(WindowId window);
void PopModalWindow(WindowId window);
// 0 while no modal dialog is open.
WindowId TopModalWindow();
// What repaints the engine's windows while a modal dialog is open (installed by the dialogs).
void SetModalRepaintHandler(std::function<void()> repaint);

// Before the video system stops: the dialogs, the surface windows and the presenter's overlay
// let go of their windows, renderers and textures (each module implements its own).
void CloseAllDialogWindows();
void CloseAllSurfaceWindows();
void ReleaseOverlayHost();

// The window module's translation of one event into window messages.
void TranslateSystemEvent(const SDL_Event& event);
// Whether the quit message waits in the queue (it ends modal loops).
bool IsQuitMessageQueued();

}  // namespace kve::platform
