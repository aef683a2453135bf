#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/archives/archive_complex.h"
#include "foundation/archives/lookup_key.h"
#include "tests/foundation/archive_test_support.h"

namespace kve {
namespace {

using testing::EngineFile;
using testing::TempFolder;
using testing::WriteTestArchive;
using tools::ArchiveFormat;

std::string Code(std::uint32_t code) { return "<" + std::to_string(code) + ">"; }

std::string ReadWhole(CArchive& chain, const std::string& archive, const char* name) {
  std::uint32_t size = chain.ChainGetEntrySize(archive.c_str(), name);
  if (size >= 0x80000000u) return Code(size);
  std::string data(size, '\0');
  std::uint32_t read = chain.ChainRead(data.data(), archive.c_str(), name, 0, 0);
  return read == size ? data : Code(read);
}

// A virtual archive x.arc over the members a.arc, missing.arc and B.arc of one folder, linked
// into a chain that already serves a plain archive.
class ArchiveComplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = WriteTestArchive(temp_, "G/a.arc", ArchiveFormat::kArc20,
                          {{"both.txt", "from-a"}, {"only-a.txt", "A"}, {"short.txt", "12"}});
    b_ = WriteTestArchive(temp_, "G/B.arc", ArchiveFormat::kPackFile,
                          {{"both.txt", "from-b"}, {"only-b.txt", "B"}, {"short.txt", "1234"}});
    WriteTestArchive(temp_, "G/f.arc", ArchiveFormat::kArc20, {{"field.txt", "F", 99}});
    plain_ = WriteTestArchive(temp_, "plain.arc", ArchiveFormat::kArc20, {{"p", "plain"}});
    virtual_ = EngineFile(temp_, "G/X.ARC");
    ASSERT_EQ(ReadWhole(chain_, plain_, "p"), "plain");

    auto complex = std::make_unique<DCArchiveComplex>();
    complex_ = complex.get();
    EXPECT_EQ(complex->SetName("x.arc"), 1u);
    const char* members[] = {"a.arc", "missing.arc", "b.arc", "f.arc", nullptr};
    EXPECT_EQ(complex->SetMembers(members), 1u);
    EXPECT_TRUE(complex->IsLoaded());
    ASSERT_TRUE(chain_.AppendNode(std::move(complex)));
  }

  TempFolder temp_;
  CArchive chain_;
  DCArchiveComplex* complex_ = nullptr;
  std::string a_, b_, plain_, virtual_;
};

TEST_F(ArchiveComplexTest, LookupsTryTheMembersInListOrder) {
  EXPECT_EQ(ReadWhole(chain_, virtual_, "both.txt"), "from-a");
  EXPECT_EQ(ReadWhole(chain_, virtual_, "ONLY-B.TXT"), "B");
  EXPECT_EQ(ReadWhole(chain_, virtual_, "nowhere"), Code(kArchiveNoEntry));  // the last member's
  EXPECT_EQ(chain_.ChainExists(virtual_.c_str(), "only-a.txt"), 1u);
  EXPECT_EQ(chain_.ChainExists(virtual_.c_str(), "nowhere"), 0u);
  std::string holder;
  EXPECT_EQ(chain_.LocateEntryInChain(&holder, virtual_.c_str(), "only-b.txt"), 1u);
  EXPECT_EQ(holder, EngineFile(temp_, "G\\b.arc"));  // the request's folder, the member's name
  EXPECT_EQ(ReadWhole(chain_, holder, "only-b.txt"), "B");  // and the file opens by that path
  ArchiveEntryRecord record;
  EXPECT_EQ(chain_.ChainFindEntry(&record, virtual_.c_str(), "only-b.txt"), 1u);
  EXPECT_STREQ(record.name, "only-b.txt");
  std::uint64_t field = 0;
  EXPECT_EQ(chain_.ChainGetEntryField104(&field, virtual_.c_str(), "field.txt"), 1u);
  EXPECT_EQ(field, 99u);
  EXPECT_EQ(chain_.ChainGetEntryField104(&field, virtual_.c_str(), "nowhere"), 0u);
  std::uint32_t data_base = 0;
  EXPECT_EQ(chain_.ChainGetDataBase(&data_base, virtual_.c_str()), 1u);
  EXPECT_EQ(data_base, 16u + 128u * 3u);  // the first member's
  std::vector<ArchiveEntryRecord> records(1);
  EXPECT_EQ(chain_.ChainCopyIndex(&records, virtual_.c_str()), kResultOk);
  EXPECT_TRUE(records.empty());  // a virtual archive has no index of its own
  // The plain archive in front and new archives behind are still served.
  EXPECT_EQ(ReadWhole(chain_, plain_, "p"), "plain");
  EXPECT_EQ(ReadWhole(chain_, a_, "only-a.txt"), "A");
}

