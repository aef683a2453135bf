// Files, folders and data files ($8024-$803F) in a temporary folder, run by the interpreter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_dialogs.h"
#include "foundation/threads/main_thread.h"
#include "interpreter/memory/script_memory.h"
#include "tests/interpreter/program_runner.h"
#include "tests/interpreter/system_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"
#include "tools/dsc_encoder.h"

namespace kve {
namespace {

using testing::EndsWith;
using testing::PutText;
using testing::RunProgram;
using testing::System;
using testing::TextAt;
using testing::WordAt;
using Words = std::vector<std::uint32_t>;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// a.txt, b.txt, sub\c.txt and the empty folder sub2.
class FileInstructionTest : public ::testing::Test {
 protected:
  FileInstructionTest() {
    testing::ClearSaveData();
    temp_.Write("a.txt", "A");
    temp_.Write("b.txt", "BB");
    temp_.Write("sub/c.txt", "C");
    fs::create_directory(temp_.path() / "sub2");
    // Scripts write data files only into the game's folders: the temp folder is the save folder.
    saved_folder_ = GetSaveFolder();
    // The save folder is a setting of the whole process. It is remembered first and put back by
    // the destructor, or later tests would point into a deleted temporary folder.
    SetSaveFolder(temp_.EnginePath().c_str());
  }
  ~FileInstructionTest() override { SetSaveFolder(saved_folder_.c_str()); }
  // The script pointer of root + relative, placed at the offset.
  std::uint32_t Path(std::uint32_t offset, const std::string& relative) {
    return PutText(offset, temp_.EnginePath() + relative);
  }
  // The same place as a host path, for checks made through the standard library; Path gives the
  // engine's form, which scripts use.
  fs::path Disk(const std::string& relative) { return temp_.path() / relative; }

