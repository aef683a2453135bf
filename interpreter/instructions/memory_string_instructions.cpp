// Byte blocks and strings in script memory, the thread-local heap and the memory watch.
#include <algorithm>
#include <string>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_edit.h"
#include "foundation/text/text_encoding.h"
#include "foundation/text/text_mode.h"
#include "foundation/text/text_search.h"
#include "foundation/text/type_field_format.h"
#include "interpreter/instructions/basic_instruction_families.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_operands.h"

namespace kve {
namespace {

// Resolves the range first and then, in watch mode, reports a non-empty write to
// CheckWatchedWrite. Callers store only after this returns, so the check comes before the bytes
// change.
std::uint8_t* WatchedAccess(CThread& t, std::uint32_t pointer, std::uint64_t n) {
  std::uint8_t* p = AccessScriptMemory(pointer, n, t);
  if (n != 0 && IsMemoryWatchMode()) CheckWatchedWrite(pointer, static_cast<std::uint32_t>(n), t);
  return p;
}

// The length is on top of the stack, then the source, then the destination. Both ranges are
// resolved before a byte moves, and memmove keeps overlapping blocks right, such as 4 bytes moved
// from p to p + 1.
std::uint32_t CopyBytes(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint32_t ps = t.Pop();
  const std::uint32_t pd = t.Pop();
  const std::uint8_t* source = AccessScriptMemory(ps, n, t);
  std::uint8_t* destination = WatchedAccess(t, pd, n);
  if (n != 0) std::memmove(destination, source, n);
  return kHandlerNext;
}

std::uint32_t ClearBytes(CThread& t) {
  const std::uint32_t n = t.Pop();
  std::uint8_t* p = WatchedAccess(t, t.Pop(), n);
  if (n != 0) std::memset(p, 0, n);
  return kHandlerNext;
}

// Only the low byte of c is stored, so 0x1FF fills with 0xFF.
std::uint32_t FillBytes(CThread& t) {
  const std::uint32_t c = t.Pop();
  const std::uint32_t n = t.Pop();
  std::uint8_t* p = WatchedAccess(t, t.Pop(), n);
  if (n != 0) std::memset(p, static_cast<std::uint8_t>(c), n);
  return kHandlerNext;
}

// Pushes 1 when the blocks are equal and 0 otherwise, with no ordering. Two blocks of length 0
// count as equal.
std::uint32_t CompareBytes(CThread& t) {
  const std::uint32_t n = t.Pop();
  const std::uint8_t* b = AccessScriptMemory(t.Pop(), n, t);
  const std::uint8_t* a = AccessScriptMemory(t.Pop(), n, t);
  t.Push(n == 0 || std::memcmp(a, b, n) == 0);
  return kHandlerNext;
}

std::uint32_t FillElements(CThread& t) {
  const std::uint32_t pe = t.Pop();
  const std::uint32_t count = t.Pop();
  const std::uint32_t size = t.Pop();
  const std::uint32_t pd = t.Pop();
  const std::uint8_t* element = AccessScriptMemory(pe, size, t);
  // The product is formed in 64 bits; in 32 bits a size and count of 0x10000 each would wrap to 0
  // and pass as an empty range.
  std::uint8_t* destination = AccessScriptMemory(pd, std::uint64_t{size} * count, t);
  if (size == 0) return kHandlerNext;
  // The element may itself lie inside the destination, where the loop would overwrite it or hand
  // memcpy overlapping ranges, so it is copied out first.
  const std::vector<std::uint8_t> copy(element, element + size);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(destination + std::size_t{i} * size, copy.data(), size);
  }
  return kHandlerNext;
}

// Scans upward and pushes the lowest matching index, or 0xFFFFFFFF when nothing matches or count
// is 0. With size 0 the first element matches, so the answer is 0 for a count above 0.
std::uint32_t FindElement(CThread& t) {
  const std::uint32_t pk = t.Pop();
  const std::uint32_t count = t.Pop();
  const std::uint32_t size = t.Pop();
  const std::uint32_t pa = t.Pop();
  const std::uint8_t* key = AccessScriptMemory(pk, size, t);
  const std::uint8_t* elements = AccessScriptMemory(pa, std::uint64_t{size} * count, t);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size == 0 || std::memcmp(elements + std::size_t{i} * size, key, size) == 0) {
      t.Push(i);
      return kHandlerNext;
    }
  }
  t.Push(0xFFFFFFFF);
  return kHandlerNext;
}

