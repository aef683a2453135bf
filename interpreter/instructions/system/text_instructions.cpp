// Text encodings, the user-interface language and localised group texts ($8100, $8102, $8103,
// $8120, $8121, $8127, $81B0, $81B7, $81D8, $81DA). Converted texts must fit the memory behind
// their destination; texts read back from tables are cut to it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/text/group_text.h"
#include "foundation/text/localised_text.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "foundation/text/text_mode.h"
#include "foundation/text/text_search.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

constexpr std::uint32_t kToWideString = 2;

std::uint32_t TextMode(CThread& t) {
  t.Push(SetTextMode(t.Pop()) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t SetLanguage(CThread& t) {
  t.Push(SetUiLanguage(t.Pop()));
  return kHandlerNext;
}

std::uint32_t Language(CThread& t) {
  t.Push(GetUiLanguage());
  return kHandlerNext;
}

// Copies the bytes to the destination (which must hold them); nothing without a destination.
void CopyOut(CThread& t, std::uint32_t pdst, const void* bytes, std::size_t size) {
  if (pdst != 0) std::memcpy(AccessScriptMemory(pdst, size, t), bytes, size);
}

// The result without its terminator: bytes of a multibyte text, units of UTF-16. 0 when the text
// does not convert or the mode is unknown.
std::uint32_t Reencode(CThread& t) {
  const std::uint32_t mode = t.Pop();
  const std::optional<std::string> text = PopOptionalString(t);
  const std::uint32_t pdst = t.Pop();
  if (!text) {
    t.Push(0);
    return kHandlerNext;
  }
  std::uint32_t length = 0;
  if (mode == kToWideString) {
    if (const std::optional<std::u16string> wide = ToWideString(text->c_str())) {
      CopyOut(t, pdst, wide->c_str(), (wide->size() + 1) * sizeof(char16_t));
      length = static_cast<std::uint32_t>(wide->size());
    }
  } else if (mode == kEncodingShiftJis || mode == kEncodingUtf8 || mode == kEncodingUnspecified) {
    if (const std::optional<std::string> converted = ConvertToCodePage(text->c_str(), mode)) {
      CopyOut(t, pdst, converted->c_str(), converted->size() + 1);
      length = static_cast<std::uint32_t>(converted->size());
    }
  }
  t.Push(length);
  return kHandlerNext;
}

std::uint32_t ShiftJisToUtf8Text(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  const std::uint32_t pdst = t.Pop();
  if (!text) return kHandlerNext;
  if (const std::optional<std::string> converted = ShiftJisToUtf8(text->c_str())) {
    CopyOut(t, pdst, converted->c_str(), converted->size() + 1);
  }
  return kHandlerNext;
}

std::uint32_t EncodingProbe(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  t.Push(DetectUtf8(text ? text->c_str() : nullptr));
  return kHandlerNext;
}

// The UTF-16 text at the pointer up to its 0 unit, which must lie in the memory behind it;
// nullopt for the null pointer.
std::optional<std::u16string> PopWideString(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  if (pointer == 0) return std::nullopt;
  const std::span<std::uint8_t> memory = TranslatePointer(pointer, t);
  std::u16string text;
  for (std::size_t at = 0;; at += 2) {
    if (memory.size() - at < 2) ReportInvalidPointer(pointer, t);
    char16_t unit;
    std::memcpy(&unit, memory.data() + at, 2);
    if (unit == 0) return text;
    text.push_back(unit);
  }
}

std::uint32_t CommonSubsequence(CThread& t) {
  const std::optional<std::u16string> b = PopWideString(t);
  const std::optional<std::u16string> a = PopWideString(t);
  t.Push(static_cast<std::uint32_t>(
      CommonSubsequenceLength(a ? a->c_str() : nullptr, b ? b->c_str() : nullptr)));
  return kHandlerNext;
}

// As many codes as fit before the closing 0; the number written.
std::uint32_t CharacterCodes(CThread& t) {
  const std::optional<std::string> text = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  const int count = ToCharCodeArray(text ? text->c_str() : nullptr);
  if (count < 0) {
    t.Push(static_cast<std::uint32_t>(count));
    return kHandlerNext;
  }
  std::vector<std::uint16_t> codes(static_cast<std::size_t>(count) + 1);
  ToCharCodeArray(codes, text->c_str());
  const std::span<std::uint8_t> memory = TranslatePointer(pout, t);
  if (memory.size() < 2) ReportInvalidPointer(pout, t);
  const std::size_t written = std::min<std::size_t>(count, memory.size() / 2 - 1);
  codes[written] = 0;
  std::memcpy(memory.data(), codes.data(), (written + 1) * 2);
  t.Push(static_cast<std::uint32_t>(written));
  return kHandlerNext;
}

std::uint32_t LoadGroupTexts(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::uint32_t pblock = t.Pop();
  const std::uint8_t* block = pblock != 0 ? AccessScriptMemory(pblock, size, t) : nullptr;
  t.Push(LoadGroupTextTable(block, size) ? 1 : 0);
  return kHandlerNext;
}

std::uint32_t GroupText(CThread& t) {
  const std::optional<std::string> key = PopOptionalString(t);
  const std::optional<std::string> group = PopOptionalString(t);
  const std::uint32_t pout = t.Pop();
  const char* text = key && group ? FindGroupText(group->c_str(), key->c_str()) : nullptr;
  if (text == nullptr) {
    t.Push(0);
    return kHandlerNext;
  }
  if (pout != 0) WriteTextWithinExtent(t, pout, text);
  t.Push(static_cast<std::uint32_t>(std::strlen(text)));
  return kHandlerNext;
}

}  // namespace

void RegisterTextInstructions(InstructionTable& system81) {
  system81[0x00] = TextMode;
  system81[0x02] = SetLanguage;
  system81[0x03] = Language;
  system81[0x20] = Reencode;
  system81[0x21] = ShiftJisToUtf8Text;
  system81[0x27] = EncodingProbe;
  system81[0xB0] = CommonSubsequence;
  system81[0xB7] = CharacterCodes;
  system81[0xD8] = LoadGroupTexts;
  system81[0xDA] = GroupText;
}

}  // namespace kve
