/*
 * Routes a movie command line by its first word, which stays in args; anything but make or play,
 * an empty line included, goes to RunMovieTool.
 */
#include "tools/movie/movie_commands.h"

#include "tools/movie_tool.h"
#include "tools/tool_usage.h"

namespace kve::tools {

int RunMovieCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && args[0] == "make") return RunMovieMake(args, out, err);
  if (!args.empty() && args[0] == "play") return RunMoviePlay(args, out, err);
  return RunMovieTool(args, out, err);
}

int ReportMovieUsageError(std::ostream& err, std::string_view problem) {
  return ReportUsageError(err, "movie", problem, MovieToolUsage());
}

}  // namespace kve::tools
