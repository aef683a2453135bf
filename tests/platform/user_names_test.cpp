/*
 * Checks the user and computer names against the password database and the host name the system
 * gives.
 */
#include "platform/system/user_names.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace kve::platform {
namespace {

TEST(UserNames, UserIsTheProcessOwnerAndComputerIsTheHostWithoutDomain) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(GetUserName(), entry->pw_name);

  char host[256] = {};
  // The last byte is kept back and stays zero, so the name is terminated even when cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string name = GetComputerName();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('.'), std::string::npos);
  EXPECT_EQ(std::string(host).rfind(name, 0), 0u);  // the host name starts with it
}

}  // namespace
}  // namespace kve::platform
