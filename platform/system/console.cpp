/*
 * Switches the terminal to unbuffered, silent input, blocks for one byte, then puts the saved
 * settings back.
 */
#include "platform/system/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kve::platform {

void WaitForKeyOnTerminal() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  char key = 0;
  // Only an interrupting signal restarts the read; end of input or another error ends the wait.
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace kve::platform
