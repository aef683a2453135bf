// What the message display gives the layers below it, which cannot reach it: the windows'
// printing services (the reading margin, the dictionary words of a text and the two one-shot
// layouts) and the bitmap instructions' text renderer, which measures a text as a message line
// is set. The renderer's drawing of styled text into a bitmap draws nothing yet; the message
// procedures bring it.
#pragma once

namespace kve::messages {

// Installs both (once, at start-up); they stay installed for the life of the program.
void InstallDisplayTextServices();

}  // namespace kve::messages
