#include "tests/foundation/save_test_support.h"

#include <fstream>
#include <iterator>

#include "foundation/files/engine_folders.h"
#include "foundation/saves/save_data_area.h"

namespace kve::testing {

SaveServicesForTest::SaveServicesForTest() {
  AllocateWorkBuffers();
  // The game's folder holds the saves too, as after start-up.
  ResetEngineFolders();
  SetDataFolder(folder_.EnginePath().c_str());
  SaveFileHooks hooks;
  hooks.show_error_box = [this](const std::string& text) { error_boxes.push_back(text); };
  hooks.main_window_position = [this](std::int32_t& x, std::int32_t& y) {
    x = window_x;
    y = window_y;
    return true;
  };
  hooks.is_position_on_monitor = [](std::int32_t x, std::int32_t y) {
    return x >= 0 && x < 1000 && y >= 0 && y < 1000;
  };
  hooks.compute_centered_window_pos = [](std::int32_t& x, std::int32_t& y) {
    x = 100;
    y = 50;
  };
  hooks.system_strings = [this] { return strings; };
  hooks.clear_system_strings = [this] { strings.clear(); };
  hooks.load_system_string_list = [this](std::uint32_t count,
                                         std::span<const std::uint8_t> packed) {
    const char* text = reinterpret_cast<const char*>(packed.data());
    for (std::uint32_t i = 0; i < count; ++i) {
      strings.emplace_back(text);
      text += strings.back().size() + 1;
    }
    return true;
  };
  hooks.flag_store = [this] { return &flags; };
  SetSaveFileHooks(std::move(hooks));
}

SaveServicesForTest::~SaveServicesForTest() {
  SetSaveFileHooks({});
  ResetEngineFolders();
  FreeWorkBuffers();
}

std::vector<std::uint8_t> SaveServicesForTest::ReadFile(const std::string& name) const {
  std::ifstream in(folder_.path() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SaveServicesForTest::WriteFile(const std::string& name,
                                    const std::vector<std::uint8_t>& bytes) const {
  folder_.Write(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace kve::testing
