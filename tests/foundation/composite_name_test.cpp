// Composite picture names: parts, their number fields and the first part without a name.
#include "foundation/loader/composite_name.h"

#include <gtest/gtest.h>

namespace kve {
namespace {

TEST(CompositeNameTest, PartsAndFields) {
  struct Case {
    const char* name;
    std::vector<CompositePart> parts;
  };
  const Case cases[] = {
      {"plain.bg", {{"plain.bg"}}},
      {"base.bg/face.bg,100,50,1,128", {{"base.bg"}, {"face.bg", true, 100, 50, 33, 128}}},
      {"base.bg/face.bg,-0x10,8", {{"base.bg"}, {"face.bg", true, -16, 8, 0, 0}}},
      // ">" separates like ","; spaces around names are cut; hexadecimal digits in any case.
      {"  a.bg  > 0X1f >  -2/ b.bg ,7", {{"a.bg", true, 31, -2}, {"b.bg"}}},
      // Only x: no position. An operation of 8 or more is 128; a level above 256 is 0.
      {"a.bg,5/b.bg,1,2,8,257/c.bg,,,7,256",
       {{"a.bg"}, {"b.bg", true, 1, 2, 128, 0}, {"c.bg", false, 0, 0, 39, 256}}},
      // A field without digits is absent; digits stop at the first other character.
      {"a.bg,x,12px,-,0x", {{"a.bg"}}},
      {"a.bg,3,4,-1", {{"a.bg", true, 3, 4, 128, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CompositeName parsed = ParseCompositeName(c.name);
    EXPECT_TRUE(parsed.ok());
    ASSERT_EQ(parsed.parts.size(), c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const CompositePart& got = parsed.parts[i];
      const CompositePart& want = c.parts[i];
      EXPECT_EQ(got.file_name, want.file_name);
      EXPECT_EQ(got.has_position, want.has_position);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.operation, want.operation);
      EXPECT_EQ(got.level, want.level);
    }
  }
}

TEST(CompositeNameTest, FirstPartWithoutAName) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0}, {"base.bg/ /x.bg", 1}, {"a/b/,1,2", 2}, {"a.bg/", 1}, {"/a.bg", 0}};
  for (const auto& [name, bad] : cases) {
    const CompositeName parsed = ParseCompositeName(name);
    EXPECT_FALSE(parsed.ok()) << name;
    EXPECT_EQ(parsed.bad_part, bad) << name;
    EXPECT_EQ(parsed.parts.size(), bad) << name;
  }
}

TEST(CompositeNameTest, Numbers) {
  std::int32_t value = 0;
  EXPECT_TRUE(ParseCompositeNumber("  0xFFFFFFFF", &value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(ParseCompositeNumber("-0x7fffffff", &value));
  EXPECT_EQ(value, -0x7FFFFFFF);
  EXPECT_TRUE(ParseCompositeNumber("4294967297", &value));  // wraps at 32 bits
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(ParseCompositeNumber(" - 5", &value));
  EXPECT_FALSE(ParseCompositeNumber("", &value));
}

}  // namespace
}  // namespace kve
