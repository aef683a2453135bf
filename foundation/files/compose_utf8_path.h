// Joining a folder and a name into one UTF-8 path, whatever the encodings of the two parts.
#pragma once

#include <optional>
#include <string>

namespace kve {

// The folder converted to UTF-8, then "\" when asked (even after a closing "\"), then the name
// converted to UTF-8. Null parts count as empty. Nullopt when a part does not convert.
std::optional<std::string> ComposeUtf8Path(const char* folder, bool separator, const char* name);

}  // namespace kve