TEST_F(ArchiveComplexTest, ReadStopsAtTheFirstMemberThatHasTheEntry) {
  char buffer[8] = {};
  // a.arc holds "short.txt" with 2 bytes: its range error answers, b.arc is not asked.
  EXPECT_EQ(chain_.ChainRead(buffer, virtual_.c_str(), "short.txt", 0, 4), kArchiveSizePastEntry);
  EXPECT_EQ(chain_.ChainRead(buffer, virtual_.c_str(), "short.txt", 1, 2), kArchiveRangePastEntry);
  EXPECT_EQ(chain_.ChainRead(buffer, virtual_.c_str(), "short.txt", 2, 0), 0u);
  EXPECT_EQ(chain_.ChainRead(buffer, virtual_.c_str(), "only-b.txt", 0, 0), 1u);
}

TEST_F(ArchiveComplexTest, OnlyRequestsEndingInTheVirtualNameMatch) {
  EXPECT_EQ(chain_.ChainExists("x.arc", "both.txt"), 0u);  // no folder
  EXPECT_EQ(chain_.ChainExists(EngineFile(temp_, "G/xx.arc").c_str(), "both.txt"), 0u);
  EXPECT_EQ(ReadWhole(chain_, EngineFile(temp_, "G\\sub\\..\\X.arc"), "both.txt"), "from-a");
  // Members are looked for in the request's folder: another folder has none of them.
  EXPECT_EQ(chain_.ChainExists(EngineFile(temp_, "x.arc").c_str(), "both.txt"), 0u);
}

TEST_F(ArchiveComplexTest, ANodeOfTheSamePathIsRefused) {
  auto twin = std::make_unique<DCArchiveComplex>();
  twin->SetName("X.arc");
  EXPECT_FALSE(chain_.AppendNode(std::move(twin)));
  auto other = std::make_unique<DCArchiveComplex>();
  other->SetName("y.arc");
  EXPECT_TRUE(chain_.AppendNode(std::move(other)));
}

TEST_F(ArchiveComplexTest, UnloadOfAMemberGoesToTheInnerChain) {
  ASSERT_EQ(ReadWhole(chain_, virtual_, "only-b.txt"), "B");
  // The member's own path: unloaded inside the virtual archive, reloaded on the next lookup.
  EXPECT_EQ(chain_.Unload(EngineFile(temp_, "G/b.arc").c_str()), kResultOk);
  WriteTestArchive(temp_, "G/B.arc", ArchiveFormat::kArc20, {{"only-b.txt", "new-b"}});
  EXPECT_EQ(ReadWhole(chain_, virtual_, "only-b.txt"), "new-b");
  // A path that names no member walks on along the outer chain.
  EXPECT_EQ(chain_.Unload(plain_.c_str()), kResultOk);
  EXPECT_FALSE(chain_.IsLoaded());
  EXPECT_EQ(chain_.Unload(EngineFile(temp_, "none.arc").c_str()), kArchiveNotInChain);
}

TEST(DCArchiveComplex, RefusesAnEmptyMemberList) {
  DCArchiveComplex complex;
  const char* none[] = {nullptr};
  EXPECT_EQ(complex.SetMembers(nullptr), 0u);
  EXPECT_EQ(complex.SetMembers(none), 0u);
  EXPECT_EQ(complex.SetName("v.arc"), 1u);
  EXPECT_EQ(complex.GetPath(), "v.arc");
  EXPECT_EQ(complex.ChainExists("\\g\\v.arc", "a"), 0u);
  EXPECT_EQ(complex.ChainGetEntrySize("\\g\\v.arc", "a"), kArchiveNotInChain);
}

}  // namespace
}  // namespace kve
