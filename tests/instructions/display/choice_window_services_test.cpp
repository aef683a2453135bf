// The window side of the choices over the real display-object manager, window objects and bitmap
// table: an icon choice's hit areas are virtual objects that follow the window, hit by their
// image's alpha, and a window deleted under a running choice ends it without the choice touching
// the window again (the sanitizers watch the memory).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "display/objects/window/dsp_obj_window.h"
#include "instructions/display/choice_window_services.h"
#include "interpreter/procedures/icon_choice.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/instructions/display/scoped_display_manager.h"
#include "tests/support/choice_fakes.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
constexpr std::uint32_t kNone = 0xFFFFFFFF;

class ChoiceWindowServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallChoiceWindowServices();
    ASSERT_EQ(manager_->CreateWindow(&window_, 100, 60), 0u);
    manager_->SetWindowDisplayState(window_, 1);
    manager_->PlaceWindow(window_, 40, 30, 0, 0, 10);
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    thread_ = CreateScriptThread(head_.get(), 256, 0x1000, 0x1000);
  }
  void TearDown() override {
    choice_.reset();
    head_->DeleteFollowingThreads();
    SetChoiceWindowServices(nullptr);
  }

  // A 20 x 20 bitmap with alpha, opaque in its left half only.
  void MakeHalfBitmap(std::int32_t number) {
    ASSERT_EQ(graphics_.CreateBitmap(number, 20, 20, kPixel32), 1u);
    ImageDescriptor image;
    ASSERT_EQ(graphics_.GetBitmapDescriptor(&image, number), 1u);
    for (std::uint32_t y = 0; y < 20; ++y) {
      for (std::uint32_t x = 0; x < 20; ++x) {
        const std::uint32_t pixel = x < 10 ? 0xFF00FF00 : 0x0000FF00;
        std::memcpy(image.Row(y) + 4 * x, &pixel, 4);
      }
    }
  }

  CProcSelectIcon& MakeChoice(bool hit_mask) {
    MakeHalfBitmap(1);
    MakeHalfBitmap(2);
    auto choice = std::make_unique<CProcSelectIcon>(thread_, window_, 0);
    const Words words = {0, 0, 1, kNone, 40, 10, 2, kNone};
    std::vector<std::uint8_t> records(words.size() * 4);
    std::memcpy(records.data(), words.data(), records.size());
    EXPECT_EQ(choice->SetIcons(2, records.data(), hit_mask), 0u);
    CProcSelectIcon& made = *choice;
    choice_ = std::move(choice);
    return made;
  }

  testing::ScopedDisplayManager display_{200, 150};
  DCGraphicMngr& graphics_ = display_.graphics;
  std::unique_ptr<DCDspObjMngr>& manager_ = display_.manager;
  std::uint32_t window_ = 0;
  testing::ScriptedChoiceInput input_;
  std::unique_ptr<CThread> head_;
  CThread* thread_ = nullptr;
  std::unique_ptr<CProcedure> choice_;
};

TEST_F(ChoiceWindowServicesTest, HitAreasFollowTheWindowAndHitByAlpha) {
  CProcSelectIcon& choice = MakeChoice(true);
  EXPECT_EQ(input_.objects.size(), 2u);
  // Icon 1 lies at (40, 10) of the window's text rectangle, the window at (40, 30).
  input_.MovePointer(80 + 5, 40 + 5);
  choice.Step();
  EXPECT_EQ(choice.GetFocusedIcon(), 1);
  input_.MovePointer(80 + 15, 40 + 5);  // the transparent half
  choice.Step();
  EXPECT_EQ(choice.GetFocusedIcon(), -1);
  manager_->PlaceWindow(window_, 0, 0, 0, 0, 10);
  input_.MovePointer(40 + 5, 10 + 5);  // the icon moved with the window
  choice.Step();
  EXPECT_EQ(choice.GetFocusedIcon(), 1);
  input_.icon_bits = 0x1;
  EXPECT_EQ(choice.Step(), 1);
  EXPECT_EQ(testing::TakePushed(*thread_), (Words{5, 5, 1}));
  choice_.reset();
  EXPECT_TRUE(input_.objects.empty());
  EXPECT_FALSE(static_cast<CDspObjWindow*>(manager_->FindWindow(window_))->HasChildren());
}

TEST_F(ChoiceWindowServicesTest, WithoutMasksTheWholeIconHits) {
  CProcSelectIcon& choice = MakeChoice(false);
  input_.MovePointer(80 + 15, 40 + 5);
  choice.Step();
  EXPECT_EQ(choice.GetFocusedIcon(), 1);
}

TEST_F(ChoiceWindowServicesTest, AWindowDeletedUnderTheChoiceEndsIt) {
  CProcSelectIcon& choice = MakeChoice(true);
  input_.MovePointer(45, 35);
  choice.Step();
  EXPECT_EQ(choice.GetFocusedIcon(), 0);
  ASSERT_EQ(manager_->DeleteWindow(window_), 1u);
  EXPECT_EQ(choice.Step(), 1);
  EXPECT_EQ(testing::TakePushed(*thread_), (Words{5, 5, kNone}));
  choice_.reset();
  EXPECT_TRUE(input_.objects.empty());
}

// The manager gives the freed slot's handle to the next window: the choice tells it apart by its
// serial and ends as for a deleted window, leaving the new window as it was made.
TEST_F(ChoiceWindowServicesTest, AWindowMadeAgainUnderTheSameHandleEndsIt) {
  CProcSelectIcon& choice = MakeChoice(true);
  input_.MovePointer(45, 35);
  choice.Step();
  ASSERT_EQ(manager_->DeleteWindow(window_), 1u);
  std::uint32_t again = 0;
  ASSERT_EQ(manager_->CreateWindow(&again, 100, 60), 0u);
  ASSERT_EQ(again, window_) << "the slot was not taken again";
  EXPECT_EQ(choice.Step(), 1);
  EXPECT_EQ(testing::TakePushed(*thread_), (Words{5, 5, kNone}));
  choice_.reset();
  EXPECT_TRUE(input_.objects.empty());
}

}  // namespace
}  // namespace kve
