// CProcCtrlDspObj: a procedure that moves, fades and changes the transformation parameter of a
// display object over time along transition curves while the script thread that started it
// waits. Each step looks the object up again by its handle, since scripts may delete it meanwhile.
// Input may end a control early (end-by-input); an end request from another thread does too. On
// ending it pushes the number of updates per 1000 ms of length and the result: 0 ended in time,
// 1 ended by input or request, -1 cut short because waits are no longer permitted.
//
// Subclasses animate along other paths; they share Step and replace UpdateControl.
#pragma once

#include <cstdint>

#include "interpreter/run/procedure.h"

namespace kve {

class CDspObj;

// End causes.
inline constexpr std::uint32_t kControlEndClick = 1;
inline constexpr std::uint32_t kControlEndKey = 256;
inline constexpr std::uint32_t kControlEndSkip = 0x80000000;

class CProcCtrlDspObj : public CProcedure {
 public:
  CProcCtrlDspObj(CThread* owner, std::uint32_t handle);
  ~CProcCtrlDspObj() override;

  // Towards (x, y) along the position curve, the effect level along the level curve and the
  // transformation parameter linearly (a negative one keeps the current one), over length ms
  // (0 counts as 1). With a step limit k, one update never advances by more than k frames of
  // rate frames per second.
  void SetupTransition(std::int32_t x, std::int32_t y, std::uint32_t position_curve,
                       std::uint32_t level, std::uint32_t level_curve, std::int32_t parameter,
                       std::uint32_t length, std::uint32_t rate, std::uint32_t step_limit);
  void SetupMove(std::int32_t x, std::int32_t y, std::uint32_t position_curve, std::uint32_t level,
                 std::uint32_t length, std::uint32_t rate, std::uint32_t step_limit);
  void SetupFade(std::uint32_t level, std::uint32_t length, std::uint32_t rate,
                 std::uint32_t step_limit);
  // Input at the level priority << 16 | 0xFFFF (a click on the screen or an advance key) ends
  // the control with its end state.
  void SetEndByInput(std::uint32_t enable, std::uint32_t priority);

  std::int32_t Step() override;
  void OnMessage(const ProcedureMessage& message) override;

 protected:
  // Applies the state for the time reached; 1 when the control has reached its end.
  virtual std::uint32_t UpdateControl();

  // For controls timed in milliseconds: elapsed from the clock (cut by the step limit, at most
  // the length), or the length when an end was asked for.
  void AdvanceElapsed();
  // The effect level at the value of its curve (0 ... 65536), and the 16.16 transformation
  // parameter at the elapsed time.
  std::uint32_t LevelAlong(std::uint32_t curve_value) const;
  std::uint32_t ParameterAt() const;

  // For controls whose elapsed time and length count frames of interval_ ms: moves elapsed on by
  // the frames whose time has come (at most the step limit, dropping a longer backlog); 1 when
  // elapsed has reached the length.
  std::uint32_t AdvanceFrames();
  // Moves the object there when it is not there yet, asking for the areas to be drawn again.
  void MoveObject(std::int32_t x, std::int32_t y);

  bool IsEndRequested() const { return end_cause_ != 0 || message_end_; }
  CDspObj& Object() const { return *object_; }
  std::uint32_t GetElapsed() const { return elapsed_; }
  std::uint32_t GetLength() const { return length_; }

  std::uint32_t handle_;
  CDspObj* object_ = nullptr;
  std::uint32_t elapsed_ = 0;
  std::uint32_t length_ = 1;
  std::uint32_t interval_ = 1;
  std::uint32_t rate_ = 0;
  std::uint32_t step_limit_ = 0;
  std::uint32_t step_interval_ = 0;
  std::uint32_t next_allowed_ = 0;
  std::uint32_t start_time_ = 0;
  std::uint32_t updates_ = 0;
  std::int32_t start_x_ = 0;
  std::int32_t start_y_ = 0;
  std::int64_t delta_x_ = 0;
  std::int64_t delta_y_ = 0;
  std::uint32_t position_curve_ = 0;
  std::uint32_t start_level_ = 0;
  std::int32_t delta_level_ = 0;
  std::uint32_t level_curve_ = 0;
  std::uint32_t start_parameter_ = 0;
  std::int32_t delta_parameter_ = 0;
  std::int32_t last_x_ = 0;
  std::int32_t last_y_ = 0;
  std::uint32_t last_level_ = 0;
  std::uint32_t last_parameter_ = 0;

 private:
  void ReadEndInput();
  void RemoveInputRegistration();

  std::uint32_t end_cause_ = 0;
  bool message_end_ = false;
  bool end_by_input_ = false;
  bool registered_ = false;
  std::uint32_t input_level_ = 0;
  bool was_hit_ = false;
  bool had_focus_ = false;
  std::uint32_t click_presses_ = 0;
  std::uint32_t key_presses_ = 0;
};

}  // namespace kve
