// DCProcPlayMovieByMF: starts a movie file playing on the screen and lets the script thread wait
// until the player has opened it; playback goes on after the wait (scripts ask whether it still
// plays). Not a threaded procedure: the player runs on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interpreter/run/procedure.h"

namespace kve {

// Pushes 0 once the player has opened the file, -1 when no player could be made, -3 without a
// file name or when the file is not found, -4 when the archive entry could not be opened.
class DCProcPlayMovieByMF : public CProcedure {
 public:
  DCProcPlayMovieByMF(CThread* owner, const char* archive, const char* file, std::uint32_t volume);
  ~DCProcPlayMovieByMF() override;
  std::int32_t Step() override;

 private:
  std::optional<std::string> archive_;
  std::optional<std::string> file_;
  std::uint32_t volume_;
  bool started_ = false;
  std::int32_t result_ = -1;
};

}  // namespace kve
