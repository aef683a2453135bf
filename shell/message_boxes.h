// The engine's message boxes: every engine message (errors, questions, installer prompts) goes
// through ShowEngineMessageBox, which is installed as the interpreter's box handler. The text,
// which may mix code page 932 and UTF-8 stretches, is shown with every backslash-n turned into a
// line break; the caption is the one given, else the message-box caption of the start-up state,
// else the window title; the system's box flags choose the buttons, the default button and the
// icon; the box belongs to the main window, except for system-modal boxes and
// boxes asked for off the main thread, and stands inside the modal bracket (not off the main
// thread). Buttons are labelled in Japanese when the user interface is Japanese.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kve {

// Returns the pressed button (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
std::int32_t ShowEngineMessageBox(std::string_view text, std::string_view caption,
                                  std::uint32_t flags);
void InstallEngineMessageBoxes();

// The text as the box shows it (UTF-8, backslash-n as a line feed).
std::string FormatMessageBoxText(std::string_view text);
// The caption as the box shows it.
std::string ChooseMessageBoxCaption(std::string_view caption);

}  // namespace kve
