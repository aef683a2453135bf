// File types in the classes of the registry: an extension names a type, and the type carries its
// description, its icon and the command that opens its files.
#pragma once

#include <cstdint>

#include "shell/shell_services.h"

namespace kve {

// Writes "." + extension (default value: the type), the type (the description), its
// "DefaultIcon" (the icon) and its "Shell\Open\Command" (the command). 1 when all were written;
// 0 at the first failure, and 0 with nothing written for an empty or missing extension or type,
// one holding anything but ASCII letters, digits, ".", "-", "_" and "+", or a control character
// in any of the texts.
std::uint32_t RegisterFileTypeClasses(const FileTypeRegistration& registration);

}  // namespace kve