  testing::TempFolder temp_;
  std::string saved_folder_;
};

TEST_F(FileInstructionTest, CountAndListFilesAndFolders) {
  const std::uint32_t texts = Path(0x2000, "*.txt");
  const std::uint32_t all = Path(0x2100, "*");
  struct Case {
    std::string name;
    std::function<void(tools::ScriptAssembler&)> build;
    std::uint32_t result;
    std::vector<std::string> names;  // at 0x1000
  };
  // Sizes count each name with its terminator: "a.txt" and "b.txt" take 6 + 6 = 12 bytes, and
  // "sub\c.txt" adds 10 to make 22. Names found in a sub-folder carry that folder in front.
  const Case cases[] = {
      {"count",
       [&](auto& a) {
         System(a, 0x24, {texts, 0});
       },
       2,
       {}},
      {"count with sub-folders",
       [&](auto& a) {
         System(a, 0x24, {texts, 1});
       },
       3,
       {}},
      {"bytes for a null buffer",
       [&](auto& a) {
         System(a, 0x25, {0, 0, texts, 0, 0});
       },
       12,
       {}},
      {"bytes with sub-folders",
       [&](auto& a) {
         System(a, 0x25, {0, 0, texts, 1, 0});
       },
       22,
       {}},
      {"names",
       [&](auto& a) {
         System(a, 0x25, {0x1000, 64, texts, 1, 0});
       },
       3,
       {"a.txt", "b.txt", "sub\\c.txt"}},
      {"at most limit names",
       [&](auto& a) {
         // The last argument limits the number of names. The other cases pass 0, which sets no
         // limit.
         System(a, 0x25, {0x1000, 64, texts, 0, 1});
       },
       1,
       {"a.txt"}},
      {"names that do not fit",
       [&](auto& a) {
         // One byte less than the 12 needed. The result is 0xFFFFFFFF and not a shortened list.
         System(a, 0x25, {0x1000, 11, texts, 0, 0});
       },
       0xFFFFFFFF,
       {}},
      {"folder bytes",
       [&](auto& a) {
         // "sub" and "sub2" take 4 + 5 = 9 bytes, so the buffer of 8 in the last case is again one
         // byte short.
         System(a, 0x26, {0, 0, all, 0});
       },
       9,
       {}},
      {"folders",
       [&](auto& a) {
         System(a, 0x26, {0x1000, 64, all, 0});
       },
       2,
       {"sub", "sub2"}},
      {"folders in a short buffer",
       [&](auto& a) {
         System(a, 0x26, {0x1000, 8, all, 0});
       },
       0xFFFFFFFF,
       {}},
  };
  for (const Case& c : cases) {
    // Clears the output of the case before but stops below 0x2000, where the search patterns lie.
    testing::ClearSaveData(0x1000 + 64);
    const auto outcome = RunProgram(c.build);
    EXPECT_EQ(outcome.stack, Words{c.result}) << c.name << outcome.fatal_message;
    std::uint32_t at = 0x1000;
    for (const std::string& expected : c.names) {
      EXPECT_EQ(TextAt(at), expected) << c.name;
      // The names stand back to back, so the next one starts right after the terminator.
      at += static_cast<std::uint32_t>(expected.size() + 1);
    }
  }
  // A buffer that the script does not own is the invalid-pointer error.
  const auto outcome = RunProgram([&](auto& a) { System(a, 0x25, {0x0FFEFFF0, 64, texts, 0, 0}); });
  EXPECT_TRUE(
      EndsWith(outcome.fatal_message, "無効なポインタ [ $0FFEFFF0 ] にアクセスしようとしました"))
      << outcome.fatal_message;
}

TEST_F(FileInstructionTest, MoveFoldersCopyAttributesWriteAndDelete) {
  const std::uint32_t a = Path(0x2000, "a.txt");
  const std::uint32_t moved = Path(0x2100, "moved.txt");
  const std::uint32_t folder = Path(0x2200, "new");
  const std::uint32_t sub = Path(0x2300, "sub");
  const std::uint32_t b = Path(0x2400, "b.txt");
  const std::uint32_t missing = Path(0x2500, "missing");
  // The steps depend on each other: moved.txt exists only after the first, the new folder is made,
  // tested and removed in turn, and the read-only mark must be set before the copy that has to
  // overcome it. The destination comes before the source in both the move and the copy.
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0x27, {moved, a});       // 1
    System(s, 0x27, {moved, a});       // 0: a.txt is gone
    System(s, 0x28, {folder});         // 1
    System(s, 0x28, {folder});         // 0: exists
    System(s, 0x2A, {folder});         // 1
    System(s, 0x29, {folder});         // 1
    System(s, 0x2A, {folder});         // 0
    System(s, 0x29, {sub});            // 0: not empty
    System(s, 0x2C, {b});              // normal
    System(s, 0x2C, {sub});            // folder
    System(s, 0x2C, {missing});        // none
    System(s, 0x2D, {moved, 0x21});    // 1: read-only (other bits ignored)
    System(s, 0x2C, {moved});          // read-only
    System(s, 0x2F, {moved, b});       // 1: replaces the read-only file
    System(s, 0x2D, {missing, 0x01});  // 0
  });
  // The attribute values are those of Windows: 0x80 normal, 0x10 folder, 0x01 read-only and
  // 0xFFFFFFFF for a name that does not exist. Of the requested 0x21 only the read-only bit is
  // kept.
  EXPECT_EQ(outcome.stack, (Words{1, 0, 1, 0, 1, 1, 0, 0, 0x80, 0x10, 0xFFFFFFFF, 1, 0x01, 1, 0}))
      << outcome.fatal_message;
  // The file first held "A", so "BB" proves that the copy replaced its content and did not merely
  // report success.
  EXPECT_EQ(Contents(Disk("moved.txt")), "BB");
  EXPECT_FALSE(fs::exists(Disk("a.txt")));

  // Writing: an absolute name, then deleting it by folder and name.
  PutText(0x3000, "hello, world");
  const std::uint32_t written = Path(0x2600, "out.bin");
  const std::uint32_t root = PutText(0x2700, temp_.EnginePath());
  const std::uint32_t root_without_separator =
      PutText(0x2800, temp_.EnginePath().substr(0, temp_.EnginePath().size() - 1));
  const std::uint32_t name = PutText(0x2900, "out.bin");
  const std::uint32_t other = PutText(0x2A00, "moved.txt");
  const auto files = RunProgram([&](auto& s) {
    System(s, 0x32, {written, 0x3000, 5});
    System(s, 0x33, {root, name});
    // Deleting the same file a second time gives 0, since it is already gone.
    System(s, 0x33, {root, name});
    // The folder comes without its final separator here, and the instruction still has to join it
    // to the name correctly.
    System(s, 0x33, {root_without_separator, other});
  });
  EXPECT_EQ(files.stack, (Words{1, 1, 0, 1})) << files.fatal_message;
  EXPECT_FALSE(fs::exists(Disk("out.bin")));
  EXPECT_FALSE(fs::exists(Disk("moved.txt")));
}

