// The engine program's entry point.
#include <string>

#include "foundation/engine/engine_objects.h"
#include "graphics/codec/codec_steps.h"
#include "graphics/pictures/picture_hooks.h"
#include "interpreter/memory/shared_memory_blocks.h"
#include "platform/path.h"
#include "shell/engine_startup.h"
#include "text/fonts/font_services.h"

#ifndef KVE_VERSION
#define KVE_VERSION ""
#endif

namespace {

// The arguments joined into one command line, each holding a blank (or empty) in quotes. The
// first names the game's archive or folder, given as a Linux path: the engine holds it in its own
// form.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string argument = i == 1 ? kve::platform::PosixToEnginePath(argv[i]) : argv[i];
    if (!line.empty()) line += ' ';
    bool quote = argument.empty() || argument.find(' ') != std::string::npos;
    line += quote ? "\"" + argument + "\"" : argument;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine-wide objects exist before any engine code runs and outlive all of it.
  kve::EngineObjects& engine_objects = kve::EngineObjects::Instance();
  kve::RegisterFoundationEngineObjects(engine_objects);
  kve::RegisterSharedMemoryTables(engine_objects);
  kve::fonts::InstallFontServices(engine_objects);
  engine_objects.Build();
  kve::InstallPictureHooks();
  kve::InstallCodecSteps();

  int exit_code = kve::EngineMain(JoinArguments(argc, argv), KVE_VERSION);

  engine_objects.Destroy();
  return exit_code;
}
