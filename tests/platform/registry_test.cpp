/*
 * Exercises the file-backed registry through its public functions, its text parser and its
 * printer. The fixture points XDG_CONFIG_HOME at a temporary folder, so each test starts without
 * keys and creates what it needs before setting values. Some tests then bypass the functions and
 * look at the file itself: its permission bits, its bytes after damage, and its contents after two
 * processes have written to it. Lookups ignore letter case throughout, while listings return the
 * spelling used at creation.
 */
#include "platform/system/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

using testing::ScopedEnvironment;
using testing::TempFolder;

// Reads byte for byte in binary mode; a file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RegistryTest : public ::testing::Test {
 protected:
  // Both members are already constructed when this body runs, so the folder's path can be used
  // here.
  RegistryTest() { environment_.Set("XDG_CONFIG_HOME", config_.path().string()); }

  TempFolder config_;
  // Declared after config_, so it is destroyed first, while the folder object still exists.
  ScopedEnvironment environment_;
};

constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheFile) {
  ASSERT_EQ(CreateRegistryKey(kMachine, "Software\\Maker\\Game"), RegistryStatus::kOk);
  const std::vector<std::pair<std::string, RegistryValue>> values = {
      {"Text", RegistryValue::String("C:\\Games \"x\"\n日本")},
      {"Number", RegistryValue::Dword(0xDEADBEEF)},
      {"Bytes", RegistryValue::Binary({0, 1, 0xFF, ' ', '\n'})},
      {"", RegistryValue::String("the default")},
      {"Empty", RegistryValue::Binary({})}};
  for (const auto& [name, value] : values) {
    ASSERT_EQ(SetRegistryValue(kMachine, "Software\\Maker\\Game", name, value), RegistryStatus::kOk)
        << name;
  }
  // Reading starts only after all five values are written, so a write that disturbed an earlier
  // value would show here.
  for (const auto& [name, value] : values) {
    const std::optional<RegistryValue> read =
        QueryRegistryValue(kMachine, "software\\MAKER\\game", name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(read->type, value.type) << name;
    EXPECT_EQ(read->data, value.data) << name;
  }
  // Names keep the case they were created with; another case changes the same value.
  EXPECT_EQ(ListRegistrySubkeys(kMachine, "SOFTWARE\\maker"), std::vector<std::string>{"Game"});
  // Replaces the string stored as "Text" with a dword. The listing below must still have five
  // names, with "Text" first and in its old spelling: an overwrite changes type and data, not name
  // or position.
  ASSERT_EQ(SetRegistryValue(kMachine, "Software\\Maker\\Game", "TEXT", RegistryValue::Dword(7)),
            RegistryStatus::kOk);
  EXPECT_EQ(ListRegistryValues(kMachine, "Software\\Maker\\Game"),
            (std::vector<std::string>{"Text", "Number", "Bytes", "", "Empty"}));
  EXPECT_EQ(QueryRegistryValue(kMachine, "Software\\Maker\\Game", "text")->type,
            RegistryType::kDword);
  // The roots are separate; the file is the user's alone.
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::kCurrentUser, "Software\\Maker\\Game"));
  struct stat info {};
  ASSERT_EQ(stat(RegistryFilePath().c_str(), &info), 0);
  // The mask drops the file type bits; 0600 leaves read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, KeysAndValuesAreDeletedOnlyAsTheRulesAllow) {
  ASSERT_EQ(CreateRegistryKey(kMachine, "Software\\Maker\\Game\\Sub"), RegistryStatus::kOk);
  ASSERT_EQ(SetRegistryValue(kMachine, "Software\\Maker\\Game", "v", RegistryValue::Dword(1)),
            RegistryStatus::kOk);
  // Deletion is not recursive: Sub has to go first, and the refused call must leave the key in
  // place.
  EXPECT_EQ(DeleteRegistryKey(kMachine, "Software\\Maker\\Game"), RegistryStatus::kHasSubkeys);
  EXPECT_TRUE(RegistryKeyExists(kMachine, "Software\\Maker\\Game"));
  EXPECT_EQ(DeleteRegistryKey(kMachine, "Software\\Maker\\game\\SUB"), RegistryStatus::kOk);
  EXPECT_EQ(DeleteRegistryValue(kMachine, "Software\\Maker\\Game", "V"), RegistryStatus::kOk);
  // The line above removed "v" under the name "V", so a second attempt finds nothing.
  EXPECT_EQ(DeleteRegistryValue(kMachine, "Software\\Maker\\Game", "v"), RegistryStatus::kNotFound);
  EXPECT_EQ(DeleteRegistryKey(kMachine, "Software\\Maker\\Game"), RegistryStatus::kOk);
  // Deleting a key leaves its parent, even when that parent has no other subkey.
  EXPECT_TRUE(RegistryKeyExists(kMachine, "Software\\Maker"));
  EXPECT_EQ(DeleteRegistryKey(kMachine, "Software\\Maker\\Game"), RegistryStatus::kNotFound);
  // Setting a value does not create a missing key; CreateRegistryKey has to come first.
  EXPECT_EQ(SetRegistryValue(kMachine, "Missing", "v", RegistryValue::Dword(1)),
            RegistryStatus::kNotFound);
  // An empty name, an empty part in the middle, at the start or at the end, and a line feed are
  // each refused.
  for (const char* bad : {"", "a\\\\b", "\\a", "a\\", "a\nb"}) {
    EXPECT_EQ(CreateRegistryKey(kMachine, bad), RegistryStatus::kBadName) << bad;
  }
}

