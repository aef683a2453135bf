// Connects the text subsystem's fonts to the rest of the engine, from the program's entry (the
// shell, which runs the start-up chain, cannot reach the text subsystem): the places of the font
// table and of the private fonts among the engine-wide objects, the font manager and monochrome
// fonts that the graphics core makes, the font-number and font-list services of the interpreter,
// the de-matting of the graphics manager, and two steps of the engine's life: at the fonts'
// start-up step the glyph-rendering probe and ResetFonts (0), at shutdown the removal of the
// private fonts.
#pragma once

namespace kve {

class EngineObjects;

namespace fonts {

// Call once, before the engine-wide objects are built and after the engine's subsystem steps are
// installed: the font steps run before those of the subsystems installed at the time of the call.
void InstallFontServices(EngineObjects& objects);

}  // namespace fonts
}  // namespace kve
