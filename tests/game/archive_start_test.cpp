// Games whose start program lies in an archive: the real engine program started on a folder or
// an archive path, with the archive in each index format, names in another letter case, and a
// plain start program beside the archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_game.h"
#include "tools/archive_writer.h"
#include "tools/script_assembler.h"

namespace kve {
namespace {

using tools::ArchiveFormat;
using tools::ArchiveWriter;

// A program that ends at once with a fatal error of its own: the undefined user-defined
// management instruction $FF <mark>. The report names the program and the mark, so a test sees
// which program ran.
std::vector<std::uint8_t> FailingProgram(std::uint8_t mark) {
  tools::ScriptAssembler assembler;
  assembler.Byte(0xFF).Byte(mark);
  return tools::MakeProgramImage(assembler.Finish());
}

// A program header of 8 bytes claiming the code size, followed by two bytes of code.
std::string FailingProgramText(std::uint32_t code_size) {
  std::string image(8, '\0');
  image[0] = 8;
  for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<char>(code_size >> (8 * i));
  return image + "\xFF\xF3";
}

std::string Mark(std::uint8_t mark) {
  char text[8];
  std::snprintf(text, sizeof text, "$FF%02X", mark);
  return text;
}

void WriteArchive(const testing::GameFolder& game, const std::string& name, ArchiveFormat format,
                  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
  ArchiveWriter writer(format);
  for (const auto& [entry, data] : entries) ASSERT_TRUE(writer.Add(entry, data));
  const std::vector<std::uint8_t> bytes = writer.Build();
  game.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Runs the engine with the first argument and checks that the start program that failed was the
// one with the mark.
void ExpectStartProgramRan(const testing::GameFolder& game, const std::string& argument,
                           std::uint8_t mark) {
  const testing::EngineRun run = game.Run({argument});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string report = game.ErrorReport();
  EXPECT_NE(report.find("launcher._vk"), std::string::npos) << report << run.output;
  EXPECT_NE(report.find(Mark(mark)), std::string::npos) << report << run.output;
  EXPECT_EQ(run.output.find("は存在しません"), std::string::npos) << run.output;
}

TEST(ArchiveStartTest, StartProgramInTheInstallerArchiveOfTheFolder) {
  testing::GameFolder game;
  WriteArchive(game, "installer.arc", ArchiveFormat::kArc20,
               {{"launcher._vk", FailingProgram(0xF3)}});
  SCOPED_TRACE("the archive path");
  ExpectStartProgramRan(game, (game.path() / "installer.arc").string(), 0xF3);
  std::filesystem::remove(game.path() / "KVEError.txt");
  SCOPED_TRACE("the folder");
  ExpectStartProgramRan(game, game.path().string(), 0xF3);
}

TEST(ArchiveStartTest, AnArchiveOfAnotherNameGivenOnTheCommandLineIsTheOneRun) {
  testing::GameFolder game;
  WriteArchive(game, "installer.arc", ArchiveFormat::kArc20,
               {{"launcher._vk", FailingProgram(0xF2)}});
  WriteArchive(game, "story.dat", ArchiveFormat::kArc20, {{"launcher._vk", FailingProgram(0xF4)}});
  ExpectStartProgramRan(game, (game.path() / "story.dat").string(), 0xF4);
}

TEST(ArchiveStartTest, EveryIndexFormat) {
  const struct {
    const char* name;
    ArchiveFormat format;
  } cases[] = {
      {"PackFile", ArchiveFormat::kPackFile},
      {"ARC20", ArchiveFormat::kArc20},
      {"DORAPGGEFA10", ArchiveFormat::kArc20Dorapggefa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameFolder game;
    WriteArchive(game, "game.arc", c.format, {{"launcher._vk", FailingProgram(0xF5)}});
    ExpectStartProgramRan(game, (game.path() / "game.arc").string(), 0xF5);
  }
}

TEST(ArchiveStartTest, NamesInAnotherLetterCaseThanAsked) {
  testing::GameFolder game;
  // The archive on disk and the entry in it both differ in case from "installer.arc" and
  // "launcher._vk".
  WriteArchive(game, "INSTALLER.Arc", ArchiveFormat::kPackFile,
               {{"Launcher._VK", FailingProgram(0xF6)}});
  ExpectStartProgramRan(game, game.path().string(), 0xF6);
}

// The lookup order of the file services: a plain file in the data folder comes before the entry
// of the same name in the archive.
TEST(ArchiveStartTest, APlainStartProgramBesideTheArchiveComesFirst) {
  testing::GameFolder game;
  WriteArchive(game, "installer.arc", ArchiveFormat::kArc20,
               {{"launcher._vk", FailingProgram(0xF3)}});
  game.Write("launcher._vk", FailingProgram(0xF7));
  ExpectStartProgramRan(game, (game.path() / "installer.arc").string(), 0xF7);
}

// Later data files come from the same archive: the start program registers a second program of
// the archive as user-defined instruction 0 and calls it; the second one fails.
TEST(ArchiveStartTest, LaterProgramsAreFoundInTheArchive) {
  tools::ScriptAssembler assembler;
  const tools::Label archive = assembler.NewLabel();
  const tools::Label name = assembler.NewLabel();
  assembler.Emit("push_i8", {std::int64_t{0}});
  assembler.Emit("push_code_pointer", {archive});
  assembler.Emit("push_code_pointer", {name});
  assembler.Byte(0xFF).Byte(0xF0);  // register [archive : name] as instruction 0
  assembler.Byte(0xFF).Byte(0x00);  // and call it
  assembler.Byte(0xFF).Byte(0xF2);
  assembler.Bind(archive);
  assembler.String("chapter.arc");
  assembler.Bind(name);
  assembler.String("SECOND._vk");

  testing::GameFolder game;
  WriteArchive(game, "chapter.arc", ArchiveFormat::kArc20,
               {{"launcher._vk", tools::MakeProgramImage(assembler.Finish())},
                {"second._vk", FailingProgram(0xF6)}});
  const testing::EngineRun run = game.Run({(game.path() / "chapter.arc").string()});
  ASSERT_FALSE(run.timed_out) << run.output;
  const std::string report = game.ErrorReport();
  EXPECT_NE(report.find("SECOND._vk"), std::string::npos) << report << run.output;
  EXPECT_NE(report.find(Mark(0xF6)), std::string::npos) << report << run.output;
}

// What a newcomer sees when the folder has no start program at all.
TEST(ArchiveStartTest, AMissingStartProgramIsReportedWithTheArchiveName) {
  testing::GameFolder game;
  WriteArchive(game, "story.arc", ArchiveFormat::kArc20, {{"other._vk", FailingProgram(0xF3)}});
  const testing::EngineRun run = game.Run({(game.path() / "story.arc").string()});
  ASSERT_FALSE(run.timed_out) << run.output;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("指定されたプログラム [ story.arc : launcher._vk ] は存在しません"),
            std::string::npos)
      << run.output;
}

// A start that fails keeps the start program's message, in the box and in the error report, and
// says on standard error which full path was tried and why it failed.
TEST(ArchiveStartTest, AFailedStartSaysWhy) {
  ArchiveWriter writer(ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("launcher._vk", FailingProgram(0xF3)));
  const std::vector<std::uint8_t> good = writer.Build();
  const std::string whole(good.begin(), good.end());
  ArchiveWriter other_writer(ArchiveFormat::kArc20);
  ASSERT_TRUE(other_writer.Add("other._vk", FailingProgram(0xF3)));
  const std::vector<std::uint8_t> other = other_writer.Build();
  std::string random;
  for (int i = 0; i < 300; ++i) random += static_cast<char>((i * 7919 + 13) % 251);
  std::string huge_code = FailingProgramText(0x7FFFFFFF);

  struct Case {
    const char* name;
    const char* file;      // written into the game folder, unless empty
    std::string contents;  // its bytes
    const char* folder;    // the folder given below the game folder ("" for the game folder)
    std::string cause;     // "PATH: CAUSE" on standard error, PATH below the game folder
  };
  const Case cases[] = {
      {"missing folder", "", "", "nothere", "nothere: no such file or folder, and no plain file "},
      {"no archive", "", "", "", "installer.arc: no such file or folder, and no plain file "},
      {"empty archive", "installer.arc", "", "",
       "installer.arc: damaged archive: the file is empty"},
      {"random archive", "installer.arc", random, "",
       "installer.arc: damaged archive: its index is not one the engine reads"},
      {"index cut short", "installer.arc", whole.substr(0, 20), "",
       "installer.arc: damaged archive: its index is not one the engine reads"},
      {"data cut short", "installer.arc", whole.substr(0, whole.size() - 3), "",
       "installer.arc: damaged archive: entry 1 (launcher._vk) claims "},
      {"no such entry", "installer.arc", std::string(other.begin(), other.end()), "",
       "installer.arc: the archive has no entry launcher._vk"},
      {"text program", "launcher._vk", "print \"hello\"\n", "",
       "launcher._vk: not a program: its header claims "},
      {"empty program", "launcher._vk", "", "", "launcher._vk: an empty file"},
      {"code size 0x7FFFFFFF", "launcher._vk", huge_code, "",
       "launcher._vk: not a program: its header claims 2147483647 bytes of code after 8 bytes of "
       "header, and the file holds 10 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameFolder game;
    if (*c.file != '\0') game.Write(c.file, c.contents);
    const std::string folder = (game.path() / c.folder).string();
    const testing::EngineRun run = game.Run({folder});
    ASSERT_FALSE(run.timed_out) << run.output;
    EXPECT_EQ(run.exit_code, 0);
    const std::string message = std::string("指定されたプログラム [ ") +
                                (*c.folder == '\0' ? "installer.arc" : c.folder) +
                                " : launcher._vk ] は存在しません";
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    const std::string expected = "kve: " + game.path().string() + "/" + c.cause;
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    // The report goes into the save folder, which is the game folder when it exists.
    if (*c.folder == '\0') {
      EXPECT_NE(game.ErrorReport().find(message), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kve
