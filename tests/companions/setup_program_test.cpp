#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "companions/setup/setup_launcher.h"
#include "platform/files/private_folder.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace kve {
namespace {

namespace fs = std::filesystem;

// An engine file that records its own path, its arguments and its working folder.
void WriteStubEngine(const fs::path& path, const fs::path& record) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n"
                         "{ echo \"self=$0\"; for a in \"$@\"; do echo \"[$a]\"; done; "
                         "echo \"cwd=$(pwd)\"; } > \""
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

// The real program on a medium made here: where the engine file lies decides which folder the
// engine gets, and afterwards neither the copy nor its folder is left.
TEST(SetupProgramTest, RunsTheEngineFoundOnTheMediumFromACopy) {
  struct Case {
    std::vector<std::string> engines;  // folders below the medium ("" the medium itself)
    int exit_code;
    std::string medium_folder;  // the folder the engine gets
  };
  const std::vector<Case> cases = {
      {{""}, 0, ""}, {{"disc"}, 0, "/disc"}, {{"b", "a"}, 0, "/a"}, {{"", "a"}, 0, ""}, {{}, 1, ""},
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
    EXPECT_EQ(testing::RunChildProgram({(medium / "setup").string()}, "",
                                       {"XDG_RUNTIME_DIR=" + runtime.string()}),
              c.exit_code);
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
      EXPECT_FALSE(fs::exists(self.parent_path())) << text;
    }
    EXPECT_TRUE(fs::is_empty(runtime));
  }
}

}  // namespace
}  // namespace kve
