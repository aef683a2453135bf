#include "tools/movie/movie_commands.h"

namespace kve::tools {

int RunMoviePlay(std::span<const std::string>, std::ostream&, std::ostream& err) {
  return ReportMovieUsageError(err, "play is not ready");
}

}  // namespace kve::tools
