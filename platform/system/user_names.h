// The names by which the machine knows the person who runs the engine and itself: the login
// name of the process's user and the machine's host name.
#pragma once

#include <string>

namespace kve::platform {

// The login name of the process's effective user from the user database, else the USER or
// LOGNAME environment variable; empty when none gives one.
std::string GetUserName();

// The host name without its domain part (up to the first '.'); empty when the system has none.
std::string GetComputerName();

}  // namespace kve::platform
