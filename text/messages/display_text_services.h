// What the message display gives the layers below it, which cannot reach it: the windows'
// printing services (the reading margin, the dictionary words of a text and the two one-shot
// layouts) and the bitmap instructions' text renderer, which measures a text as a message line
// is set and draws styled text into a bitmap as one-shot message text
// (text/messages/one_shot_text.h).
#pragma once

namespace kve::messages {

// Installs both (once, at start-up); they stay installed for the life of the program.
void InstallDisplayTextServices();

}  // namespace kve::messages