// The test above deletes its file within the same program that writes it, so the content is
// checked here. The count decides what is written: 5 of the 12 characters, with no terminator.
TEST_F(FileInstructionTest, WrittenFileHoldsTheBytes) {
  PutText(0x3000, "hello, world");
  const std::uint32_t written = Path(0x2600, "out.bin");
  EXPECT_EQ(RunProgram([&](auto& s) { System(s, 0x32, {written, 0x3000, 5}); }).stack, Words{1});
  EXPECT_EQ(Contents(Disk("out.bin")), "hello");
}

TEST_F(FileInstructionTest, SplitPath) {
  const std::uint32_t path = PutText(0x2000, "C:\\games\\demo\\save.dat");
  // Outputs lie 0x400 bytes apart, so the four parts cannot run into each other.
  const Words outputs = {0x1000, 0x1400, 0x1800, 0x1C00};
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0x2B, {path, outputs[0], outputs[1], outputs[2], outputs[3]});
  });
  EXPECT_EQ(outcome.stack, Words{1});
  // The drive keeps its colon, the folder both of its separators and the extension its dot, so the
  // four parts joined in order give the path again.
  EXPECT_EQ(TextAt(0x1000), "C:");
  EXPECT_EQ(TextAt(0x1400), "\\games\\demo\\");
  EXPECT_EQ(TextAt(0x1800), "save");
  EXPECT_EQ(TextAt(0x1C00), ".dat");

  // Without an extension output nothing is split.
  testing::ClearSaveData(0x2000);
  const auto none = RunProgram([&](auto& s) {
    System(s, 0x2B, {path, 0x1000, 0x1400, 0x1800, 0});
  });
  // One missing output makes the whole call fail, and the outputs that were given stay empty.
  EXPECT_EQ(none.stack, Words{0});
  EXPECT_EQ(TextAt(0x1000), "");
  EXPECT_EQ(TextAt(0x1800), "");
}

// A container made by our DSC writer is decoded into script memory, or, when it does not fit
// there, nothing is written and the script ends.
TEST_F(FileInstructionTest, DataFilesAreDecodedIntoScriptMemory) {
  std::vector<std::uint8_t> data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 / 5);
  const std::vector<std::uint8_t> packed = tools::DscEncode(data, 1234);
  temp_.Write("packed.dsc", std::vector<unsigned char>(packed.begin(), packed.end()));
  const std::uint32_t name = Path(0x2000, "packed.dsc");
  const std::uint32_t missing = Path(0x2100, "missing.dsc");
  const auto outcome = RunProgram([&](auto& s) {
    // The zero before the name stands for no archive, so the name is that of a file on disk.
    System(s, 0x30, {0x1000, 0, name});
    System(s, 0x30, {0x1000, 0, missing});
    System(s, 0x31, {0x1800, 0, name, 10, 20});
    // A range must lie inside the decoded data: 290 + 20 = 310 passes its end at 300, which gives
    // 2. The range above it, 10 + 20, fits and gives 0.
    System(s, 0x31, {0x1800, 0, name, 290, 20});
    System(s, 0x34, {0, name});
    System(s, 0x34, {0, missing});
    System(s, 0x35, {0, name});
  });
  // Loading and the size query both give 300, the decoded size, whatever the packed file takes on
  // disk.
  EXPECT_EQ(outcome.stack, (Words{300, 0, 0, 2, 1, 0, 300})) << outcome.fatal_message;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), testing::SaveData().begin() + 0x1000));
  EXPECT_TRUE(
      std::equal(data.begin() + 10, data.begin() + 30, testing::SaveData().begin() + 0x1800));

  // The harness is kept outside the run because the block's pointer is translated afterwards with
  // the same script thread.
  testing::ThreadHarness harness;
  // Room for 200 of the 300 decoded bytes. The load must end the script and leave the block at
  // zero, with no first part written.
  const std::uint32_t block = AllocGlobalMemory(200);
  const auto small = RunProgram([&](auto& s) { System(s, 0x30, {block, 0, name}); }, 0, &harness);
  char message[96];
  std::snprintf(message, sizeof message, "無効なポインタ [ $%.8X ] にアクセスしようとしました",
                block);
  EXPECT_TRUE(EndsWith(small.fatal_message, message)) << small.fatal_message;
  const std::span<std::uint8_t> memory = TranslatePointer(block, harness.thread());
  EXPECT_EQ(memory.size(), 200u);
  EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
  FreeGlobalMemory(block);
}

