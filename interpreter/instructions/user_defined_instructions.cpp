/*
 * Keeps registered program images in a table of slots shared by all threads and runs them as if
 * they were single instructions. DispatchUserDefined reads the byte after $FF: a slot number goes
 * to CallUserProgram, the rest are management commands. A call appends two programs to the
 * thread's code area and pushes a return address on its stack area; ReturnFromUserProgram undoes
 * exactly that, so the two must be changed together. A slot has to be registered before it is
 * called. The table has no lock of its own.
 */
#include "interpreter/instructions/user_defined_instructions.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/memory/script_memory.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// The code closes with FF F8, which DispatchUserDefined routes to ReturnFromUserProgram.
constexpr std::array<std::uint8_t, 32> kMediationImage{
    0x10, 0,    0,    0,    0x10, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x06, 0x10, 0x00, 0x16, 0xFF, 0xF8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

struct UserProgram {
  std::string name;
  std::vector<std::uint8_t> image;
};

std::array<std::optional<UserProgram>, kUserProgramSlotCount>& Slots() {
  static std::array<std::optional<UserProgram>, kUserProgramSlotCount> slots;
  return slots;
}

void CheckSlot(std::uint32_t slot, CThread& thread) {
  if (slot >= kUserProgramSlotCount) {
    ReportFatalScriptErrorF(thread,
                            "無効なユーザー定義命令・プログラム番号 [ %d ] が指定されました",
                            static_cast<std::int32_t>(slot));
  }
}

std::uint32_t CallUserProgram(CThread& thread, std::uint8_t slot) {
  const std::optional<UserProgram>& program = Slots()[slot];
  // The slot byte was already checked against the table size by DispatchUserDefined; only an empty
  // slot can still fail here.
  if (!program) {
    ReportFatalScriptErrorF(thread, "未定義のユーザー定義命令 $FF%02X を検出しました", slot);
  }
  // The mediation program must go in first, because the return removes programs from the end: the
  // registered one, then this one. If it does not fit, the second append is not tried.
  const std::uint32_t mediation = thread.AppendProgram(kMediationImage, kMediationProgramName);
  if (mediation == kAppendProgramFailed ||
      thread.AppendProgram(program->image, program->name) == kAppendProgramFailed) {
    ReportFatalScriptErrorF(
        thread, "コード領域のサイズが不足しているので、ユーザー定義命令 $FF%02X を実行できません",
        slot);
  }
  // The return address needs 4 bytes. The sum is made in 64 bits so that a stack pointer near the
  // 32-bit limit cannot wrap and pass.
  if (static_cast<std::uint64_t>(thread.GetStackPointer()) + 4 > thread.GetStackLimit()) {
    ReportFatalScriptError("スタック領域が不足しています", thread);
  }
  // Skips the two bytes of the call itself, $FF and the slot: a call starting at 0x120 resumes at
  // 0x122.
  thread.PushStackArea(thread.GetInstructionStart() + 2);
  thread.SetInstructionPointer(mediation);
  return kHandlerNext;
}

// Removes the very code that is running, so the instruction pointer must be replaced before the
// next fetch. The registered program has to leave the stack area balanced, or the value popped
// here is not the caller's return address.
std::uint32_t ReturnFromUserProgram(CThread& thread) {
  thread.RemoveLastProgram();
  thread.RemoveLastProgram();
  thread.SetInstructionPointer(thread.PopStackArea());
  return kHandlerNext;
}

std::string ReadText(std::uint32_t pointer, CThread& thread) {
  // A pointer that yields no string becomes empty text, and the load then decides whether that is
  // an error.
  const std::optional<std::string_view> text = thread.ReadString(pointer);
  return text ? std::string(*text) : std::string();
}

}  // namespace

std::span<const std::uint8_t> MediationProgramImage() { return kMediationImage; }

bool RegisterUserProgram(std::uint32_t slot, std::string_view archive, std::string_view name) {
  if (slot >= kUserProgramSlotCount) return false;
  Slots()[slot].reset();
  std::optional<std::vector<std::uint8_t>> image = LoadScriptDataFile(archive, name, true);
  ProgramImageLayout layout;
  // The layout is read only to refuse a malformed image now rather than at the first call.
  if (!image || !ReadProgramImageLayout(*image, layout)) return false;
  Slots()[slot] = UserProgram{std::string(name), std::move(*image)};
  return true;
}

bool UnregisterUserProgram(std::uint32_t slot) {
  if (slot >= kUserProgramSlotCount || !Slots()[slot]) return false;
  Slots()[slot].reset();
  return true;
}

void UnregisterAllUserPrograms() {
  for (std::optional<UserProgram>& slot : Slots()) slot.reset();
}

bool IsUserProgramRegistered(std::uint32_t slot) {
  return slot < kUserProgramSlotCount && Slots()[slot].has_value();
}

std::uint32_t DispatchUserDefined(CThread& thread) {
  const std::uint8_t sub = thread.FetchUInt8();
  if (sub < kUserProgramSlotCount) return CallUserProgram(thread, sub);
  switch (sub) {
    case 0xF0: {
      // The script pushes slot, archive and name in that order. The slot is checked before either
      // string is read.
      const std::uint32_t name = thread.Pop();
      const std::uint32_t archive = thread.Pop();
      const std::uint32_t slot = thread.Pop();
      CheckSlot(slot, thread);
      const std::string archive_text = ReadText(archive, thread);
      const std::string name_text = ReadText(name, thread);
      if (!RegisterUserProgram(slot, archive_text, name_text)) {
        ReportFatalScriptErrorF(thread, "指定されたプログラム [ %s : %s ] は存在しません",
                                archive_text.c_str(), name_text.c_str());
      }
      return kHandlerNext;
    }
    case 0xF1: {
      const std::uint32_t slot = thread.Pop();
      CheckSlot(slot, thread);
      // The result is ignored, so unregistering an empty slot is no error for a script.
      UnregisterUserProgram(slot);
      return kHandlerNext;
    }
    case 0xF8:
      return ReturnFromUserProgram(thread);
    default:
      ReportFatalScriptErrorF(thread, "未定義のユーザー定義命令・管理命令 $FF%02X を検出しました",
                              sub);
  }
}

void RegisterUserDefinedInstructions(InstructionTable& table) { table[0xFF] = DispatchUserDefined; }

}  // namespace kve
