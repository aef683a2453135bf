// Checks on the paths that scripts give, made on the text alone: whether a name stays inside
// the folder it is joined to, and whether a path lies inside a folder. "\" and "/" both separate
// components; ASCII letters compare without case, as the engine resolves game data names.
#pragma once

#include <string_view>

namespace kve {

// Relative, without a ".." component.
bool StaysInFolder(std::string_view name);
// A bare file name: no separator, no drive, not "." or "..", not empty.
bool IsPlainFileName(std::string_view name);
// The path is the folder or lies below it, both taken as Linux paths (drives mapped, relative
// paths from the current folder, "." and ".." applied to the text).
bool IsInsideFolder(std::string_view path, std::string_view folder);

}  // namespace kve
