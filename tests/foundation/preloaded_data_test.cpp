// The preloaded-data manager: entries by (archive, file) lookup keys, copies in and out, the
// move on take, and the flush through its engine-object place.
#include "foundation/loader/preloaded_data.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/engine/engine_objects.h"

namespace kve {
namespace {

std::string Taken(DCPrlddDtMngr& manager, const char* archive, const char* file, bool remove) {
  DataHolder holder;
  std::uint32_t size = 0;
  if (!manager.TakePreloadedData(&holder, &size, archive, file, remove)) return "<none>";
  return std::string(reinterpret_cast<const char*>(holder.buffer), size);
}

TEST(PreloadedDataTest, EntriesByLookupKeys) {
  DCPrlddDtMngr manager;
  EXPECT_EQ(manager.AddPreloadedData("Data.ARC", "Face.BG", "abc", 3), 1u);
  EXPECT_EQ(manager.AddPreloadedData(nullptr, "face.bg", "plain", 5), 1u);
  // Held already (letter case does not matter): the first copy stays.
  EXPECT_EQ(manager.AddPreloadedData("data.arc", "FACE.bg", "xyz", 3), 0u);
  EXPECT_TRUE(manager.Find("DATA.arc", "face.BG"));
  EXPECT_TRUE(manager.Find(nullptr, "FACE.BG"));
  // An entry with an archive is not found without one, nor under another archive.
  EXPECT_FALSE(manager.Find("other.arc", "face.bg"));
  EXPECT_EQ(Taken(manager, "data.arc", "face.bg", false), "abc");
  EXPECT_EQ(Taken(manager, nullptr, "face.bg", false), "plain");
  EXPECT_EQ(Taken(manager, nullptr, "none.bg", false), "<none>");
}

TEST(PreloadedDataTest, TakeWithRemoveMovesTheEntryOut) {
  DCPrlddDtMngr manager;
  manager.AddPreloadedData(nullptr, "a", "1", 1);
  manager.AddPreloadedData(nullptr, "b", "22", 2);
  manager.AddPreloadedData(nullptr, "c", "", 0);
  EXPECT_EQ(Taken(manager, nullptr, "b", true), "22");
  EXPECT_FALSE(manager.Find(nullptr, "b"));
  EXPECT_TRUE(manager.Find(nullptr, "a"));
  EXPECT_EQ(Taken(manager, nullptr, "c", false), "");
  manager.Remove(nullptr, "a");
  manager.Remove(nullptr, "missing");
  EXPECT_FALSE(manager.Find(nullptr, "a"));
  EXPECT_TRUE(manager.Find(nullptr, "c"));
  manager.Clear();
  EXPECT_FALSE(manager.Find(nullptr, "c"));
  // A long list goes without deep recursion.
  for (int i = 0; i < 20000; ++i)
    manager.AddPreloadedData(nullptr, std::to_string(i).c_str(), "x", 1);
}

TEST(PreloadedDataTest, FlushEmptiesTheEngineObject) {
  FlushPreloadedData();  // no manager yet: nothing happens
  EngineObjects& objects = EngineObjects::Instance();
  const bool built_here = !objects.IsBuilt();
  if (built_here) {
    RegisterFoundationEngineObjects(objects);
    objects.Build();
  }
  DCPrlddDtMngr* manager = GetPreloadedDataManager();
  ASSERT_NE(manager, nullptr);
  manager->AddPreloadedData(nullptr, "x", "1", 1);
  FlushPreloadedData();
  EXPECT_FALSE(manager->Find(nullptr, "x"));
  if (built_here) objects.Destroy();
}

}  // namespace
}  // namespace kve
