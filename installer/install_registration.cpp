/*
 * Keeps the registration in use behind an atomic pointer: Registration() gives the installed
 * object, or a shared failing one while the pointer is null.
 */
#include "installer/install_registration.h"

#include <atomic>

namespace kve {
namespace {

InstallRegistration failing_registration;
std::atomic<InstallRegistration*> installed{nullptr};

}  // namespace

InstallRegistration& Registration() {
  InstallRegistration* registration = installed.load();
  return registration != nullptr ? *registration : failing_registration;
}

void SetInstallRegistration(InstallRegistration* registration) { installed.store(registration); }

}  // namespace kve
