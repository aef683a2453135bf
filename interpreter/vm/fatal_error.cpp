/*
 * Turns a misused instruction into a report and ends the running script by throwing.
 * ReportFatalScriptErrorF expands its arguments and hands over to ReportFatalScriptError, which
 * builds the report, writes the log and passes the same text to AbortWithError for the box and the
 * throw. One process-wide ErrorState links these steps: the context text goes into reports, and
 * the continue flag and first error decide what AbortWithError shows and keeps. Parallel workers
 * leave by ParallelWorkerFault before that state is touched.
 */
#include "interpreter/vm/fatal_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "foundation/files/atomic_file_write.h"
#include "interpreter/run/parallel_script_run.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// The optional keeps "no error yet" apart from a stored empty text. The context is a bare pointer,
// so its owner must keep the text alive until it is replaced or cleared.
struct ErrorState {
  const char* context_text = nullptr;
  std::uint32_t error_code = 0;
  std::optional<std::string> first_error;
  bool continue_after_error = false;
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialization.
ErrorState& State() {
  static ErrorState state;
  return state;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints twice: the first pass only measures, the second fills a string of exactly that length. A
// negative length, which is how vsnprintf signals failure, gives an empty string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
  // the second pass.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The extra byte is the string's own terminator slot, where vsnprintf puts its NUL.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

// The program whose code holds the offset: the first record, in the table's descending order,
// that does not start above it.
const ProgramTableEntry* ProgramAt(const std::vector<ProgramTableEntry>& table,
                                   std::uint32_t offset) {
  // The first match is the nearest start only because the table descends: with starts $200 and
  // $100, offset $180 skips $200 and gives $100.
  for (const ProgramTableEntry& entry : table) {
    if (entry.code_offset <= offset) return &entry;
  }
  return nullptr;
}

// Cuts a report to what the report buffer holds with its NUL, at a character boundary of UTF-8
// text so that the cut never leaves half a character.
void CutToReportBuffer(std::string& text) {
  if (text.size() < kErrorReportBufferSize) return;
  // text[end] is the first byte to be dropped. If a three-byte character starts at 65534, byte
  // 65535 is a continuation byte, so end steps back to 65534 and the whole character goes.
  std::size_t end = kErrorReportBufferSize - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

// The result of the write is dropped, so a failed log does not keep ReportFatalScriptError from
// going on to the box.
void WriteErrorLog(std::string_view report) {
  const std::string path = MakeSaveFilePath(kErrorLogFileName);
  if (path.empty()) return;
  // Replaced as saves are, so that a link planted under the name is replaced, never written
  // through.
  (void)ReplaceFileContents(path,
                            {reinterpret_cast<const std::uint8_t*>(report.data()), report.size()});
}

std::uint32_t GetReportedInstructionCode(CThread& thread) {
  const std::uint32_t start = thread.GetInstructionStart();
  const std::uint32_t end = thread.GetCodeAreaEnd();
  if (thread.GetCodeBase() == nullptr || start >= end) return 0;
  const std::uint8_t first = thread.GetCodeBase()[start];
  // Bytes $7F to $E0 and $FF take a second byte into the code; the rest stand alone. So $80
  // followed by $12 is reported as $8012, while $10 stays $10.
  if (first < 0x7F || (first > 0xE0 && first < 0xFF)) return first;
  // A two-byte code cut off by the end of the code area shows 0 as its second byte instead of
  // reading past the end.
  const std::uint8_t second = start + 1 < end ? thread.GetCodeBase()[start + 1] : 0;
  return static_cast<std::uint32_t>(first) * 256 + second;
}

std::string FormatScriptErrorReport(std::string_view message, CThread& thread) {
  // A string_view need not end in a NUL, which %s requires, hence the copy.
  const std::string message_text(message);
  const std::vector<ProgramTableEntry> table = thread.GetProgramTable(true);
  const std::uint32_t start = thread.GetInstructionStart();
  const std::uint32_t code = GetReportedInstructionCode(thread);
  const ProgramTableEntry* program = ProgramAt(table, start);
  std::string report;
  // Without a program there is no base to subtract, so this short form prints the raw offset and
  // leaves out the context and the call trace.
  if (program == nullptr) {
    report = Format("Thread [ %u ] , IP [ $%.8X ] , Instruction [ $%X ]\n\n%s", thread.GetId(),
                    start, code, message_text.c_str());
    CutToReportBuffer(report);
    return report;
  }
  const std::string interpreter_line =
      thread.GetInterpreterNumber() >= 0
          ? Format("Interpreter Number [ %d ]\n", thread.GetInterpreterNumber())
          : std::string();
  // Offsets are printed relative to their program: start $130 in a program at $100 shows as
  // $00000030.
  report = Format(
      "Thread [ %u ] , Program [ %s ] , SP [ $%.8X ]\nIP in program [ $%.8X ] , Instruction [ $%X "
      "]\n%s\nError Code [ $%08X ]\n\n",
      thread.GetId(), program->name.c_str(), thread.GetStackPointer(), start - program->code_offset,
      code, interpreter_line.c_str(), State().error_code);
  // The context is passed as an argument, not as the format, so percent signs in it print as they
  // are.
  if (State().context_text != nullptr) report += Format("%s\n\n", State().context_text);
  const std::vector<std::uint32_t> calls = thread.GetCallStack();
  bool traced = false;
  // Walks from the last entry to the first; offsets that belong to no program are left out.
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    const ProgramTableEntry* caller = ProgramAt(table, *call);
    if (caller == nullptr) continue;
    report += Format("( %s - $%.8X )\n", caller->name.c_str(), *call - caller->code_offset);
    traced = true;
    // Anything added past this size would be cut off below, so a deep call stack ends the loop
    // early.
    if (report.size() >= kErrorReportBufferSize) break;
  }
  if (traced) report += "\n";
  report += message_text;
  CutToReportBuffer(report);
  return report;
}

void ReportFatalScriptError(std::string_view message, CThread& thread) {
  // A parallel worker keeps the message as its error text; the run reports it afterwards.
  if (IsParallelScriptWorker()) throw ParallelWorkerFault{std::string(message)};
  const std::string report = FormatScriptErrorReport(message, thread);
  // Must come before AbortWithError, which always throws. The log is therefore replaced even when
  // the box is held back.
  WriteErrorLog(report);
  AbortWithError(report);
}

void ReportFatalScriptErrorF(CThread& thread, const char* format, ...) {
  // Longer messages are cut to 1023 bytes plus the NUL.
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ReportFatalScriptError(message, thread);
}

void AbortWithError(std::string_view text) {
  // Checked here too because callers can come directly, without passing ReportFatalScriptError.
  if (IsParallelScriptWorker()) throw ParallelWorkerFault{std::string(text)};
  // The box has to come before the store: the other way round, the first error in continue mode
  // would already count as stored and never be shown.
  if (!State().first_error) ShowErrorBox(text);
  if (State().continue_after_error) StoreFirstErrorText(text);
  throw FatalScriptExit{};
}

void ShowErrorBox(std::string_view text) {
  ShowMessageBox(text, "Error!!", kBoxSystemModal | kBoxIconStop);
}

void SetErrorContextText(const char* text) {
  State().context_text = text;
  State().error_code = 0;
}

bool IsContinueAfterError() { return State().continue_after_error; }

void SetContinueAfterError(bool on) { State().continue_after_error = on; }

bool StoreFirstErrorText(std::string_view text) {
  if (State().first_error) return false;
  State().first_error = std::string(text);
  return true;
}

// The full size comes back even when the copy is cut, so a caller can ask with an empty span
// first. For "abc" the result is 4, and a span of 2 receives "ab".
std::uint32_t GetFirstErrorText(std::span<char> out) {
  if (!State().first_error) return 0;
  const std::string& text = *State().first_error;
  const std::size_t size = text.size() + 1;
  if (!out.empty()) {
    const std::size_t count = std::min(size, out.size());
    std::copy_n(text.c_str(), count, out.begin());
  }
  return static_cast<std::uint32_t>(size);
}

// The next AbortWithError outside a worker then shows its box again and, in continue mode, stores
// its text as the new first error.
void ClearFirstErrorText() { State().first_error.reset(); }

}  // namespace kve
