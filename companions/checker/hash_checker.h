// The hash checker `TNZC`: verifies an installed game against its hash list "KVE.hvl", printing
// one verdict per listed file and a diagnosis, in Japanese or English. The first file that is
// missing or damaged ends the check. A listed name must stay inside the folder: an absolute
// name, a ".." component or a link on the way is not opened and counts as damaged.
#pragma once

#include <ostream>
#include <string>

namespace kve {

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckNoList = -1;
inline constexpr int kCheckListDamaged = -2;
inline constexpr int kCheckFileMissing = -3;
inline constexpr int kCheckFileDamaged = -4;

// Checks the Linux folder and writes the whole report (title, verdicts, heading, diagnosis) to
// out; returns one of the codes above.
int CheckInstalledFiles(const std::string& folder, bool japanese, std::ostream& out);

// The program: args without the program name. The folder is the first argument, else the
// program file's own. Waits for a key on a terminal at the end; returns the exit code.
int RunHashChecker(int argc, const char* const* argv, std::ostream& out);

}  // namespace kve
