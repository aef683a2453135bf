// A small stand-in for the engine services the save files use: a temporary folder that is the
// data folder and the save folder, a system string table held in a vector, a flag store, and
// one monitor that takes window positions from 0 to 999 on both axes (anything else is centred
// at (100, 50)).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/saves/dc_flag.h"
#include "foundation/saves/save_file_hooks.h"
#include "tests/support/temp_folder.h"

namespace kve::testing {

class SaveServicesForTest {
 public:
  SaveServicesForTest();
  ~SaveServicesForTest();

  const TempFolder& folder() const { return folder_; }
  std::vector<std::uint8_t> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

  std::vector<std::string> strings;
  DCFlag flags;
  std::int32_t window_x = 10;
  std::int32_t window_y = 20;
  std::vector<std::string> error_boxes;

 private:
  TempFolder folder_;
};

}  // namespace kve::testing
