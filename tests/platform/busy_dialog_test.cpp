// A scripted modal dialog that its procedure marks busy stays open and takes messages posted
// from other threads, one at a time, with the busy responder acting after each; disabled
// controls take no clicks.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace kve::platform {
namespace {

constexpr int kStop = 20;
constexpr int kOk = 21;
constexpr std::uint32_t kWork = 0x8000;

DialogSpec BusySpec() {
  DialogSpec spec;
  spec.title = "busy";
  spec.width = 200;
  spec.height = 100;
  spec.controls = {MakeButton(kOk, 10, 60, 80, 28, "OK", true, false),
                   MakeButton(kStop, 110, 60, 80, 28, "Stop", false, true)};
  return spec;
}

WindowMessage Work(std::uint32_t value) {
  WindowMessage message;
  message.message = kMsgCommand;
  message.wparam = kWork;
  message.lparam = value;
  return message;
}

TEST(BusyDialogTest, PostedMessagesArriveInOrderUntilTheProcedureEnds) {
  SetDialogDriving(DialogDriving::kScripted);
  for (const bool stop_early : {false, true}) {
    SCOPED_TRACE(stop_early);
    std::vector<std::int64_t> seen;
    std::thread worker;
    int responses = 0;
    SetBusyDialogResponder([&](DialogUser& user) {
      if (stop_early && ++responses == 3) user.Click(kStop);
    });
    const int result = RunModalDialog(BusySpec(), [&](WindowId dialog, const WindowMessage& m) {
      if (m.message == kMsgInitDialog) {
        SetDialogBusy(dialog, true);
        EnableControl(dialog, kOk, false);
        worker = std::thread([dialog] {
          for (std::uint32_t i = 1; i <= 10; ++i) PostDialogMessage(dialog, Work(i));
        });
      } else if (m.message == kMsgCommand && m.wparam == kWork) {
        seen.push_back(m.lparam);
        if (m.lparam == 10) EndDialog(dialog, 1);
      } else if (m.message == kMsgCommand && ControlOf(m) == kStop) {
        EndDialog(dialog, 2);
      } else if (m.message == kMsgCommand && ControlOf(m) == kOk) {
        EndDialog(dialog, 3);  // never: OK is disabled, so the default Enter passes it by
      }
    });
    worker.join();
    if (stop_early) {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
  }
  SetBusyDialogResponder({});
  SetDialogDriving(DialogDriving::kAutomatic);
}

}  // namespace
}  // namespace kve::platform
