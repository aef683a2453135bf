// Raw picture headers, a published bitmap table and the picture loaders' folders for the picture
// tests, and what the tests read back from a bitmap (through the picture tools' own helpers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "foundation/files/file_cache.h"
#include "foundation/files/file_service_host.h"
#include "graphics/graphic_mngr.h"
#include "graphics/pictures/picture_hooks.h"
#include "graphics/pictures/raw_picture.h"
#include "interpreter/services/instruction_services.h"
#include "tests/foundation/file_services_test_support.h"
#include "tools/picture_io.h"

namespace kve::testing {

inline RawPictureHeader RawHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits,
                                  std::uint16_t packing = 0, std::uint16_t subtype = 0) {
  RawPictureHeader header;
  header.width = width;
  header.height = height;
  header.bits_per_pixel = bits;
  header.packing = packing;
  header.subtype = subtype;
  return header;
}

// "W H FORMAT DX DY" ("none none" without a draw offset), or "empty".
inline std::string Describe(std::uint32_t bitmap) {
  const std::string text = tools::DescribeBitmap(bitmap);
  return text.empty() ? "empty" : text;
}

// The bitmap's rows without padding at its format's bytes per pixel.
inline std::vector<std::uint8_t> Pixels(std::uint32_t bitmap) { return tools::BitmapRows(bitmap); }

// A game's folders (data folder, media drive, archive chain) with a published bitmap table, the
// engine-wide objects, the picture hooks and a file cache: the picture loaders as the engine
// runs them.
class PictureFilesTest : public GameFolders {
 protected:
  void SetUp() override {
    GameFolders::SetUp();
    SetGraphicMngr(manager_.get());
    EngineObjects& objects = EngineObjects::Instance();
    RegisterFoundationEngineObjects(objects);
    objects.Build();
    InstallPictureHooks();
    CreateFileCache(1 << 20);
  }
  void TearDown() override {
    DestroyFileCache();
    SetPictureDecoder(nullptr);
    SetMemoryDumpDrawer(nullptr);
    EngineObjects::Instance().Destroy();
    SetGraphicMngr(nullptr);
    GameFolders::TearDown();
  }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

class BitmapTableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetGraphicMngr(manager_.get()); }
  void TearDown() override { SetGraphicMngr(nullptr); }

  std::unique_ptr<DCGraphicMngr> manager_ = std::make_unique<DCGraphicMngr>();
};

}  // namespace kve::testing
