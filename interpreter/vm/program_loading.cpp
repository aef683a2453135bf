#include "interpreter/vm/program_loading.h"

#include <string>

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {

std::uint32_t LoadProgramIntoThread(std::string_view archive, std::string_view name,
                                    std::uint32_t evaluation_words, std::uint32_t code_size,
                                    std::uint32_t stack_size, CThread& caller,
                                    bool box_when_missing) {
  const std::string archive_text(archive);
  const std::string name_text(name);
  const std::optional<std::vector<std::uint8_t>> image = LoadScriptDataFile(archive, name, false);
  ProgramImageLayout layout;
  if (!image || !ReadProgramImageLayout(*image, layout)) {
    if (!box_when_missing && &caller != caller.GetListHead()) {
      ReportFatalScriptErrorF(caller, "指定されたプログラム [ %s : %s ] は存在しません",
                              archive_text.c_str(), name_text.c_str());
    }
    char message[1024];
    std::snprintf(message, sizeof message, "指定されたプログラム [ %s : %s ] は存在しません",
                  archive_text.c_str(), name_text.c_str());
    ShowErrorBox(message);
    return 0;
  }
  CThread* thread = CreateScriptThread(&caller, evaluation_words, code_size, stack_size);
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
