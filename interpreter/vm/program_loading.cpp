/*
 * Reads a program image, creates a thread for it at the end of the caller's list and appends the
 * code to that thread. The image is checked before the thread exists, so a missing or malformed
 * program leaves no thread behind. If the code then does not fit, the new thread is removed again
 * before the error is raised. The caller gets the message in its script error or in a box, while
 * the box path also writes the technical cause to stderr.
 */
#include "interpreter/vm/program_loading.h"

#include <cstdio>
#include <span>
#include <string>

#include "foundation/files/data_file_trace.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// Why an image that was read is not a program.
std::string ProgramImageFault(std::span<const std::uint8_t> image) {
  if (image.empty()) return "an empty file";
  ProgramImageLayout layout;
  if (image.size() < 8) {
    return "not a program: " + std::to_string(image.size()) +
           " bytes, too short for a program's header";
  }
  (void)ReadProgramImageLayout(image, layout);
  // The layout call fills in both sizes before it rejects an image of 8 or more bytes, so they can
  // be quoted here although it failed.
  if (layout.header_size < 8) {
    return "not a program: its header size is " + std::to_string(layout.header_size);
  }
  return "not a program: its header claims " + std::to_string(layout.code_size) +
         " bytes of code after " + std::to_string(layout.header_size) +
         " bytes of header, and the file holds " + std::to_string(image.size()) + " bytes";
}

}  // namespace

std::uint32_t LoadProgramIntoThread(std::string_view archive, std::string_view name,
                                    std::uint32_t evaluation_words, std::uint32_t code_size,
                                    std::uint32_t stack_size, CThread& caller,
                                    bool box_when_missing) {
  const std::string archive_text(archive);
  const std::string name_text(name);
  const std::optional<std::vector<std::uint8_t>> image = LoadScriptDataFile(archive, name, false);
  ProgramImageLayout layout;
  if (!image || !ReadProgramImageLayout(*image, layout)) {
    // The fatal report does not return, so the box below is reached just for the list head or when
    // the flag asks for it.
    if (!box_when_missing && &caller != caller.GetListHead()) {
      ReportFatalScriptErrorF(caller, "指定されたプログラム [ %s : %s ] は存在しません",
                              archive_text.c_str(), name_text.c_str());
    }
    char message[1024];
    std::snprintf(message, sizeof message, "指定されたプログラム [ %s : %s ] は存在しません",
                  archive_text.c_str(), name_text.c_str());
    ShowErrorBox(message);
    WriteErrorLog(message);
    const DataFileTrace trace =
        TraceDataFile(archive_text.empty() ? nullptr : archive_text.c_str(), name_text.c_str());
    // When bytes were read, the fault lies in the image itself; otherwise the file trace explains
    // why nothing was read.
    const std::string cause = image                 ? ProgramImageFault(*image)
                              : trace.cause.empty() ? "the file could not be read"
                                                    : trace.cause;
    std::fprintf(stderr, "kve: %s: %s\n", trace.path.c_str(), cause.c_str());
    return 0;
  }
  CThread* thread = CreateScriptThread(&caller, evaluation_words, code_size, stack_size);
  // The layout has already passed the same check above, so a failure here means too little room
  // for the code.
  if (thread->AppendProgram(*image, name) == kAppendProgramFailed) {
    // The thread holds no code and must never run.
    caller.GetListHead()->RemoveFromList(thread);
    ReportFatalScriptErrorF(caller,
                            "生成されたスレッドのコード領域のサイズが不足しているので、プログラム "
                            "[ %s : %s ] を読み込むことができません",
                            archive_text.c_str(), name_text.c_str());
  }
  return thread->GetId();
}

}  // namespace kve
