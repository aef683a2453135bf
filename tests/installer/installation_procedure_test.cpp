// The procedure form of the installation on fake media: the script events and the pushed result
// of whole installations, the copies they leave, discs found or asked for, the user's quit, and
// the rollback of a failed installation.
#include "installer/installation_procedure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/archive_registry.h"
#include "foundation/archives/dc_archive.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/text/localised_text.h"
#include "foundation/text/text_conversion.h"
#include "installer/run_installer.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/files/path.h"
#include "platform/system/thread.h"
#include "tests/installer/installer_test_support.h"
#include "tests/support/open_files.h"
#include "tools/archive_writer.h"

namespace kve {
namespace {

namespace fs = std::filesystem;
using testing::InstallMedia;
using testing::PartBytes;
using testing::ReadBytes;

// Runs whole installations through DCProcInstallation on fake media and checks the script events,
// the value pushed on the owner thread and the files left in the target folder. RunProcedure is
// the usual path: it starts a request, steps until the state is no longer 0, gathers the events
// after each step and pops the result. InstallMedia supplies the discs with their parts, the
// target folder and the answers to message boxes, and records the boxes shown. In these tests a
// pushed 0 means a finished installation and 4 one that failed or was quit.
constexpr std::uint32_t kStarted = kScriptEventPartStarted;
constexpr std::uint32_t kCopied = kScriptEventPartCopied;
constexpr std::uint32_t kBlocks = kScriptEventBlocksDone;
constexpr std::uint32_t kEnded = kScriptEventInstallEnded;

// A script event as {code, a, b}.
using Event = std::array<std::uint32_t, 3>;

// What one run showed. The pushed value keeps 0xFFFFFFFF when the start was refused, since nothing
// is popped then, so it cannot be taken for a result of 0 or 4.
struct InstallRun {
  std::uint32_t start = 0;
  std::uint32_t pushed = 0xFFFFFFFF;
  std::vector<Event> events;
  std::size_t Count(std::uint32_t code) const {
    std::size_t n = 0;
    for (const Event& e : events) n += e[0] == code ? 1 : 0;
    return n;
  }
};

// Runs the procedure to its end as the scheduler would, one step a frame; before the first step
// the procedure may be given messages.
InstallRun RunProcedure(const InstallationRequest& request,
                        const std::function<void(DCProcInstallation&)>& before = {}) {
  // Receives the result that the procedure pushes. It is declared before the procedure and so is
  // destroyed after it, which keeps the procedure's owner pointer valid throughout.
  CThread owner(nullptr, 64, 0x100, 0x100, false, 0);
  InstallRun run;
  DCProcInstallation procedure(&owner);
  run.start = procedure.Start(request);
  if (run.start != kInstallStarted) return run;
  // Messages go in after a successful start and before the first step, so an abort is already
  // waiting when stepping begins.
  if (before) before(procedure);
  // An installation that never ends leaves the loop after 60 seconds instead of hanging the whole
  // test program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::int32_t state = procedure.Step();
    // The events are taken before the state is tested, so those of the last step, kEnded among
    // them, are still recorded.
    ScriptEvent event;
    while (TakeScriptEvent(event)) run.events.push_back({event.code, event.a, event.b});
    if (state != 0 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.pushed = owner.Pop();
  return run;
}

// Tells whether an installation left working files behind: a file named exactly inst.tmp, or a
// name with .inst-old anywhere in it, at any depth. A folder that does not exist holds none.
bool HasLitter(const fs::path& folder) {
  if (!fs::exists(folder)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "inst.tmp" || name.find(".inst-old") != std::string::npos) return true;
  }
  return false;
}

TEST(InstallationProcedureTest, PartsArriveWithTheirEventsInOrder) {
  // Blocks are 65536 bytes: 65536 bytes make one block, 65537 make two, 10 make one and an empty
  // part none, so the empty part is started and copied without a kBlocks event. kStarted and
  // kCopied carry the part's index and the number of parts, while kBlocks carries the blocks done
  // and the blocks of that part.
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
    std::vector<Event> events;
  } cases[] = {
      {"no part", {}, {{kEnded, 1, 0}}},
      {"one block exactly",
       {65536},
       {{kStarted, 0, 1}, {kBlocks, 1, 1}, {kCopied, 0, 1}, {kEnded, 1, 0}}},
      {"three parts, one empty",
       {10, 0, 65537},
       {{kStarted, 0, 3},
        {kBlocks, 1, 1},
        {kCopied, 0, 3},
        {kStarted, 1, 3},
        {kCopied, 1, 3},
        {kStarted, 2, 3},
        {kBlocks, 1, 2},
        {kBlocks, 2, 2},
        {kCopied, 2, 3},
        {kEnded, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMedia media;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      // The second part goes into a sub-folder, so copying below the target is covered as well.
      parts.push_back(i == 1 ? "sub\\data" + std::to_string(i) + ".arc"
                             : "data" + std::to_string(i) + ".arc");
      media.AddPart(parts.back(), PartBytes(c.sizes[i], static_cast<int>(i)));
    }
    InstallationRequest request = media.Request(parts);
    // A name of two levels asks for the parent folder too. Folders are made even in the case
    // without parts.
    request.folder_names = std::vector<std::string>{"sub", "save\\slots"};
    const InstallRun run = RunProcedure(request);
    EXPECT_EQ(run.pushed, 0u);
    EXPECT_EQ(run.events, c.events);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string relative = parts[i];
      // Part names use backslashes, which are ordinary characters in a Linux file name, so they
      // are turned round before the copy is looked up.
      std::replace(relative.begin(), relative.end(), '\\', '/');
      EXPECT_EQ(ReadBytes(media.Target() / relative), PartBytes(c.sizes[i], static_cast<int>(i)));
    }
    EXPECT_TRUE(fs::is_directory(media.Target() / "save" / "slots"));
    EXPECT_FALSE(HasLitter(media.Target()));
    EXPECT_TRUE(media.Boxes().empty());
  }
}

TEST(InstallationProcedureTest, UpToDatePartIsLeftAlone) {
  InstallMedia media;
  media.AddPart("data.arc", PartBytes(100000, 1));
  fs::create_directories(media.Target());
  std::ofstream(media.Target() / "data.arc", std::ios::binary) << "installed earlier";
  // The installed file is one hour newer than the one on the disc. Its size and contents differ,
  // so being kept shows that the time decides. The part still reports kCopied, but no blocks.
  const auto later = fs::last_write_time(media.DataFolder() / "data.arc") + std::chrono::hours(1);
  fs::last_write_time(media.Target() / "data.arc", later);
  const InstallRun run = RunProcedure(media.Request({"data.arc"}));
  EXPECT_EQ(run.pushed, 0u);
  EXPECT_EQ(run.Count(kBlocks), 0u);
  EXPECT_EQ(run.Count(kCopied), 1u);
  EXPECT_EQ(ReadBytes(media.Target() / "data.arc"), "installed earlier");
}

TEST(InstallationProcedureTest, HashListDecidesWhetherACopyIsKept) {
  ParseLocalisedTexts("INSTALLATIONFILEISCORRUPTED=The file %s is damaged.\n");
  // 70000 bytes make two blocks, so one attempt gives 2 block events and four attempts give 8. The
  // pushed 4 is the result of a failed installation and not the number of attempts.
  struct Case {
    const char* what;
    bool listed;
    bool wrong;
    std::uint32_t pushed;
    std::size_t block_events;
  } cases[] = {
      {"matching", true, false, 0, 2},
      {"wrong: four attempts", true, true, 4, 8},
      {"absent from the list", false, false, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMedia media;
    const std::string bytes = PartBytes(70000, 3);
    media.AddPart("Data.arc", bytes);
    // The list always has another file in it, so the last case is a list that lacks this part, and
    // such a part is installed unchecked.
    std::vector<std::pair<std::string, std::string>> listed{{"other.arc", "x"}};
    // The entry is spelled data.ARC and the part Data.arc: the lookup has to ignore case, or the
    // wrong hash would go unnoticed.
    if (c.listed) listed.emplace_back("data.ARC", bytes);
    media.WriteHashList(listed, c.wrong ? "data.ARC" : "");
    fs::create_directories(media.Target());
    std::ofstream(media.Target() / "Data.arc", std::ios::binary) << "old version";
    // Two days older than the disc's file, so the part counts as out of date and is really copied.
    fs::last_write_time(media.Target() / "Data.arc",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(media.DataFolder() / "Data.arc", fs::file_time_type::clock::now());
    const InstallRun run = RunProcedure(media.Request({"Data.arc"}));
    EXPECT_EQ(run.pushed, c.pushed);
    EXPECT_EQ(run.Count(kBlocks), c.block_events);
    if (c.wrong) {
      // A copy that fails its check must not cost the user the file that was there before.
      EXPECT_EQ(ReadBytes(media.Target() / "Data.arc"), "old version");
      ASSERT_EQ(media.Boxes().size(), 1u);
      EXPECT_EQ(media.Boxes()[0], "The file Data.arc is damaged.");
      EXPECT_EQ(run.events.back(), (Event{kEnded, 0, 0}));
    } else {
      EXPECT_EQ(ReadBytes(media.Target() / "Data.arc"), bytes);
      // A good copy takes over the write time of its source instead of the time of copying.
      EXPECT_EQ(fs::last_write_time(media.Target() / "Data.arc"),
                fs::last_write_time(media.DataFolder() / "Data.arc"));
    }
    EXPECT_FALSE(HasLitter(media.Target()));
  }
  FreeLocalisedTexts();
}

TEST(InstallationProcedureTest, FailedReinstallPutsTheOldInstallationBack) {
  InstallMedia media;
  const std::string a = PartBytes(200000, 1);
  media.AddPart("a.arc", a);
  media.AddPart("b.arc", PartBytes(10, 2));
  media.AddPart("c.arc", PartBytes(10, 3));
  // The last part gets the wrong hash, so the failure comes after a.arc has been replaced and
  // b.arc has been left alone. The rollback then has one file to restore, one not to touch and one
  // to remove.
  media.WriteHashList({{"a.arc", a}, {"c.arc", PartBytes(10, 3)}}, "c.arc");
  // The older installation: a.arc older than the disc's, b.arc up to date, a folder of its own.
  fs::create_directories(media.Target() / "saves");
  std::ofstream(media.Target() / "a.arc", std::ios::binary) << "old a";
  std::ofstream(media.Target() / "b.arc", std::ios::binary) << "current b";
  // Read and write for the owner alone, a mode that the restored file has to show again along with
  // its old contents and time.
  fs::permissions(media.Target() / "a.arc", fs::perms::owner_read | fs::perms::owner_write);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(100);
  fs::last_write_time(media.Target() / "a.arc", old_time);
  fs::last_write_time(media.Target() / "b.arc",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  InstallationRequest request = media.Request({"a.arc", "b.arc", "c.arc"});
  // The folder saves was there before and must survive the rollback, while new\deeper comes from
  // this run and must go with both its levels.
  request.folder_names = std::vector<std::string>{"saves", "new\\deeper"};
  const InstallRun run = RunProcedure(request);
  EXPECT_EQ(run.pushed, 4u);
  EXPECT_EQ(ReadBytes(media.Target() / "a.arc"), "old a");
  EXPECT_EQ(fs::last_write_time(media.Target() / "a.arc"), old_time);
  EXPECT_EQ(fs::status(media.Target() / "a.arc").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadBytes(media.Target() / "b.arc"), "current b");
  EXPECT_FALSE(fs::exists(media.Target() / "c.arc"));
  EXPECT_TRUE(fs::is_directory(media.Target() / "saves"));
  EXPECT_FALSE(fs::exists(media.Target() / "new"));
  EXPECT_FALSE(HasLitter(media.Target()));
}

TEST(InstallationProcedureTest, FailedFreshInstallLeavesNothing) {
  InstallMedia media;
  media.AddPart("a.arc", PartBytes(1000, 1));
  InstallationRequest request = media.Request({"a.arc", "missing.arc"});
  request.disc_part_counts = {1};  // the second part lies on no disc: searched, then failed
  request.folder_names = std::vector<std::string>{"x\\y"};
  const InstallRun run = RunProcedure(request);
  EXPECT_EQ(run.pushed, 4u);
  // The target folder itself was made by this run, so it goes too, together with the copied a.arc
  // and the folders x\y.
  EXPECT_FALSE(fs::exists(media.Target()));
  EXPECT_TRUE(media.Boxes().empty());  // no disc, so no prompt
}

// Without a thread to copy on, the installation fails at its first part and leaves nothing.
TEST(InstallationProcedureTest, NoCopyThreadFailsTheInstallation) {
  InstallMedia media;
  media.AddPart("a.arc", PartBytes(1000, 1));
  // The limit applies to the whole process, so it is lifted straight after the run and before any
  // check.
  platform::SetThreadStartLimitForTesting(0);
  const InstallRun run = RunProcedure(media.Request({"a.arc"}));
  platform::SetThreadStartLimitForTesting(std::nullopt);
  EXPECT_EQ(run.pushed, 4u);
  // The failure comes before the part counts as started, so kEnded is the sole event.
  EXPECT_EQ(run.events, (std::vector<Event>{{kEnded, 0, 0}}));
  EXPECT_FALSE(fs::exists(media.Target()));
}

TEST(InstallationProcedureTest, DiscsAreFoundOrAskedFor) {
  // Answers are the usual dialog numbers: 1 is OK, 2 Cancel, 6 Yes and 7 No. In the third case the
  // disc goes in while the first prompt shows, the prompt is cancelled with 2 and quitting refused
  // with 7. The next search then finds the disc, so two boxes appear and not three.
  struct Case {
    const char* what;
    bool second_mounted;
    std::vector<int> answers;  // to the prompt and the quit question
    bool mount_on_prompt;
    std::uint32_t pushed;
    std::size_t boxes;
  } cases[] = {
      {"second drive holds disc 2", true, {}, false, 0, 0},
      {"prompt answered OK once it is in", false, {1}, true, 0, 1},
      {"prompt cancelled, quitting refused, then in", false, {2, 7}, true, 0, 2},
      {"prompt cancelled and quit", false, {2, 6}, false, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMedia media;
    media.AddPart("one.arc", PartBytes(500, 1), 1);
    media.AddPart("two.arc", PartBytes(600, 2), 2);
    media.SetMounted(2, c.second_mounted);
    media.Answer(c.answers);
    if (c.mount_on_prompt) {
      media.OnBox([&media](const std::string& text) {
        if (text == "Insert disc 2") media.SetMounted(2, true);
      });
    }
    // The counts {1, 1} put one part on each disc, so disc 2 is first needed once one.arc has been
    // copied.
    const InstallRun run = RunProcedure(media.Request({"one.arc", "two.arc"}, {1, 1}));
    EXPECT_EQ(run.pushed, c.pushed);
    EXPECT_EQ(media.Boxes().size(), c.boxes);
    if (!media.Boxes().empty()) {
      EXPECT_EQ(media.Boxes()[0], "Insert disc 2");
    }
    // Quitting at the prompt must also remove one.arc, although its copy had already succeeded.
    EXPECT_EQ(fs::exists(media.Target() / "one.arc"), c.pushed == 0);
    if (c.pushed == 0) {
      EXPECT_EQ(ReadBytes(media.Target() / "two.arc"), PartBytes(600, 2));
    } else {
      EXPECT_EQ(run.events.back(), (Event{kEnded, 0, 0}));
    }
  }
}

TEST(InstallationProcedureTest, NothingStaysOpenOnTheDiscsWhileThePromptShows) {
  EngineObjects& objects = EngineObjects::Instance();
  RegisterFoundationEngineObjects(objects);
  // The engine objects are shared by the process and may already stand. This test destroys them at
  // the end only if it built them itself.
  const bool built_here = !objects.IsBuilt() && objects.Build();
  ASSERT_NE(GetArchiveRegistry(), nullptr);
  CreateGlobalArchiveChain();
  InstallMedia media;
  media.AddPart("one.arc", PartBytes(500, 1), 1);
  media.AddPart("two.arc", PartBytes(600, 2), 2);
  media.SetMounted(2, false);
  // The game runs from disc 1 and reads its archives there, through the chain and the registry.
  tools::ArchiveWriter writer(tools::ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("scene.txt", "on disc 1", 0));
  const std::string archive =
      platform::PosixToEnginePath((media.DataFolder(1) / "game.arc").string());
  ASSERT_TRUE(writer.WriteFile(archive));
  const std::u16string wide = *ToWideString(archive.c_str());
  // The registry takes ownership, so the reader found next is a borrowed pointer. Its index is
  // loaded before read_both reads through it.
  GetArchiveRegistry()->Register(wide, std::make_unique<DCArchive>());
  DCArchive* reader = FindRegisteredArchive(wide.c_str());
  ASSERT_EQ(reader->LoadIndex(wide.c_str()), kResultOk);
  // Reads the same entry by both routes and puts each return value and buffer into one string. The
  // chain returns the byte count, 9 for the text "on disc 1", and the registered archive a result
  // code, 0 for success. Buffers start as nine zero bytes, so a failed read shows up as an
  // untouched buffer.
  auto read_both = [&] {
    std::string through_chain(9, '\0');
    std::string through_registry(9, '\0');
    const std::uint32_t chain_read = GetGlobalArchiveChain()->ChainRead(
        through_chain.data(), archive.c_str(), "scene.txt", 0, 0);
    const ResultCode registry_read = reader->Read(through_registry.data(), u"scene.txt", 0, 0);
    return std::to_string(chain_read) + " " + through_chain + ", " + std::to_string(registry_read) +
           " " + through_registry;
  };
  EXPECT_EQ(read_both(), "9 on disc 1, 0 on disc 1");
  // Two files are open, one for each route to the archive. Without this check, an empty list at
  // the prompt would prove nothing.
  EXPECT_EQ(testing::OpenFilesBelow(media.Disc(1)).size(), 2u);

  // If the prompt never shows, this entry stays and the comparison with an empty list fails.
  std::vector<std::string> open_at_prompt{"no prompt"};
  std::string read_at_prompt;
  media.Answer({1});
  media.OnBox([&](const std::string& text) {
    if (text != "Insert disc 2") return;
    // The open files are listed before the reads are tried, so the list shows what the procedure
    // left open and not what a read may have done.
    open_at_prompt = testing::OpenFilesBelow(media.Disc(1));
    read_at_prompt = read_both();
    media.SetMounted(2, true);
  });
  const InstallRun run = RunProcedure(media.Request({"one.arc", "two.arc"}, {1, 1}));
  EXPECT_EQ(run.pushed, 0u);
  EXPECT_EQ(open_at_prompt, std::vector<std::string>{});
  // Reads fail meanwhile, as for an archive that does not open, and open nothing there.
  EXPECT_EQ(read_at_prompt, std::to_string(kArchiveNotInChain) + " " + std::string(9, '\0') + ", " +
                                std::to_string(kDCArchiveNotFound) + " " + std::string(9, '\0'));
  // Once the prompt has gone, the archives open again at their next use.
  EXPECT_EQ(read_both(), "9 on disc 1, 0 on disc 1");
  EXPECT_EQ(testing::OpenFilesBelow(media.Disc(1)).size(), 2u);
  DestroyGlobalArchiveChain();
  if (built_here) objects.Destroy();
}

TEST(InstallationProcedureTest, AbortAsksWhetherToQuit) {
  for (const int answer : {6, 7}) {
    SCOPED_TRACE(answer);
    InstallMedia media;
    // 1 << 20 bytes are 16 blocks of 65536. When quitting is refused, exactly 16 block events show
    // that the copy went on without starting over.
    media.AddPart("big.arc", PartBytes(1 << 20, 4));
    media.Answer({answer});
    const InstallRun run = RunProcedure(
        media.Request({"big.arc"}),
        [](DCProcInstallation& procedure) { procedure.PostMessage(kProcedureAbort, 0, 0); });
    ASSERT_EQ(media.Boxes().size(), 1u);
    EXPECT_EQ(media.Boxes()[0], "AREYOUSUREYOUWANTTOQUIT");
    if (answer == 6) {
      EXPECT_EQ(run.pushed, 4u);
      EXPECT_EQ(run.events.back(), (Event{kEnded, 0, 0}));
      EXPECT_FALSE(fs::exists(media.Target()));
    } else {
      EXPECT_EQ(run.pushed, 0u);
      EXPECT_EQ(run.Count(kBlocks), 16u);
      EXPECT_EQ(ReadBytes(media.Target() / "big.arc"), PartBytes(1 << 20, 4));
    }
  }
}

TEST(InstallationProcedureTest, OnlyOneInstallationAtATime) {
  InstallMedia media;
  media.AddPart("a.arc", PartBytes(10, 1));
  CThread owner(nullptr, 64, 0x100, 0x100, false, 0);
  // Held by pointer so that the test can destroy it at a chosen moment. The procedure is active
  // from its construction, before any start.
  auto first = std::make_unique<DCProcInstallation>(&owner);
  EXPECT_TRUE(first->IsActive());
  ASSERT_EQ(first->Start(media.Request({"a.arc"})), kInstallStarted);
  {
    // The second procedure can be constructed but stays inactive: its start is refused and its
    // step returns -1. Its destruction at the end of this scope must not end the first one's
    // claim, which the IsInstallationActive check below confirms.
    DCProcInstallation second(&owner);
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(second.Start(media.Request({"a.arc"})), kInstallOtherActive);
    EXPECT_EQ(second.Step(), -1);
  }
  // The dialog form respects the same claim and returns 0 without disturbing the procedure that is
  // running.
  EXPECT_EQ(RunInstaller(media.Request({"a.arc"})), 0);
  EXPECT_TRUE(IsInstallationActive());
  while (first->Step() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(owner.Pop(), 0u);
  // Destroying the first procedure gives up the claim. An event posted after that finds no
  // installation and returns 0.
  first.reset();
  EXPECT_FALSE(IsInstallationActive());
  EXPECT_EQ(PostInstallationEvent(3, 1), 0u);
}

TEST(InstallationProcedureTest, FoldersThatCannotBeMadeRefuseTheStart) {
  InstallMedia media;
  fs::create_directories(media.target_root().path());
  std::ofstream(media.target_root().path() / "file") << "a file";
  // A plain file where a folder is needed makes creation fail. The start value tells whether the
  // target itself or one of its folders was the cause.
  struct Case {
    const char* what;
    std::string target;
    std::vector<std::string> folders;
    std::uint32_t start;
  } cases[] = {
      {"target below a file",
       (media.target_root().path() / "file" / "Game").string(),
       {},
       kInstallTargetFailed},
      {"folder leaving the target",
       media.Target().string(),
       {"ok", "..\\out"},
       kInstallFoldersFailed},
      {"absolute folder", media.Target().string(), {"\\etc\\x"}, kInstallFoldersFailed},
      {"folder below a file", media.Target().string(), {"f\\g"}, kInstallFoldersFailed},
  };
  fs::create_directories(media.Target());
  std::ofstream(media.Target() / "f") << "a file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // There are no parts to copy, so a refusal can only come from the folders.
    InstallationRequest request = media.Request({});
    request.target_folder = platform::PosixToEnginePath(c.target);
    request.folder_names = c.folders;
    EXPECT_EQ(RunProcedure(request).start, c.start);
    // The valid name ok comes before ..\out in the list, yet a refused start must not leave it
    // behind.
    EXPECT_FALSE(fs::exists(media.Target() / "ok"));
    EXPECT_FALSE(fs::exists(media.target_root().path() / "out"));
  }
}

}  // namespace
}  // namespace kve
