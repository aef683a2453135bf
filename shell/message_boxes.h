// The engine's message boxes: the system's box flags (buttons, default button, icon) turned into
// a platform box, owned by the main window when it exists. Installed as the interpreter's box
// handler, so error boxes and questions all come here.
#pragma once

#include <cstdint>
#include <string_view>

namespace kve {

// Returns the pressed button (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
std::int32_t ShowEngineMessageBox(std::string_view text, std::string_view caption,
                                  std::uint32_t flags);
void InstallEngineMessageBoxes();

}  // namespace kve
