/*
 * Splits the line in one pass, gathering the current argument and moving it to the result at an
 * unquoted blank or tab, or at the end of the input.
 */
#include "platform/system/windows_command_line.h"

namespace kve::platform {

std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;  // something, even an empty quoted text, was taken
  bool quoted = false;
  std::size_t i = 0;
  while (i < command_line.size()) {
    const char c = command_line[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (in_argument) arguments.push_back(std::move(current));
      // A moved-from string has no specified content, so it is emptied before the next argument.
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < command_line.size() && command_line[i] == '\\') {
        ++run;
        ++i;
      }
      // Three backslashes before a quote give one backslash and a literal quote, consumed here;
      // two give one backslash and leave the quote for the next pass, which toggles grouping.
      if (i < command_line.size() && command_line[i] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else {
      current += c;
    }
    ++i;
  }
  // Text after an unclosed quote still becomes the last argument.
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace kve::platform
