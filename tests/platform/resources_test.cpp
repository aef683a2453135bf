/*
 * Checks that a registration makes its bytes findable by type and number for as long as the object
 * lives. Nested scopes show a newer registration hiding an older one and uncovering it again when
 * destroyed.
 */
#include "platform/system/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace kve::platform {
namespace {

std::string Blob(std::string_view type, std::uint32_t id) {
  const auto blob = FindResourceBlob(type, id);
  return blob ? std::string(blob->begin(), blob->end()) : "<none>";
}

TEST(Resources, RegistrationsAreFoundByTypeAndNumberWhileTheyLive) {
  static const unsigned char outer_bytes[] = {'o', 'u', 't', 'e', 'r'};
  static const unsigned char inner_bytes[] = {'i', 'n', 0, 'e', 'r'};
  EXPECT_EQ(Blob("TEST", 7), "<none>");
  {
    const ResourceRegistration outer("TEST", 7, outer_bytes, sizeof outer_bytes);
    EXPECT_EQ(Blob("TEST", 7), "outer");
    EXPECT_EQ(Blob("TEST", 8), "<none>");
    EXPECT_EQ(Blob("test", 7), "<none>");  // types compare exactly
    // A prefix of a registered type must not match.
    EXPECT_EQ(Blob("TES", 7), "<none>");
    {
      const ResourceRegistration inner("TEST", 7, inner_bytes, sizeof inner_bytes);
      // The explicit length 5 keeps the bytes after the NUL; without it the expected string would
      // end at "in".
      EXPECT_EQ(Blob("TEST", 7), std::string("in\0er", 5));  // the newest wins; NULs are data
    }
    EXPECT_EQ(Blob("TEST", 7), "outer");
  }
  EXPECT_EQ(Blob("TEST", 7), "<none>");
}

}  // namespace
}  // namespace kve::platform
