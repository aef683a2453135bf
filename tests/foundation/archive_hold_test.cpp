// Holding a folder: the global archive chain (plain and virtual archives) and the engine's
// archive registry close what they have open below it, refuse to open anything there while the
// hold lasts, and open the archives afresh once it has gone.
#include "foundation/archives/archive_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/archive_complex.h"
#include "foundation/archives/archive_registry.h"
#include "foundation/archives/dc_archive.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/text/text_conversion.h"
#include "tests/foundation/archive_test_support.h"
#include "tests/support/open_files.h"

namespace kve {
namespace {

using testing::OpenFilesBelow;
using testing::SetWriteTime;
using testing::TempFolder;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

// Error codes travel as text in angle brackets, so one string comparison covers both outcomes: a
// code of 5 becomes "<5>", which none of the contents written by these tests looks like.
std::string Code(std::uint32_t code) { return "<" + std::to_string(code) + ">"; }

// Asks for the entry's size first. A value with the top bit set is an error code and comes back as
// text; otherwise the buffer gets exactly that size and the entry is read from offset 0, where a
// count of 0 stands for the whole entry. A read that returns something other than the size is
// reported as a code too.
std::string ReadThroughChain(const std::string& archive, const char* name) {
  CArchive* chain = GetGlobalArchiveChain();
  const std::uint32_t size = chain->ChainGetEntrySize(archive.c_str(), name);
  if (size >= 0x80000000u) return Code(size);
  std::string data(size, '\0');
  const std::uint32_t read = chain->ChainRead(data.data(), archive.c_str(), name, 0, 0);
  return read == size ? data : Code(read);
}

// Unlike the chain, the registry's reader returns its result code apart from the size, so success
// is a comparison with kResultOk and not a test of the top bit. The archive must be registered
// beforehand, because the reader found is used at once.
std::string ReadThroughRegistry(const std::u16string& archive, const char16_t* name) {
  DCArchive* reader = FindRegisteredArchive(archive.c_str());
  std::uint32_t size = 0;
  ResultCode code = reader->GetSize(&size, name);
  if (code != kResultOk) return Code(code);
  std::string data(size, '\0');
  code = reader->Read(data.data(), name, 0, 0);
  return code == kResultOk ? data : Code(code);
}

class ArchiveHoldTest : public ::testing::Test {
 protected:
  ArchiveHoldTest() {
    EngineObjects& objects = EngineObjects::Instance();
    RegisterFoundationEngineObjects(objects);
    // The engine objects are shared by the whole process, so an earlier test may have built them.
    // They are built only when needed, and the destructor takes down only what this fixture built.
    if (!objects.IsBuilt()) built_here_ = objects.Build();
    CreateGlobalArchiveChain();
  }
  ~ArchiveHoldTest() override {
    // Teardown runs in the reverse order of construction: the chain goes before the engine
    // objects. The temporary folder, being a member, outlives both.
    DestroyGlobalArchiveChain();
    if (built_here_) EngineObjects::Instance().Destroy();
  }

