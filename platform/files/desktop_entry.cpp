/*
 * Writes and reads the text of desktop entries, with the Exec line as the hard part. Writing works
 * in two layers: each argument is quoted or given a field code, then the joined command gets the
 * key file's string escapes. Reading undoes the layers in the opposite order, string escapes first
 * and arguments after. Input that cannot be represented or that breaks the rules gives nullopt
 * rather than a repaired value. The functions share no state, and only WriteDesktopEntry touches
 * the disk.
 */
#include "platform/files/desktop_entry.h"

#include <algorithm>

namespace kve::platform {
namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and pass
// for control characters.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The key file's string escapes (the text holds no control character).
std::string EscapeValue(std::string_view text) {
  // Callers rule out control characters first, so newlines and tabs need no case here. Only the
  // first blank is at risk; later ones stay plain.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      out += "\\\\";
    } else if (text[i] == ' ' && i == 0) {
      out += "\\s";  // a leading blank would be dropped by readers
    } else {
      out += text[i];
    }
  }
  return out;
}

// Accepts more than EscapeValue writes, namely "\n", "\t" and "\r" too. An unknown escape or a
// lone backslash at the end fails the whole value.
std::optional<std::string> UnescapeValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

constexpr std::string_view kHeader = "[Desktop Entry]";

constexpr std::string_view kWindowsFile = "%1";
// One of these characters in an argument that names the file makes it unwritable, since such an
// argument has to stay outside quotes.
constexpr std::string_view kNeedsQuotes = " \t\"'\\><~|&;$*?#()`";

// Handles the argument layer only; EscapeValue later doubles every backslash again. The argument
// a\b becomes "a\\b" here and "a\\\\b" in the file, while 50% becomes "50%%". An empty argument
// still yields a pair of quotes, so it is not lost.
void AppendQuoted(std::string& exec, std::string_view argument) {
  exec += '"';
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
    exec += c;
    if (c == '%') exec += '%';
  }
  exec += '"';
}

// An argument naming the file as "%1": unquoted, with the field code in its place.
bool AppendFileArgument(std::string& exec, std::string_view argument) {
  // Checked before anything is appended, so a refusal leaves exec as it was.
  if (argument.find_first_of(kNeedsQuotes) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument.substr(i, kWindowsFile.size()) == kWindowsFile) {
      exec += "%f";
      // Steps over the "1"; the loop's own increment steps over the "%". Thus "--in=%1" becomes
      // "--in=%f", and any other "%" is doubled.
      ++i;
    } else {
      exec += argument[i];
      if (argument[i] == '%') exec += '%';
    }
  }
  return true;
}

// With file_codes off, "%1" is ordinary text and comes out quoted as "%%1". With it on, only the
// arguments that contain "%1" go unquoted. One argument that cannot be written fails the whole
// command.
std::optional<std::string> QuoteExec(const std::vector<std::string>& arguments, bool file_codes) {
  if (arguments.empty()) return std::nullopt;
  std::string exec;
  for (const std::string& argument : arguments) {
    if (HasControlCharacter(argument)) return std::nullopt;
    if (!exec.empty()) exec += ' ';
    if (!file_codes || argument.find(kWindowsFile) == std::string::npos) {
      AppendQuoted(exec, argument);
    } else if (!AppendFileArgument(exec, argument)) {
      return std::nullopt;
    }
  }
  // Escaping runs once over the finished command, because the string escapes cover the quotes and
  // backslashes added above as well.
  return EscapeValue(exec);
}