TEST_F(RegistryTest, ADamagedFileIsNeverOverwritten) {
  ASSERT_EQ(CreateRegistryKey(kMachine, "Software\\Maker"), RegistryStatus::kOk);
  const std::string path = RegistryFilePath();
  const std::string damaged = FileBytes(path) + "V 4 61 0102\n";  // a dword of two bytes
  std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
  // A query can only answer false, even for a key whose record is still in the file; the modifying
  // calls below report kDamaged instead.
  EXPECT_FALSE(RegistryKeyExists(kMachine, "Software\\Maker"));
  EXPECT_EQ(CreateRegistryKey(kMachine, "Software\\Other"), RegistryStatus::kDamaged);
  EXPECT_EQ(DeleteRegistryKey(kMachine, "Software\\Maker"), RegistryStatus::kDamaged);
  EXPECT_EQ(FileBytes(path), damaged);
}

TEST_F(RegistryTest, TheParserRefusesMalformedTexts) {
  std::vector<RegistryKeyRecord> keys;
  const std::string good = "KVE registry 1\nK 3 61\nV 1 6e 78\nK 3 615c62\n";
  // Parsing and printing must be exact inverses here, since the printed text is compared byte for
  // byte.
  ASSERT_TRUE(ParseRegistryText(good, keys));
  EXPECT_EQ(PrintRegistryText(keys), good);
  // In order: no header, another header number, no final line feed, an unaccepted K number, a
  // child without its parent key, two keys equal but for letter case, a value before any key, an
  // unaccepted V number, half a hex byte, a non-hex digit, and two values equal but for letter
  // case.
  for (const char* bad :
       {"", "KVE registry 2\n", "KVE registry 1\nK 3 61", "KVE registry 1\nK 5 61\n",
        "KVE registry 1\nK 3 615c62\n", "KVE registry 1\nK 3 61\nK 3 41\n",
        "KVE registry 1\nV 1 6e 78\n", "KVE registry 1\nK 3 61\nV 2 6e 78\n",
        "KVE registry 1\nK 3 6\n", "KVE registry 1\nK 3 6g\n",
        "KVE registry 1\nK 3 61\nV 1 6e 78\nV 1 4e 78\n"}) {
    EXPECT_FALSE(ParseRegistryText(bad, keys)) << bad;
  }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  ASSERT_EQ(CreateRegistryKey(kMachine, "Software\\Race"), RegistryStatus::kOk);
  constexpr int kWrites = 40;
  // After the fork both processes change the same file. Each write must keep the values the other
  // process has added meanwhile, or some of them vanish.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kWrites; ++i) {
      if (SetRegistryValue(kMachine, "Software\\Race", "child" + std::to_string(i),
                           RegistryValue::Dword(i)) != RegistryStatus::kOk) {
        _exit(1);
      }
    }
    // _exit skips destructors and exit handlers, so the child neither tears down its copy of the
    // fixture nor carries on with the parent's test.
    _exit(0);
  }
  for (int i = 0; i < kWrites; ++i) {
    // EXPECT rather than ASSERT, so that a failed write still lets the parent reach waitpid.
    EXPECT_EQ(SetRegistryValue(kMachine, "Software\\Race", "parent" + std::to_string(i),
                               RegistryValue::Dword(i)),
              RegistryStatus::kOk);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // 40 values from each process under distinct names make 80; one lost update would lower the
  // count.
  EXPECT_EQ(ListRegistryValues(kMachine, "Software\\Race").size(), 2u * kWrites);
}

}  // namespace
}  // namespace kve::platform
