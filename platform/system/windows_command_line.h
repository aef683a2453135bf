// Splitting a command line written for Windows programs into its arguments, by the rules that
// Windows programs use: blanks and tabs separate arguments; double quotes group (and are not
// part of the argument); 2n backslashes before a double quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal double quote; other backslashes stand as they
// are; a quoted empty text ("") is an empty argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line);

}  // namespace kve::platform
