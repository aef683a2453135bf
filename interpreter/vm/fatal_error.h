// Fatal script errors: the report that names the thread, program and instruction of a misused
// instruction together with its call trace, the error log "KVEError.txt" in the save folder, the
// "Error!!" box, the two error modes (quit, or continue with the failing thread ended) and the
// store of the first error text that scripts can read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kve {

class CThread;

inline constexpr std::size_t kErrorReportBufferSize = 65536;
inline constexpr const char* kErrorLogFileName = "KVEError.txt";

// The instruction code shown in reports for the instruction at the thread's instruction start.
std::uint32_t GetReportedInstructionCode(CThread& thread);

// The report text for a message raised by the thread's current instruction, cut to fit the
// report buffer (with its NUL).
std::string FormatScriptErrorReport(std::string_view message, CThread& thread);

// Replaces the error log in the save folder with the text; nothing when it cannot be written.
void WriteErrorLog(std::string_view report);

// Formats the report, writes it to the error log, shows it and leaves. Never returns. In a
// parallel worker only the message is kept (ParallelWorkerFault).
[[noreturn]] void ReportFatalScriptError(std::string_view message, CThread& thread);
// printf-style message then ReportFatalScriptError.
[[noreturn]] void ReportFatalScriptErrorF(CThread& thread, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Shows the text (unless a first error is stored already), stores it as the first error in
// continue mode and throws FatalScriptExit. In a parallel worker it throws ParallelWorkerFault.
[[noreturn]] void AbortWithError(std::string_view text);

// The "Error!!" box: system modal with a stop icon.
void ShowErrorBox(std::string_view text);

// A caller-owned text printed after the report's header while set (null to clear). Also resets
// the error-code word, which reports print.
void SetErrorContextText(const char* text);

bool IsContinueAfterError();
void SetContinueAfterError(bool on);

// true when stored; false when a first error is stored already.
bool StoreFirstErrorText(std::string_view text);
// The size of the first error text with its NUL, 0 when none is stored. Copies as much of it as
// fits into out (nothing for an empty span).
std::uint32_t GetFirstErrorText(std::span<char> out);
void ClearFirstErrorText();

}  // namespace kve
