// Shared set-up for the interpreter tests: the engine-wide objects with their locks, a recorder
// that answers message boxes, a data-file loader that reads programs from a temporary folder,
// and a small harness that runs assembled programs in a VM thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/time.h"
#include "tests/support/temp_folder.h"
#include "tools/script_assembler.h"

namespace kve::testing {

struct ShownBox {
  std::string text;
  std::string caption;
  std::uint32_t flags = 0;
};

// Records every message box and answers with a fixed button; restores the hooks it replaced
// (to none) when it goes.
class BoxRecorder {
 public:
  explicit BoxRecorder(std::int32_t answer = 1);
  ~BoxRecorder();
  const std::vector<ShownBox>& boxes() const { return *boxes_; }

 private:
  std::shared_ptr<std::vector<ShownBox>> boxes_;
};

// Serves data files from a temporary folder: [archive : name] is the file
// <folder>/<archive>/<name>, read with the platform's files. Also makes the folder the save folder.
class FolderDataFiles {
 public:
  FolderDataFiles();
  ~FolderDataFiles();
  void Add(const std::string& archive, const std::string& name,
           const std::vector<std::uint8_t>& bytes);
  const TempFolder& folder() const { return folder_; }
  // The number of loads asked for with the prompt for media.
  int prompted_loads() const { return *prompted_; }

 private:
  TempFolder folder_;
  std::shared_ptr<int> prompted_;
};

// Puts a handler into the opcode table for the life of the object.
class ScopedHandler {
 public:
  ScopedHandler(std::uint8_t opcode, InstructionHandler handler);
  ~ScopedHandler();

 private:
  std::uint8_t opcode_;
  InstructionHandler saved_;
};

// A head and one script thread running an assembled program.
class ThreadHarness {
 public:
  explicit ThreadHarness(std::uint32_t code_size = 0x10000, std::uint32_t stack_size = 0x1000,
                         std::uint32_t evaluation_words = 4096);
  ~ThreadHarness();
  CThread& head() { return *head_; }
  CThread& thread() { return *thread_; }
  // Appends the code as a program image under the name.
  std::uint32_t Load(const std::vector<std::uint8_t>& code, const std::string& name = "main");
  // Runs until a handler ends the run; the last result. A fatal script error escapes as
  // FatalScriptExit.
  std::uint32_t Run(std::uint32_t limit = 100000);

 private:
  CThread* head_ = nullptr;
  CThread* thread_ = nullptr;
};

// Drives the engine clock from a manual tick for the life of the object; the engine clock reads 0
// right after construction.
class ManualEngineClock {
 public:
  ManualEngineClock();
  ~ManualEngineClock();
  // Moves the engine clock forward by ms, in readings that stay within the gap limit.
  void Advance(std::uint32_t ms);

 private:
  platform::ManualTickSource tick_{1000};
};

// Test-only handlers standing in for instructions that other families implement.
std::uint32_t TestPushI8(CThread& thread);       // $00
std::uint32_t TestPushVarList(CThread& thread);  // $03 with var operands
std::uint32_t TestStoreTyped(CThread& thread);   // $0D: p -> store the typed value at p
std::uint32_t TestLoad(CThread& thread);         // $08: p -> value of width w at p
std::uint32_t TestAddImm(CThread& thread);       // $2C

}  // namespace kve::testing
