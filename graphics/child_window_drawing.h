// The graphics core's part of the child windows: bitmaps composed or copied and text drawn with
// the graphics manager's fonts into a child window's 32-bit picture. Installed at start-up in
// place of the shell's placeholder, which knows no bitmaps or fonts.
#pragma once

namespace kve {

void InstallChildWindowDrawing();

}  // namespace kve