// The string at a pointer as a NUL-terminated host string; an empty one for the null pointer.
std::string StringAt(CThread& t, std::uint32_t pointer) {
  // The text is copied out of script memory, so a caller can then write to a destination that
  // overlaps its source.
  const auto text = t.ReadString(pointer);
  return text ? std::string(*text) : std::string();
}

// Writes the bytes and a NUL at the pointer, bounded by the memory behind it.
void WriteString(CThread& t, std::uint32_t pointer, std::string_view text, bool watched) {
  // The range includes the NUL: a text of 5 bytes needs 6 bytes at the pointer. The text must not
  // lie in that range itself, as memcpy does not allow overlap.
  std::uint8_t* p = watched ? WatchedAccess(t, pointer, text.size() + 1)
                            : AccessScriptMemory(pointer, text.size() + 1, t);
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
}

// The pattern is popped before the string searched. A null pointer for either gives 0xFFFFFFFF
// without a search, unlike an empty string, which is passed on to FindSubstringIndex.
std::uint32_t FindString(CThread& t) {
  const auto pattern = t.ReadString(t.Pop());
  const auto haystack = t.ReadString(t.Pop());
  if (!pattern || !haystack) {
    t.Push(0xFFFFFFFF);
    return kHandlerNext;
  }
  const std::string h(*haystack), n(*pattern);
  t.Push(static_cast<std::uint32_t>(FindSubstringIndex(h.c_str(), n.c_str())));
  return kHandlerNext;
}

// The whole result is built in host memory before WriteString runs, so the destination may be the
// source string. The destination needs room for the result, which can be longer than the source.
// The number of replacements is pushed.
std::uint32_t ReplaceStrings(CThread& t) {
  const std::string replacement = StringAt(t, t.Pop());
  const std::string pattern = StringAt(t, t.Pop());
  const std::string source = StringAt(t, t.Pop());
  const std::uint32_t pd = t.Pop();
  int count = 0;
  const std::string result =
      ReplaceSubstrings(source.c_str(), pattern.c_str(), replacement.c_str(), &count);
  WriteString(t, pd, result, false);
  t.Push(static_cast<std::uint32_t>(count));
  return kHandlerNext;
}

// Counts bytes, not characters, and leaves out the NUL. A null pointer counts as length 0.
std::uint32_t StringLength(CThread& t) {
  const auto text = t.ReadString(t.Pop());
  t.Push(text ? static_cast<std::uint32_t>(text->size()) : 0);
  return kHandlerNext;
}

// A null pointer equals nothing, not even another null pointer, because both must be readable
// before the comparison starts.
std::uint32_t StringEqual(CThread& t) {
  const auto b = t.ReadString(t.Pop());
  const auto a = t.ReadString(t.Pop());
  if (!a || !b) {
    t.Push(0);
    return kHandlerNext;
  }
  // The comparison is made on the wide forms, and a string that does not convert makes the result
  // 0 even if the bytes agree.
  const auto wa = ToWideString(std::string(*a).c_str());
  const auto wb = ToWideString(std::string(*b).c_str());
  t.Push(wa && wb && *wa == *wb);
  return kHandlerNext;
}

std::uint32_t CopyString(CThread& t) {
  const std::string source = StringAt(t, t.Pop());
  WriteString(t, t.Pop(), source, true);
  return kHandlerNext;
}

// The second operand is on top of the stack. The joined text is a separate host string, so the
// destination may be either operand.
std::uint32_t ConcatStrings(CThread& t) {
  const std::string b = StringAt(t, t.Pop());
  const std::string a = StringAt(t, t.Pop());
  WriteString(t, t.Pop(), a + b, false);
  return kHandlerNext;
}

// Describes one character of the string. The encoding is judged from the whole string, and it also
// selects which line-start table the code is looked up in, since the code is a value in that
// encoding.
std::uint32_t CharInfo(CThread& t) {
  const std::string text = StringAt(t, t.Pop());
  const EncodingCode encoding = DetectUtf8(text.c_str());
  std::uint32_t code = 0;
  bool wide = false;
  const std::size_t length = NextCharCode(&code, &wide, text.c_str(), encoding);
  const bool forbidden =
      encoding == kEncodingShiftJis ? IsLineStartForbiddenSjis(code) : IsLineStartForbidden(code);
  // The script pops these in reverse: the forbidden flag first, then the wide flag, the code and
  // the byte length.
  t.Push(static_cast<std::uint32_t>(length));
  t.Push(code);
  t.Push(wide);
  t.Push(forbidden);
  return kHandlerNext;
}

std::uint32_t LowerCase(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  const auto text = t.ReadString(pointer);
  // The string lies in script memory with its NUL, so it can be lowered where it is.
  if (text) LowerCaseAscii(const_cast<char*>(text->data()));
  return kHandlerNext;
}

