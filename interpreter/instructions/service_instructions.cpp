// Instructions that reach services outside the interpreter: the display-object count, the Yes/No
// box, the debug displays, the memory dump box, the font-face choice, the hex dump drawn into a
// bitmap and the clipboard.
#include <cstdio>
#include <string>

#include "foundation/text/text_encoding.h"
#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/instructions/memory_dump_text.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_operands.h"

namespace kve {
namespace {

constexpr std::uint32_t kShiftJisCharset = 128;
// Shared by DumpMemory and HexDump. At 16 bytes a line, a full dump in the message box has 64
// lines.
constexpr std::uint32_t kDumpLimit = 1024;

// Output beyond 255 characters is cut off, so this is for short pieces; longer texts are joined as
// strings outside it.
std::string Printf(const char* format, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

std::uint32_t ObjectCount(CThread& t) {
  t.Push(GetObjectCount(t.Pop()));
  return kHandlerNext;
}

// The default choice is on top of the stack, the text pointer below it. A zero choice preselects
// the second button. Only the Yes answer pushes 1, and a null text shows an empty question.
std::uint32_t YesNoBox(CThread& t) {
  const bool yes_default = t.Pop() != 0;
  const auto text = t.ReadString(t.Pop());
  const std::uint32_t flags =
      kBoxYesNo | kBoxIconQuestion | kBoxSystemModal | (yes_default ? 0 : kBoxDefaultSecond);
  t.Push(ShowMessageBox(text.value_or(""), "確認", flags) == kBoxAnswerYes);
  return kHandlerNext;
}

// Shared by DebugString and DebugNumber. Cancel returns kHandlerQuit in place of kHandlerNext,
// which lets the user stop the script from the box.
std::uint32_t ShowDebugBox(CThread& t, std::string_view line, std::string_view caption) {
  const std::string report = FormatScriptErrorReport(line, t);
  const std::int32_t answer =
      ShowMessageBox(report, caption, kBoxIconInformation | kBoxOkCancel | kBoxSystemModal);
  return answer == kBoxAnswerCancel ? kHandlerQuit : kHandlerNext;
}

std::uint32_t DebugString(CThread& t) {
  const std::uint32_t a = t.Pop();
  const auto text = t.ReadString(a);
  // A null pointer is shown with its address as text, since seeing it is useful when debugging.
  const std::string line =
      text ? std::string(*text) : Printf("<Null Pointer ( Address : $%08X )>", a);
  return ShowDebugBox(t, line, "文字列の表示");
}

std::uint32_t DebugNumber(CThread& t) {
  const std::uint32_t v = t.Pop();
  // The same 32 bits are shown signed and in hex: 0xFFFFFFFF appears as -1 ( $ffffffff ).
  return ShowDebugBox(t, Printf("Number : %d ( $%.8x )", static_cast<std::int32_t>(v), v),
                      "数値の表示");
}

}  // namespace

// One line per 16 bytes: offset, hex column and a character column in which a character that
// runs past the end of its line is shown whole and the next line starts with blanks for it.
std::string FormatMemoryDump(std::span<const std::uint8_t> bytes) {
  // The zeros added below let CheckUtf8Sequence look past a lead byte at the very end without
  // leaving the buffer.
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
  padded.resize(bytes.size() + 8, 0);  // sequences are judged inside the range only
  std::string dump;
  std::size_t carried = 0;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    const std::size_t end = std::min(bytes.size(), line + 16);
    // The blanks stand for bytes already shown on the line before. A 3-byte character at offset 15
    // ends at 18, so the next line starts with 2 blanks and its scan begins at offset 18.
    std::string hex, characters(carried, ' ');
    for (std::size_t i = line; i < end; ++i) hex += Printf("%.2X ", padded[i]);
    std::size_t i = line + carried;
    while (i < end) {
      const std::uint8_t c = padded[i];
      std::size_t length = 1;
      if (c < 0x80) {
        characters += c < 0x20 ? ' ' : static_cast<char>(c);
      } else {
        std::size_t sequence = 0;
        length =
            CheckUtf8Sequence(sequence, reinterpret_cast<const char*>(&padded[i])) == kEncodingUtf8
                ? sequence
                : 2;
        // Cuts a character at the end of the range, so padding is never shown: a high byte in the
        // last position that is not UTF-8 gets length 1, not 2.
        length = std::min(length, bytes.size() - i);
        characters.append(reinterpret_cast<const char*>(&padded[i]), length);
      }
      i += length;
    }
    // The scan stops at or past the end of the line, so this cannot go below 0. On the last line
    // it is 0, because lengths are cut to the range.
    carried = i - end;
    dump += Printf("\n0x%.4X : ", static_cast<unsigned>(line)) + hex + " " + characters;
  }
  return dump;
}

namespace {

std::uint32_t DumpMemory(CThread& t) {
  const auto n = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t p = t.Pop();
  const auto title = t.ReadString(t.Pop());
  // The size is read as signed, so 0xFFFFFFFF is reported as -1. The check must precede the cast
  // to unsigned in the memory access.
  if (n < 1 || n > static_cast<std::int32_t>(kDumpLimit)) {
    ReportFatalScriptErrorF(t, "無効なダンプサイズ [ %d ] が指定されました", n);
  }
  const std::uint8_t* data = AccessScriptMemory(p, static_cast<std::uint32_t>(n), t);
  const std::string dump = FormatMemoryDump({data, static_cast<std::size_t>(n)});
  ShowMessageBox(std::string(title.value_or("")) + "\n\n" + dump, "メモリのダンプ",
                 kBoxSystemModal);
  return kHandlerNext;
}

// Pushes 1 when a face was chosen. Without any face to offer it pushes 0 and shows no dialog.
std::uint32_t ChooseFont(CThread& t) {
  const auto title = t.ReadString(t.Pop());
  const std::uint32_t pout = t.Pop();
  const std::vector<std::string> faces = EnumFontFaces(kShiftJisCharset);
  if (faces.empty()) {
    t.Push(0);
    return kHandlerNext;
  }
  std::string items;
  // The dialog takes one string with the items separated by newlines and none at the end.
  for (const std::string& face : faces) items += (items.empty() ? "" : "\n") + face;
  const auto chosen =
      ShowListSelectionDialog(title.value_or(""), "フォントを選択してください", items);
  if (chosen) {
    // The output is resolved only after a choice, when the room needed is known: the name and its
    // NUL. A cancelled dialog leaves script memory unchanged.
    std::uint8_t* out = AccessScriptMemory(pout, chosen->size() + 1, t);
    std::memcpy(out, chosen->c_str(), chosen->size() + 1);
  }
  t.Push(chosen.has_value());
  return kHandlerNext;
}

// Arguments come off the stack in reverse, from the colour down to the bitmap number. The bitmap
// number, the data size and the memory range are checked before the drawing service is called.
std::uint32_t HexDump(CThread& t) {
  const std::uint32_t colour = t.Pop();
  const auto size = static_cast<std::int32_t>(t.Pop());
  const auto n = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t pdata = t.Pop();
  const auto y = static_cast<std::int32_t>(t.Pop());
  const auto x = static_cast<std::int32_t>(t.Pop());
  const std::uint32_t bitmap = t.Pop();
  CheckBitmapNumber(bitmap, t);
  if (n < 1 || n > static_cast<std::int32_t>(kDumpLimit)) {
    ReportFatalScriptErrorF(t, "無効なデータサイズ [ %d ] が指定されました", n);
  }
  const std::uint8_t* data = AccessScriptMemory(pdata, static_cast<std::uint32_t>(n), t);
  // The service judges the font size and whether the bitmap holds an image; its refusals become
  // fatal script errors here. Nothing is pushed.
  switch (DumpMemoryToBitmap(bitmap, x, y, {data, static_cast<std::size_t>(n)}, size, colour)) {
    case DumpResult::kFontSizeRefused:
      ReportFatalScriptErrorF(t, "指定されたフォントサイズ [ %d ] は無効です", size);
    case DumpResult::kBitmapEmpty:
      ReportFatalScriptErrorF(t, "指定されたビットマップ [ %d ] は存在しません",
                              static_cast<std::int32_t>(bitmap));
    case DumpResult::kDumpDrawn:
      break;
  }
  return kHandlerNext;
}

// A null pointer is passed on as an empty text, and the service's result is pushed for the script.
std::uint32_t Clipboard(CThread& t) {
  const auto text = t.ReadString(t.Pop());
  t.Push(SetClipboardText(text.value_or("")));
  return kHandlerNext;
}

}  // namespace

void RegisterServiceInstructions(InstructionTable& table) {
  table[0x77] = ObjectCount;
  table[0x78] = YesNoBox;
  table[0x79] = DebugString;
  table[0x7A] = DebugNumber;
  table[0x7B] = DumpMemory;
  table[0x7C] = ChooseFont;
  table[0x7D] = HexDump;
  table[0x7E] = Clipboard;
}

}  // namespace kve
