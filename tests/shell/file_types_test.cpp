#include "shell/file_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/registry.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

using platform::RegistryRoot;

class FileTypesTest : public ::testing::Test {
 protected:
  FileTypesTest() { environment_.Set("XDG_CONFIG_HOME", config_.path().string()); }

  static std::string Default(const std::string& key) {
    const std::optional<platform::RegistryValue> value =
        platform::QueryRegistryValue(RegistryRoot::kClassesRoot, key, "");
    return value ? value->AsString() : "<none>";
  }

  testing::TempFolder config_;
  testing::ScopedEnvironment environment_;
};

TEST_F(FileTypesTest, TheFourKeysHoldTheirDefaultValues) {
  FileTypeRegistration r{"kvs", "KVE.Save_1", "セーブデータ \"save\"", "C:\\Game\\icon.ico,0",
                         "\"C:\\Game\\game.exe\" \"%1\""};
  ASSERT_EQ(RegisterFileTypeClasses(r), 1u);
  EXPECT_EQ(Default(".kvs"), "KVE.Save_1");
  EXPECT_EQ(Default("KVE.Save_1"), "セーブデータ \"save\"");
  EXPECT_EQ(Default("KVE.Save_1\\DefaultIcon"), "C:\\Game\\icon.ico,0");
  EXPECT_EQ(Default("KVE.Save_1\\Shell\\Open\\Command"), "\"C:\\Game\\game.exe\" \"%1\"");
}

TEST_F(FileTypesTest, BadNamesAndControlCharactersWriteNothing) {
  const FileTypeRegistration good{"kvs", "KVE.Save", "d", "i", "c"};
  std::vector<FileTypeRegistration> bad;
  for (const char* name : {"", "a b", "a/b", "..\\x", "ä", "a;b"}) {
    FileTypeRegistration r = good;
    r.extension = name;
    bad.push_back(r);
    r = good;
    r.type = name;
    bad.push_back(r);
  }
  FileTypeRegistration r = good;
  r.extension.reset();
  bad.push_back(r);
  r = good;
  r.type.reset();
  bad.push_back(r);
  for (std::optional<std::string> FileTypeRegistration::*text :
       {&FileTypeRegistration::description, &FileTypeRegistration::icon,
        &FileTypeRegistration::command}) {
    for (const char* value : {"a\nb", "a\tb", "\x7F"}) {
      r = good;
      r.*text = value;
      bad.push_back(r);
    }
  }
  for (const FileTypeRegistration& b : bad) {
    SCOPED_TRACE(b.extension.value_or("<null>") + " " + b.type.value_or("<null>"));
    EXPECT_EQ(RegisterFileTypeClasses(b), 0u);
    EXPECT_TRUE(platform::ListRegistrySubkeys(RegistryRoot::kClassesRoot, "").empty());
  }
  EXPECT_FALSE(std::filesystem::exists(platform::RegistryFilePath()));
}

}  // namespace
}  // namespace kve
