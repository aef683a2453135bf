#include "platform/files/desktop_entry.h"

#include <algorithm>

namespace kve::platform {
namespace {

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The key file's string escapes (the text holds no control character).
std::string EscapeValue(std::string_view text) {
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

}  // namespace

std::optional<std::string> QuoteDesktopExec(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  std::string exec;
  for (const std::string& argument : arguments) {
    if (HasControlCharacter(argument)) return std::nullopt;
    if (!exec.empty()) exec += ' ';
    exec += '"';
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
      exec += c;
      if (c == '%') exec += '%';
    }
    exec += '"';
  }
  return EscapeValue(exec);
}

std::optional<std::vector<std::string>> ParseDesktopExec(std::string_view value) {
  const std::optional<std::string> exec = UnescapeValue(value);
  if (!exec) return std::nullopt;
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::string& s = *exec;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (s[i] == '"') {
      ++i;
      for (;;) {
        if (i == s.size()) return std::nullopt;
        const char c = s[i++];
        if (c == '"') break;
        if (c == '\\') {
          if (i == s.size()) return std::nullopt;
          const char next = s[i++];
          if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
          argument += next;
        } else if (c == '%') {
          if (i == s.size() || s[i] != '%') return std::nullopt;
          argument += '%';
          ++i;
        } else {
          argument += c;
        }
      }
      if (i < s.size() && s[i] != ' ') return std::nullopt;
    } else {
      while (i < s.size() && s[i] != ' ') {
        const char c = s[i++];
        if (c == '%') {
          if (i == s.size() || s[i] != '%') return std::nullopt;
          ++i;
        }
        if (c == '"' || c == '\\') return std::nullopt;
        argument += c;
      }
    }
    arguments.push_back(std::move(argument));
  }
  if (arguments.empty()) return std::nullopt;
  return arguments;
}

std::optional<std::string> DesktopEntryText(std::string_view name,
                                            const std::vector<std::string>& arguments) {
  if (HasControlCharacter(name)) return std::nullopt;
  const std::optional<std::string> exec = QuoteDesktopExec(arguments);
  if (!exec) return std::nullopt;
  std::string text(kHeader);
  text += "\nType=Application\nName=" + EscapeValue(name) + "\nExec=" + *exec + "\n";
  return text;
}

std::optional<DesktopEntryFields> ParseDesktopEntryText(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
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
  return ReplaceInFolder(folder, file_name, text, 0755);
}

}  // namespace kve::platform
