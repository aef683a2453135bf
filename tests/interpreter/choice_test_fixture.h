// The fixture of the choice tests: a script thread that receives what a choice pushes, the window
// fake with one window, scripted input, and the choice under test; script events are cleared
// around each test and the hover switch is turned off after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "interpreter/procedures/selection_settings.h"
#include "interpreter/run/procedure.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"
#include "tests/support/choice_fakes.h"

namespace kve::testing {

// The handle of the fixture's window.
inline constexpr std::uint32_t kChoiceWindow = 0xB0000001;

class ChoiceTest : public ::testing::Test {
 protected:
  using Words = std::vector<std::uint32_t>;
  using Events = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

  void SetUp() override {
    ClearScriptEvents();
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
    thread_ = CreateScriptThread(head_.get(), 256, 0x1000, 0x1000);
    window_ = &services_.AddWindow(kChoiceWindow);
  }
  void TearDown() override {
    choice_.reset();
    head_->DeleteFollowingThreads();
    ClearScriptEvents();
    SetRequireActiveWindow(0);
  }

  std::int32_t Step() { return choice_->Step(); }
  Words Pushed() { return TakePushed(*thread_); }
  Events TakeEvents() {
    bool all_named = true;
    Events events = TakeChoiceEvents(*thread_, &all_named);
    EXPECT_TRUE(all_named);
    return events;
  }

  FakeChoiceServices services_;
  ScriptedChoiceInput input_;
  FakeChoiceWindow* window_ = nullptr;
  std::unique_ptr<CThread> head_;
  CThread* thread_ = nullptr;
  std::unique_ptr<CProcedure> choice_;
};

}  // namespace kve::testing
