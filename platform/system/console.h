// The console a command-line program runs in.
#pragma once

namespace kve::platform {

// With a terminal on both standard input and standard output, waits until one key is pressed
// there (without echo, no Enter needed); otherwise returns at once.
void WaitForKeyOnTerminal();

}  // namespace kve::platform