TEST_F(FileInstructionTest, JoinedArchivesServeTheirMembersEntries) {
  // Each archive holds one entry whose text names its archive. The size found later therefore
  // shows that the entry came from the right member.
  for (const auto& [name, entry] : {std::pair{"one.arc", "x.txt"}, std::pair{"two.arc", "y.txt"}}) {
    tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
    writer.Add(entry, std::string("from ") + name);
    ASSERT_TRUE(writer.WriteFile(temp_.EnginePath() + name));
  }
  // Joined archives are registered in this chain, so it must exist before the program runs. It is
  // destroyed afterwards so that "all.arc" does not stay taken for other tests.
  CreateGlobalArchiveChain();
  SetDataFolder(temp_.EnginePath().c_str());
  const std::uint32_t joined = PutText(0x2000, "all.arc");
  // The list is an array of script pointers to names, ended by a zero word.
  const std::uint32_t list =
      testing::PutWords(0x2100, {PutText(0x2200, "one.arc"), PutText(0x2300, "two.arc"), 0});
  const std::uint32_t y = PutText(0x2400, "y.txt");
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0x38, {joined, list});
    System(s, 0x38, {joined, list});  // the name is taken
    System(s, 0x34, {joined, y});
    System(s, 0x35, {joined, y});
    System(s, 0x38, {PutText(0x2500, "none.arc"), 0});
  });
  ResetEngineFolders();
  DestroyGlobalArchiveChain();
  // 12 is the length of "from two.arc", reached through the joined name. The final 0 is for a join
  // without a list.
  EXPECT_EQ(outcome.stack, (Words{1, 0, 1, 12, 0})) << outcome.fatal_message;
}

TEST_F(FileInstructionTest, FoldersOfTheEngine) {
  const std::string before = GetEngineFolders().save_folder;
  const std::uint32_t sub = Path(0x2000, "sub");
  const std::uint32_t missing = Path(0x2100, "missing");
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0x39, {sub});
    // A folder that does not exist is refused and the earlier choice stays, which the check for
    // "sub\" below relies on.
    System(s, 0x39, {missing});
    System(s, 0x3A, {0x1000, 3});  // documents
    System(s, 0x3A, {0x1400, 9});
    System(s, 0x3B, {0x1800, 0, 0, 0, 0, 0});  // no picker: cancelled
    System(s, 0x3B, {0x1800, 0, 0, 0, 0, 2});
  });
  // The cancelled dialog gives 0xFFFFFFFF. The last call differs only in its final argument, 2,
  // and gives 4.
  EXPECT_EQ(outcome.stack, (Words{1, 0, 1, 0, 0xFFFFFFFF, 4})) << outcome.fatal_message;
  // The script gave the folder without a final separator and the setting has one, so file names
  // can be appended directly.
  EXPECT_EQ(GetEngineFolders().save_folder, temp_.EnginePath() + "sub\\");
  EXPECT_FALSE(TextAt(0x1000).empty());
  SetSaveFolder(before.c_str());
}

TEST_F(FileInstructionTest, FileDialogWritesTheChosenPath) {
  SetMainThread();  // dialogs open on the main thread only
  ScriptedFileDialogs dialogs;
  // The answer is queued before the program runs, since the dialog takes it as soon as the
  // instruction opens it.
  dialogs.AddAnswer(temp_.EnginePath() + "b.txt");
  SetFileDialogs(&dialogs);
  PutText(0x2000, "Text");
  PutText(0x2100, "txt");
  PutText(0x2200, "Choose");
  const std::uint32_t folder = PutText(0x2300, temp_.EnginePath());
  const auto outcome = RunProgram([&](auto& s) {
    System(s, 0x3B, {0x1000, 0x2000, 0x2100, 0x2200, folder, 0});
  });
  // The engine holds a plain pointer to the local object, so it must be cleared before the test
  // ends, and before any ASSERT can leave early.
  SetFileDialogs(nullptr);
  // 0 means a file was chosen, in contrast to the 0xFFFFFFFF of a cancelled dialog.
  EXPECT_EQ(outcome.stack, Words{0}) << outcome.fatal_message;
  EXPECT_EQ(TextAt(0x1000), temp_.EnginePath() + "b.txt");
  const std::vector<FileDialogRequest> requests = dialogs.requests();
  // This has to stop the test on a wrong count, because the next line takes a reference to the
  // first request.
  ASSERT_EQ(requests.size(), 1u);
  const FileDialogRequest& request = requests[0];
  ASSERT_EQ(request.filters.size(), 1u);
  // The script passes a plain description and a bare extension. The instruction builds the pattern
  // "*.txt" from the extension and also adds it in brackets to the visible text.
  EXPECT_EQ(request.filters[0].first, "Text(*.txt)");
  EXPECT_EQ(request.filters[0].second, "*.txt");
  EXPECT_EQ(request.title, "Choose");
}

}  // namespace
}  // namespace kve
