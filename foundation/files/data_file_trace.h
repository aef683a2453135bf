// Why a data file could not be used, for the messages that must name the path that was tried and
// the real cause: the folder missing, no such file, an empty file, an archive the engine cannot
// read or whose entries run past its end, or no entry of the name. The lookup follows the file
// services' order (a plain file in the data folder first, then the entry in the data folder's
// archive).
#pragma once

#include <string>

namespace kve {

struct DataFileTrace {
  // The full path that was tried (the plain file, else the archive), as the operating system
  // writes it.
  std::string path;
  // Empty when the file is there and readable; else the cause in words.
  std::string cause;
};

DataFileTrace TraceDataFile(const char* archive, const char* name);

}  // namespace kve
