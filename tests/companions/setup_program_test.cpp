#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "companions/setup/setup_launcher.h"
#include "platform/files/private_folder.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_program.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

// An engine file that records its own path, its arguments, its working folder and the program
// file that started it.
void WriteStubEngine(const fs::path& path, const fs::path& record) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n"
                         "{ echo \"self=$0\"; for a in \"$@\"; do echo \"[$a]\"; done; "
                         "echo \"cwd=$(pwd)\"; echo \"parent=$(readlink /proc/$PPID/exe)\"; } > \""
                      << record.string() << "\"\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::string Line(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t end = text.find('\n', at);
  return text.substr(at + key.size(), end - at - key.size());
}

TEST(SetupCopyTest, ANumberThatCannotBeCopiedIsPassedOver) {
  testing::TempFolder folder;
  WriteStubEngine(folder.path() / "medium" / kSetupEngineName, folder.path() / "record.txt");
  fs::create_directories(folder.path() / "copies");
  std::vector<std::string> tried;
  const SetupCopier copier = [&](const std::string& source, const std::string& to,
                                 const std::string& name) {
    tried.push_back(name);
    return name != "KVE_000000" && platform::CopyProgramInto(source, to, name);
  };
  const std::string copies = (folder.path() / "copies").string();
  EXPECT_EQ(CopyToTemp((folder.path() / "medium" / kSetupEngineName).string(), copies, copier),
            copies + "/KVE_000001");
  EXPECT_EQ(tried, (std::vector<std::string>{"KVE_000000", "KVE_000001"}));
  EXPECT_TRUE(fs::exists(folder.path() / "copies" / "KVE_000001"));
  // No engine file: nothing is tried.
  tried.clear();
  EXPECT_EQ(CopyToTemp((folder.path() / "none").string(), copies, copier), std::nullopt);
  EXPECT_TRUE(tried.empty());
}

// Only the launcher's copy alone in a folder of the owner's takes the medium from the variable,
// which is gone afterwards in every case.
TEST(SetupCopyTest, OnlyTheCopyInItsPrivateFolderTakesTheMedium) {
  struct Case {
    const char* variable;  // nullptr: not set
    fs::perms mode;
    bool extra_file;
    const char* name;
    bool taken;
  };
  const fs::perms owner = fs::perms::owner_all;
  const std::vector<Case> cases = {
      {"/medium", owner, false, kSetupCopyName, true},
      {nullptr, owner, false, kSetupCopyName, false},
      {"medium", owner, false, kSetupCopyName, false},
      {"/medium", owner | fs::perms::group_read | fs::perms::group_exec, false, kSetupCopyName,
       false},
      {"/medium", owner, true, kSetupCopyName, false},
      {"/medium", owner, false, "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " " + c.name);
    testing::TempFolder parent;
    const fs::path folder = parent.path() / "kve-copy";
    fs::create_directories(folder);
    std::ofstream(folder / c.name) << "program";
    if (c.extra_file) std::ofstream(folder / "KVEForInstalling") << "engine";
    fs::permissions(folder, c.mode);
    testing::ScopedEnvironment environment;
    if (c.variable) environment.Set(kMediumVariable, c.variable);
    const std::optional<std::string> medium = MediumOfPrivateCopy((folder / c.name).string());
    EXPECT_EQ(medium, c.taken ? std::optional<std::string>(c.variable) : std::nullopt);
    EXPECT_EQ(std::getenv(kMediumVariable), nullptr);
  }
}

// The real program on a medium made here: where the engine file lies decides which folder the
// engine gets; the engine is started by the launcher's own copy beside it, so nothing runs from
// the medium; afterwards neither the copies nor their folder is left. A medium variable that a
// launcher on the medium inherits changes nothing.
TEST(SetupProgramTest, RunsTheEngineFoundOnTheMediumFromACopy) {
  struct Case {
    std::vector<std::string> engines;  // folders below the medium ("" the medium itself)
    int exit_code;
    std::string medium_folder;  // the folder the engine gets
    bool inherited_variable = false;
  };
  const std::vector<Case> cases = {
      {{""}, 0, ""}, {{"disc"}, 0, "/disc"}, {{"b", "a"}, 0, "/a"}, {{"", "a"}, 0, ""},
      {{}, 1, ""},   {{""}, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engines.empty() ? "none" : c.engines[0]);
    testing::TempFolder folder;
    const fs::path medium = folder.path() / "medium";
    const fs::path runtime = folder.path() / "runtime";
    fs::create_directories(medium / "empty");
    fs::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    fs::copy_file(KVE_SETUP_PROGRAM, medium / "setup");
    const fs::path record = folder.path() / "record.txt";
    for (const std::string& engine : c.engines) {
      WriteStubEngine((engine.empty() ? medium : medium / engine) / kSetupEngineName, record);
    }
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.string()};
    if (c.inherited_variable)
      environment.push_back(std::string(kMediumVariable) + "=" + medium.string());
    EXPECT_EQ(testing::RunChildProgram({(medium / "setup").string()}, "", environment),
              c.exit_code);
    EXPECT_TRUE(fs::exists(medium / "setup"));
    if (c.exit_code != 0) {
      EXPECT_FALSE(fs::exists(record));
    } else {
      const std::string text = testing::ReadTextFile(record);
      const fs::path self = Line(text, "self=");
      EXPECT_EQ(self.filename(), "KVE_000000") << text;
      EXPECT_EQ(Line(text, "cwd="), self.parent_path().string());
      EXPECT_NE(
          text.find("\n[" + medium.string() + c.medium_folder + "]\n[" + kLauncherArgument + "]\n"),
          std::string::npos)
          << text;
      EXPECT_EQ(Line(text, "parent="), (self.parent_path() / kSetupCopyName).string()) << text;
      EXPECT_FALSE(fs::exists(self.parent_path())) << text;
    }
    EXPECT_TRUE(fs::is_empty(runtime));
  }
}

}  // namespace
}  // namespace kve
