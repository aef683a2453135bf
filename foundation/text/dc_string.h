// DCString: a thin polymorphic holder of one standard string. The engine keeps one, holding the
// game's program identifier, which names the single-instance lock.
#pragma once

#include <string>

namespace kve {

class DCString {
 public:
  explicit DCString(std::string text) : text_(std::move(text)) {}
  virtual ~DCString() = default;

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// The engine's one instance: the game's program identifier "Brindlecove". Built on first use,
// so it is ready for any caller, including other process-wide objects.
const DCString& ProgramIdentifier();

}  // namespace kve
