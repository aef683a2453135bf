/*
 * Turns uninstall entries into text and back, and makes save slot file names from a printf-like
 * format. Raw text goes through MergeUninstallLines, which cuts, converts and lowers it into the
 * two vectors of an UninstallLines value; AddUninstallFile appends single entries, and
 * WriteUninstallListFile stores what UninstallListText joins. GeneratedUninstallText works a step
 * earlier: it gives plain lines that still have to be merged, with slot names from
 * FormatSaveSlotFileName when a format is given. Nothing is kept between calls.
 */
#include "installer/uninstall_list.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/atomic_file_write.h"
#include "foundation/saves/save_slot.h"
#include "foundation/text/text_conversion.h"
#include "installer/install_paths.h"
#include "platform/files/open_folder.h"

namespace kve {
namespace {

// Compares bytes exactly, so a repeat is found only when both entries are already lowered. The
// linear search lets the vectors keep the order in which entries came.
bool Contains(const std::vector<std::string>& list, const std::string& line) {
  return std::find(list.begin(), list.end(), line) != list.end();
}

// Puts each remainder in front of the digits so far: 26 in base 16 gives "a", then "1a". The loop
// runs at least once, so 0 gives "0". The base must be from 2 to 16, the length of the digit
// table.
std::string Digits(std::uint32_t value, std::uint32_t base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

// One conversion: flags, width and type at format[at...]; advances at past it.
std::optional<std::string> Convert(std::string_view format, std::size_t& at, std::uint32_t number) {
  bool left = false, zero = false, plus = false, blank = false, alternate = false;
  // strchr also finds the NUL that ends its string, so a NUL in the format needs its own test. A
  // leading '0' is taken here as a flag: "%03d" sets zero and leaves width 3.
  for (; at < format.size() && std::strchr("-0+ #", format[at]) != nullptr && format[at] != '\0';
       ++at) {
    left |= format[at] == '-';
    zero |= format[at] == '0';
    plus |= format[at] == '+';
    blank |= format[at] == ' ';
    alternate |= format[at] == '#';
  }
  std::size_t width = 0;
  for (; at < format.size() && format[at] >= '0' && format[at] <= '9'; ++at) {
    width = width * 10 + static_cast<std::size_t>(format[at] - '0');
    // Tested after each digit, so the width can't overflow however many digits follow; 779 passes,
    // 780 is refused.
    if (width > kUninstallLineLimit) return std::nullopt;
  }
  // A format that ends before its type, such as "%" or "%-5", is refused, which also keeps the
  // next read in range.
  if (at == format.size()) return std::nullopt;
  const char type = format[at++];
  std::string sign;
  std::string body;
  std::string prefix;
  switch (type) {
    case 'd':
    case 'i': {
      const auto value = static_cast<std::int32_t>(number);
      if (value < 0) {
        sign = "-";
        // Unsigned subtraction gives the magnitude even for the lowest value: 0x80000000 becomes
        // 2147483648, where negating the signed value would overflow.
        body = Digits(0u - number, 10, false);
      } else {
        sign = plus ? "+" : blank ? " " : "";
        body = Digits(number, 10, false);
      }
      break;
    }
    case 'u':
      body = Digits(number, 10, false);
      break;
    case 'x':
    case 'X':
      body = Digits(number, 16, type == 'X');
      // As in printf, zero gets no "0x" even with '#'.
      if (alternate && number != 0) prefix = type == 'X' ? "0X" : "0x";
      break;
    case 'o':
      body = Digits(number, 8, false);
      // Zero already reads "0", so it gets no second one.
      if (alternate && body[0] != '0') body.insert(body.begin(), '0');
      break;
    default:
      return std::nullopt;
  }
  const std::size_t used = sign.size() + prefix.size() + body.size();
  // The padding never cuts: a body wider than the width is kept whole. With "%05d" and -42, used
  // is 3 and pad is 2, and the zeros go between sign and digits, giving "-0042". '-' is tested
  // first and so wins over '0'.
  const std::size_t pad = width > used ? width - used : 0;
  if (left) return sign + prefix + body + std::string(pad, ' ');
  if (zero) return sign + prefix + std::string(pad, '0') + body;
  return std::string(pad, ' ') + sign + prefix + body;
}

}  // namespace

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Takes the entry as it is, with no lowering and no look at a "$"; callers lower it first.
void AddUninstallFile(UninstallLines& lines, const std::string& entry) {
  if (!Contains(lines.files, entry)) lines.files.push_back(entry);
}

void MergeUninstallLines(UninstallLines& lines, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // CR LF counts as two separators; the empty line between them is skipped below.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The conversion takes a C string, which an inner NUL would cut short, so such a line is
    // dropped whole.
    if (line.empty() || line.size() > kUninstallLineLimit ||
        line.find('\0') != std::string_view::npos) {
      continue;
    }
    const std::optional<std::string> utf8 =
        ConvertToCodePage(std::string(line).c_str(), kEncodingUtf8);
    // The UTF-8 form of a Shift-JIS line is longer; past the limit it would be cut when read.
    if (!utf8 || utf8->empty() || utf8->size() > kUninstallLineLimit) continue;
    // Lowered only after the conversion: the second byte of a Shift-JIS character can lie in the
    // range of 'A' to 'Z' and would be changed, while UTF-8 uses only bytes from 0x80 up for such
    // characters.
    const std::string entry = LowerAscii(*utf8);
    // The entry can't be empty here, so front() is valid. Lines with "@" or "!" go to the files
    // and keep their prefix.
    std::vector<std::string>& list = entry.front() == '$' ? lines.folders : lines.files;
    if (!Contains(list, entry)) list.push_back(entry);
  }
}

std::string UninstallListText(const UninstallLines& lines) {
  std::string text;
  for (const std::string& line : lines.files) text += line + '\n';
  for (const std::string& line : lines.folders) text += line + '\n';
  // The NUL counts in the string's size, so the writer stores it too; with no entries the text is
  // this one byte.
  text += '\0';
  return text;
}

bool WriteUninstallListFile(std::string_view engine_path, const UninstallLines& lines) {
  const std::string text = UninstallListText(lines);
  return ReplaceFileContents(engine_path,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<std::string> ReadUninstallListText(const std::string& folder) {
  platform::FileResult<platform::OpenFolder> open = platform::OpenFolder::Open(folder, "");
  if (!open) return std::nullopt;
  platform::FileResult<platform::File> file = open->OpenForRead(kUninstallListName);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    platform::FileResult<std::size_t> got = file->Read(buffer, sizeof buffer);
    // A failure part of the way gives no text at all, so a caller can't take half a list for the
    // whole.
    if (!got) return std::nullopt;
    if (*got == 0) break;
    text.append(buffer, *got);
  }
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Copies plain characters and hands each '%' to Convert: "save%03d.dat" with 7 gives
// "save007.dat". A format without a conversion is accepted and gives the same name for every
// number.
std::optional<std::string> FormatSaveSlotFileName(std::string_view format, std::uint32_t number) {
  std::string out;
  bool converted = false;
  for (std::size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      out += format[at++];
      continue;
    }
    ++at;
    // Tested before the conversion count, so "%%" may appear any number of times.
    if (at < format.size() && format[at] == '%') {
      out += '%';
      ++at;
      continue;
    }
    // There is only one argument, so a second conversion would have no value to show.
    if (converted) return std::nullopt;
    std::optional<std::string> piece = Convert(format, at, number);
    if (!piece) return std::nullopt;
    out += *piece;
    converted = true;
  }
  return out;
}

std::optional<std::string> GeneratedUninstallText(const std::string& uninstaller,
                                                  std::uint32_t save_slot_count,
                                                  const std::optional<std::string>& format,
                                                  const std::vector<std::string>* folder_names) {
  // The uninstaller name goes in with its case as given; slot and folder names are lowered below.
  std::string text = uninstaller + "\n" + kUninstallListName + "\n@KVEError.txt\n@KVE.gdb\n";
  for (std::uint32_t i = 0; i < save_slot_count; ++i) {
    // Slots count from 0, and one refused name refuses the whole text. A format without a
    // conversion repeats one line for each slot; MergeUninstallLines would keep just the first.
    std::optional<std::string> name =
        format ? FormatSaveSlotFileName(*format, i) : SaveSlotFileName(i);
    if (!name) return std::nullopt;
    text += "@" + LowerAscii(*name) + "\n";
  }
  if (folder_names != nullptr) {
    for (const std::string& folder : *folder_names) text += "$" + LowerAscii(folder) + "\n";
  }
  return text;
}

}  // namespace kve
