// Connects the text subsystem's fonts to the rest of the engine, from the program's entry (the
// shell, which runs the start-up chain, cannot reach the text subsystem): the places of the font
// table and of the private fonts among the engine-wide objects, the font manager and monochrome
// fonts that the graphics core makes, the font-number and font-list services of the interpreter,
// the de-matting of the graphics manager. The program's entry runs StartFonts at the fonts'
// start-up step and UnloadPrivateFonts (text/fonts/private_fonts.h) at shutdown.
#pragma once

namespace kve {

class EngineObjects;

namespace fonts {

// Call once, before the engine-wide objects are built.
void InstallFontServices(EngineObjects& objects);

// The fonts' start-up step: the glyph-rendering probe, then ResetFonts (0).
void StartFonts();

}  // namespace fonts
}  // namespace kve
