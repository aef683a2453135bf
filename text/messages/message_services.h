// Connects the message display to the rest of the engine from the program's entry (the shell,
// which runs the start-up chain and shutdown, cannot reach the text subsystem): the engine-wide
// place of the stored line heights, the line-start rules of the interpreter's character
// services and of the graphics core's wrapped text, the services of the windows and of the
// bitmap text instructions (text/messages/display_text_services.h) with the one-shot text they
// draw (text/messages/one_shot_text.h), and the start-up and shutdown work of the message
// tables. The program's entry runs ClearMessageImageChars (text/messages/image_characters.h)
// when the engine services start, and at the graphics shutdown ClearMessageImageChars,
// FreeMessageWaitMark (text/messages/wait_mark.h) and FreeMessageTextTables.
#pragma once

namespace kve {

class EngineObjects;

namespace messages {

// Call once, before the engine-wide objects are built.
void InstallMessageServices(EngineObjects& objects);

// Empties the ruby dictionary, drops the stored line heights and the kept tag fonts (shutdown).
void FreeMessageTextTables();

}  // namespace messages
}  // namespace kve
