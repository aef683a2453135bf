// Runs hostile program images: the input is appended to a VM thread with small code and stack
// areas and also registered as user-defined instruction 0, then executed for a bounded number
// of instructions. Every misuse must end as a fatal script error, never as a read or write
// outside the thread's areas.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "interpreter/instructions/user_defined_instructions.h"
#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);
  kve::SetDataFileLoader(
      [&image](std::string_view, std::string_view,
               bool) -> std::optional<std::vector<std::uint8_t>> { return image; });
  kve::RegisterUserProgram(0, "fuzz", "image");
  kve::CThread head(nullptr, 0, 0, 0, false, 0);
  kve::CThread* thread = kve::CreateScriptThread(&head, 64, 4096, 256);
  if (thread->AppendProgram(image, "image") != kve::kAppendProgramFailed) {
    try {
      kve::RunThreadInstructions(*thread, 10000);
    } catch (const kve::FatalScriptExit&) {
    }
  }
  head.DeleteFollowingThreads();
  kve::UnregisterAllUserPrograms();
  kve::SetDataFileLoader(nullptr);
  return 0;
}
