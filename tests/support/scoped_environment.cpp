/*
 * Records a variable's earlier state before each change and replays the records on destruction.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>

namespace kve::testing {

ScopedEnvironment::~ScopedEnvironment() {
  // Newest first, so a name changed twice ends with its first saved value.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Remember(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
  Remember(name);
  unsetenv(name.c_str());
}

void ScopedEnvironment::Remember(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // The value is copied because a later setenv may invalidate getenv's pointer. nullopt marks a
  // variable that was not set, which differs from one set to an empty string.
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace kve::testing
