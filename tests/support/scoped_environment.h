// Sets or clears environment variables for the life of the object and puts the old values back
// afterwards, so that tests of code that reads HOME, XDG_*, TMPDIR or TZ leave no trace.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kve::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kve::testing