// Puts the same mark before and after the string. With c = 0x22 and the text abc, the result has 5
// bytes and takes 6 with its NUL. In UTF-8 mode the mark can take several bytes; otherwise only
// the low byte of c is used.
std::uint32_t QuoteString(CThread& t) {
  const std::uint32_t c = t.Pop();
  const std::string source = StringAt(t, t.Pop());
  std::string mark;
  if (IsUtf8Mode()) {
    char buffer[6];
    mark.assign(buffer, EncodeUtf8Char(buffer, c));
  } else {
    mark.assign(1, static_cast<char>(c));
  }
  WriteString(t, t.Pop(), mark + source + mark, false);
  return kHandlerNext;
}

std::uint32_t FormatString(CThread& t) {
  const std::uint32_t pf = t.Pop();
  const std::uint32_t pd = t.Pop();
  const std::string format = StringAt(t, pf);
  // The span behind the pointer tells the formatter how much room the destination has.
  const std::span<std::uint8_t> destination = TranslatePointer(pd, t);
  const std::size_t length = FormatTypeFields(
      {reinterpret_cast<char*>(destination.data()), destination.size()}, format, t);
  // The length is known only after formatting, so here the watch check follows the write. The
  // added 1 covers the NUL.
  if (IsMemoryWatchMode()) CheckWatchedWrite(pd, static_cast<std::uint32_t>(length + 1), t);
  return kHandlerNext;
}

// Script pointers to the local heap carry 3 in their top four bits and the heap offset in the
// other 28: offset 0x120 becomes 0x30000120.
std::uint32_t AllocLocal(CThread& t) {
  const std::uint32_t n = t.Pop();
  CheckMemorySize(n, t);
  const std::uint32_t offset = t.AllocLocal(n);
  // The block must end within the 28-bit offset range, or its addresses would run into the next
  // top digit. The sum is taken in 64 bits so that it cannot wrap.
  if (offset == 0xFFFFFFFF || std::uint64_t{offset} + n > 0x10000000) {
    ReportFatalScriptError("ローカルメモリの確保に失敗しました", t);
  }
  t.Push(0x30000000 + offset);
  return kHandlerNext;
}

// Reverses AllocLocal: the top digit must be 3, and the remaining 28 bits are the offset handed to
// the heap. Both failures go to the fatal error report, so 1 is the only value pushed.
std::uint32_t FreeLocal(CThread& t) {
  const std::uint32_t a = t.Pop();
  if ((a >> 28) != 3) {
    ReportFatalScriptErrorF(
        t, "指定されたポインタ [ $%X ] はローカルメモリのポインタではありません", a);
  }
  if (!t.FreeLocal(a & 0x0FFFFFFF)) {
    ReportFatalScriptError("指定されたローカルメモリのポインタは解放できません", t);
  }
  t.Push(1);
  return kHandlerNext;
}

// A non-zero argument turns on the checks that WatchedAccess and FormatString make; 0 turns them
// off.
std::uint32_t MemoryWatch(CThread& t) {
  SetMemoryWatchMode(t.Pop() != 0);
  return kHandlerNext;
}

std::uint32_t WatchRegion(CThread& t) {
  const std::string name = StringAt(t, t.Pop());
  const std::uint32_t n = t.Pop();
  // The pops stand in separate statements because C++ leaves the order in which call arguments are
  // evaluated open.
  const std::uint32_t a = t.Pop();
  t.Push(AddWatchedRegion(t, a, n, name));
  return kHandlerNext;
}

}  // namespace

// The index is the opcode, so moving a handler changes what existing scripts do. Entries 0x72 and
// 0x73 are not set here.
void RegisterMemoryStringInstructions(InstructionTable& table) {
  table[0x60] = CopyBytes;
  table[0x61] = ClearBytes;
  table[0x62] = FillBytes;
  table[0x63] = CompareBytes;
  table[0x64] = FillElements;
  table[0x65] = FindElement;
  table[0x66] = FindString;
  table[0x67] = ReplaceStrings;
  table[0x68] = StringLength;
  table[0x69] = StringEqual;
  table[0x6A] = CopyString;
  table[0x6B] = ConcatStrings;
  table[0x6C] = CharInfo;
  table[0x6D] = LowerCase;
  table[0x6E] = QuoteString;
  table[0x6F] = FormatString;
  table[0x70] = AllocLocal;
  table[0x71] = FreeLocal;
  table[0x74] = MemoryWatch;
  table[0x75] = WatchRegion;
}

}  // namespace kve
