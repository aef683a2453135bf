// The shell services that the machine's description answers (processor check, monitors) on top
// of the input side. The engine's services derive from it.
#pragma once

#include "shell/input_services.h"
#include "shell/system_info.h"

namespace kve {

class SystemServices : public InputServices {
 public:
  bool ProcessorIsSupported() override { return GetProcessorInfo(nullptr, 0) != 0; }
  bool ProcessorHasSse2() override { return HasSse2(); }
  bool IsPositionOnMonitor(int x, int y) override { return kve::IsPositionOnMonitor(x, y); }
  int RescanMonitors() override {
    RebuildMonitorList();
    return static_cast<int>(GetMonitorCount());
  }
};

}  // namespace kve