// file: what %f stands for; without it a field code breaks the value.
std::optional<std::vector<std::string>> ParseExec(std::string_view value,
                                                  std::optional<std::string_view> file) {
  // String escapes come off before the split, so the loop below sees the quoting as QuoteExec
  // built it.
  const std::optional<std::string> exec = UnescapeValue(value);
  if (!exec) return std::nullopt;
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::string& s = *exec;
  while (i < s.size()) {
    // Only blanks separate arguments, and a run of them counts as one separator.
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (s[i] == '"') {
      ++i;
      for (;;) {
        // Reaching the end inside quotes means that the closing quote is absent.
        if (i == s.size()) return std::nullopt;
        const char c = s[i++];
        if (c == '"') break;
        if (c == '\\') {
          if (i == s.size()) return std::nullopt;
          const char next = s[i++];
          // Inside quotes a backslash may stand only before the four characters that AppendQuoted
          // escapes.
          if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
          argument += next;
        } else if (c == '%') {
          // Field codes are refused inside quotes, even when a file is given; only "%%" passes and
          // yields one "%".
          if (i == s.size() || s[i] != '%') return std::nullopt;
          argument += '%';
          ++i;
        } else {
          argument += c;
        }
      }
      // A closing quote must end the argument, so "a"b is refused instead of being joined.
      if (i < s.size() && s[i] != ' ') return std::nullopt;
    } else {
      while (i < s.size() && s[i] != ' ') {
        const char c = s[i++];
        if (c == '"' || c == '\\') return std::nullopt;
        if (c != '%') {
          argument += c;
          continue;
        }
        if (i < s.size() && s[i] == '%') {
          argument += '%';
        } else if (i < s.size() && s[i] == 'f' && file) {
          // The file goes in verbatim and is not scanned again, so blanks, quotes or "%" in its
          // name neither split the argument nor start a code.
          argument += *file;
        } else {
          return std::nullopt;
        }
        // Steps over the character after "%", which both accepted cases have only looked at so
        // far.
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  // A value of nothing but blanks names no program. An empty quoted argument does count as one.
  if (arguments.empty()) return std::nullopt;
  return arguments;
}

}  // namespace

std::optional<std::string> QuoteDesktopExec(const std::vector<std::string>& arguments) {
  return QuoteExec(arguments, false);
}

std::optional<std::vector<std::string>> ParseDesktopExec(std::string_view value) {
  return ParseExec(value, std::nullopt);
}

std::optional<std::string> QuoteDesktopFileExec(const std::vector<std::string>& arguments) {
  return QuoteExec(arguments, true);
}

std::optional<std::vector<std::string>> ParseDesktopFileExec(std::string_view value,
                                                             std::string_view file) {
  return ParseExec(value, file);
}

std::optional<std::string> DesktopEntryText(std::string_view name,
                                            const std::vector<std::string>& arguments) {
  if (HasControlCharacter(name)) return std::nullopt;
  const std::optional<std::string> exec = QuoteDesktopExec(arguments);
  if (!exec) return std::nullopt;
  std::string text(kHeader);
  // The Exec value arrives already escaped from QuoteDesktopExec; passing it through EscapeValue
  // again would double its backslashes.
  text += "\nType=Application\nName=" + EscapeValue(name) + "\nExec=" + *exec + "\n";
  return text;
}

std::optional<std::string> FileTypeEntryText(std::string_view name,
                                             const std::vector<std::string>& arguments,
                                             std::string_view icon, std::string_view mime_type) {
  // A newline in one of these texts would start a line of its own in the entry, so all three are
  // checked before any text is built.
  if (HasControlCharacter(name) || HasControlCharacter(icon) || HasControlCharacter(mime_type)) {
    return std::nullopt;
  }
  const std::optional<std::string> exec = QuoteDesktopFileExec(arguments);
  if (!exec) return std::nullopt;
  std::string text(kHeader);
  text += "\nType=Application\nName=" + EscapeValue(name) + "\nExec=" + *exec + "\n";
  if (!icon.empty()) text += "Icon=" + EscapeValue(icon) + "\n";
  // The semicolon ends the MIME type, as the key takes a list whose items each end with one.
  text += "MimeType=" + EscapeValue(mime_type) + ";\nNoDisplay=true\n";
  return text;
}

std::optional<DesktopEntryFields> ParseDesktopEntryText(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Each line must end with a newline, so text cut off in the middle of the last line is
    // refused.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // The match is exact in count and order: an added key, a comment line or a blank line makes it
  // fail, and so does an entry from FileTypeEntryText, which has more lines.
  if (lines.size() != 4 || lines[0] != kHeader || lines[1] != "Type=Application" ||
      !lines[2].starts_with("Name=") || !lines[3].starts_with("Exec=")) {
    return std::nullopt;
  }
  std::optional<std::string> name = UnescapeValue(lines[2].substr(5));
  std::optional<std::vector<std::string>> arguments = ParseDesktopExec(lines[3].substr(5));
  if (!name || !arguments) return std::nullopt;
  return DesktopEntryFields{std::move(*name), std::move(*arguments)};
}

FileResult<void> WriteDesktopEntry(const OpenFolder& folder, std::string_view file_name,
                                   std::string_view text) {
  // Everyone may read and execute the file, only its owner may write it. A failure of
  // ReplaceInFolder goes to the caller unchanged.
  return ReplaceInFolder(folder, file_name, text, 0755);
}

}  // namespace kve::platform