  bool built_here_ = false;
  TempFolder temp_;
};

TEST_F(ArchiveHoldTest, HeldFolderIsLeftAloneUntilTheHoldGoes) {
  const std::string plain =
      WriteTestArchive(temp_, "disc/plain.arc", ArchiveFormat::kArc20, {{"a", "plain"}});
  WriteTestArchive(temp_, "disc/member.arc", ArchiveFormat::kArc20, {{"b", "member"}});
  const std::string sound =
      WriteTestArchive(temp_, "disc/sound.arc", ArchiveFormat::kArc20, {{"c", "sound"}});
  const std::string fixed =
      WriteTestArchive(temp_, "fixed/fixed.arc", ArchiveFormat::kArc20, {{"d", "fixed"}});
  // This archive is not read before the hold, so it tests a first opening during the hold, where
  // the others test closing and reopening.
  const std::string late =
      WriteTestArchive(temp_, "disc/late.arc", ArchiveFormat::kArc20, {{"e", "late"}});
  const char* members[] = {"member.arc", nullptr};
  ASSERT_EQ(AddComplexArchive("all.arc", members), 1u);
  // No file of this name is written: all.arc is a virtual name, addressed as if it lay in the
  // folder of its members.
  const std::string all = temp_.EnginePath() + "disc\\all.arc";
  const std::u16string sound_wide = *ToWideString(sound.c_str());
  ASSERT_NE(GetArchiveRegistry(), nullptr);
  GetArchiveRegistry()->Register(sound_wide, std::make_unique<DCArchive>());
  ASSERT_EQ(FindRegisteredArchive(sound_wide.c_str())->LoadIndex(sound_wide.c_str()), kResultOk);

  EXPECT_EQ(ReadThroughChain(plain, "a"), "plain");
  EXPECT_EQ(ReadThroughChain(all, "b"), "member");
  EXPECT_EQ(ReadThroughRegistry(sound_wide, u"c"), "sound");
  EXPECT_EQ(ReadThroughChain(fixed, "d"), "fixed");
  const std::filesystem::path disc = temp_.path() / "disc";
  // The three are plain.arc, member.arc and sound.arc. The virtual archive has no file, late.arc
  // is still unread, and fixed.arc lies in another folder.
  EXPECT_EQ(OpenFilesBelow(disc).size(), 3u);
  {
    ArchiveFolderHold hold({disc.string() + "/"});
    // Constructing the hold must already have closed the files; no read comes between that could
    // have prompted it.
    EXPECT_EQ(OpenFilesBelow(disc), std::vector<std::string>{});
    // Reads fail as for a file that does not open, and nothing opens on the disc meanwhile.
    EXPECT_EQ(ReadThroughChain(plain, "a"), Code(kArchiveNotInChain));
    // The hold applies to member.arc below the virtual archive, and with its only member out of
    // reach the lookup ends in the chain's own code.
    EXPECT_EQ(ReadThroughChain(all, "b"), Code(kArchiveNotInChain));
    EXPECT_EQ(ReadThroughChain(late, "e"), Code(kArchiveNotInChain));
    EXPECT_EQ(ReadThroughRegistry(sound_wide, u"c"), Code(kDCArchiveNotFound));
    // Checked again after the refused reads, since an attempt that opened a file and then failed
    // would leave a handle here.
    EXPECT_EQ(OpenFilesBelow(disc), std::vector<std::string>{});
    // Another folder is not held.
    EXPECT_EQ(OpenFilesBelow(temp_.path() / "fixed").size(), 1u);
    EXPECT_EQ(ReadThroughChain(fixed, "d"), "fixed");
    // What changed on the disc meanwhile is what is read afterwards.
    WriteTestArchive(temp_, "disc/plain.arc", ArchiveFormat::kArc20, {{"a", "changed"}});
    // The fixed time differs from that of the first version, which could otherwise share its write
    // time with a rewrite made moments later.
    SetWriteTime(plain, 1'000'000);
  }
  EXPECT_EQ(ReadThroughChain(plain, "a"), "changed");
  EXPECT_EQ(ReadThroughChain(all, "b"), "member");
  EXPECT_EQ(ReadThroughChain(late, "e"), "late");
  // The test does not call LoadIndex again: the reader that stayed registered has to reopen its
  // archive and serve it by itself.
  EXPECT_EQ(ReadThroughRegistry(sound_wide, u"c"), "sound");
  // Now four, because late.arc has been opened for the first time along with the three from
  // before.
  EXPECT_EQ(OpenFilesBelow(disc).size(), 4u);
}

TEST_F(ArchiveHoldTest, HoldsNestAndOnlyAbsoluteFoldersCount) {
  const std::string plain =
      WriteTestArchive(temp_, "disc/plain.arc", ArchiveFormat::kArc20, {{"a", "plain"}});
  const std::filesystem::path disc = temp_.path() / "disc";
  EXPECT_EQ(ReadThroughChain(plain, "a"), "plain");
  {
    // Neither the relative name nor the empty one may match anything, so the archive opened above
    // stays open.
    ArchiveFolderHold relative({"disc", ""});
    EXPECT_EQ(OpenFilesBelow(disc).size(), 1u);
    // A folder whose name begins like the held one's is not below it.
    ArchiveFolderHold sibling({disc.string() + "-other"});
    EXPECT_EQ(ReadThroughChain(plain, "a"), "plain");
    ArchiveFolderHold outer({temp_.path().string()});
    {
      ArchiveFolderHold inner({disc.string()});
      EXPECT_EQ(ReadThroughChain(plain, "a"), Code(kArchiveNotInChain));
    }
    // The end of the inner hold must not free the folder while the outer one, on the parent, still
    // covers it.
    EXPECT_EQ(ReadThroughChain(plain, "a"), Code(kArchiveNotInChain));
    EXPECT_EQ(OpenFilesBelow(disc), std::vector<std::string>{});
  }
  EXPECT_FALSE(IsArchivePathHeld(plain));
  EXPECT_EQ(ReadThroughChain(plain, "a"), "plain");
}

}  // namespace
}  // namespace kve
