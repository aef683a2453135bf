// The display objects' part of the engine's start-up, shutdown and per-frame services: the one
// display-object manager made over the engine's worker pool and published to the display
// objects, and what the shell and the interpreter ask of the scene (composing frames, the
// software cursor and the objects under the pointer, object click targets, the knob lists, the
// scene's reset,
// the object counts and the band size). All on the main thread.
#pragma once

namespace kve {

// Makes the manager for the main window over the engine pool, with the band area of the current
// screen size, publishes it and attaches it and the graphics manager's bitmaps to the display
// objects. Needs the engine pool and the graphics manager.
void CreateDisplayObjectManager();
// Deletes the manager with every display object; nothing when there is none.
void DeleteDisplayObjectManager();

// Empties the draggable-knob list (with its click targets) and the wheel-knob stack.
void ClearKnobLists();

// Installs the scene's services in the shell and the interpreter: composing, the cursor objects,
// click targets, the knob lists' mouse side and per-frame drag, the watched sprites' per-frame
// refresh and their clearing with the knob lists, the scene's reset.
void ConnectDisplayServices();

}  // namespace kve
