/*
 * Executes a command line as a sequence of steps on a shared table of numbered bitmaps. The loop
 * in RunImageOpTool matches the front argument with a step keyword, calls its handler on what
 * follows and drops as many arguments as the handler reports. Steps hand results to one another
 * through the bitmap numbers, so a bitmap must exist before a later step can save it. Bad input
 * travels as StepError to the catch in RunImageOpTool. A Session must be alive while steps run,
 * since it sets up the tables and the job pool.
 */
#include "tools/imageop/image_op_tool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/threads/worker_pool.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "graphics/resampling/centred_stretch.h"
#include "platform/files/file.h"
#include "platform/files/path.h"
#include "tools/imageop/image_op_arguments.h"
#include "tools/picture_io.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

using imageop::ImageOpRow;
using imageop::ParseArgument;
using imageop::StepError;

// A step: reads its arguments from the front of args and returns how many it used.
using StepHandler = std::size_t (*)(std::span<const std::string> args, std::ostream& out);

// Throws before anything is indexed, so callers may read values[0] to values[count - 1] unchecked.
// The count in the message is the full need, not the shortfall: `save 3` reports that save needs 2
// arguments.
std::span<const std::string> Take(std::span<const std::string> args, std::size_t count,
                                  std::string_view what) {
  if (args.size() < count)
    throw StepError(std::string(what) + " needs " + std::to_string(count) + " arguments");
  return args.first(count);
}

// Searches the families in the order listed and returns the first match, so a name present in two
// families would resolve to the earlier one. The result points into the family's own table, which
// must therefore outlive the call.
const ImageOpRow* FindOperation(std::string_view name) {
  for (const std::span<const ImageOpRow> family :
       {imageop::CoreImageOps(), imageop::EffectImageOps(), imageop::GeometryImageOps(),
        imageop::BodyImageOps()}) {
    for (const ImageOpRow& row : family) {
      if (row.name == name) return &row;
    }
  }
  return nullptr;
}

std::size_t NewStep(std::span<const std::string> args, std::ostream&) {
  const auto values = Take(args, 4, "new");
  const auto number = ParseArgument<std::int32_t>(values[0]);
  if (!GetGraphicMngr()->CreateBitmap(number, ParseArgument<std::int32_t>(values[1]),
                                      ParseArgument<std::int32_t>(values[2]),
                                      ParseArgument<std::uint32_t>(values[3]))) {
    throw StepError("cannot make bitmap " + values[0]);
  }
  return 4;
}

std::size_t RunStep(std::span<const std::string> args, std::ostream& out) {
  const std::string& name = Take(args, 1, "run")[0];
  const ImageOpRow* row = FindOperation(name);
  if (row == nullptr) throw StepError("unknown operation " + name);
  // The row's arity decides where this step ends; surplus arguments are left over and read as the
  // next step's keyword.
  const auto values = Take(args.subspan(1), row->arity, name);
  if (const std::optional<imageop::WithOutputs> result = row->run(values)) {
    char line[32];
    std::snprintf(line, sizeof line, "0x%08X", result->result);
    out << name << " = " << line;
    for (const std::int64_t value : result->outputs) out << " " << value;
    out << "\n";
  }
  return 1 + row->arity;
}

std::size_t LoadStep(std::span<const std::string> args, std::ostream&) {
  const auto values = Take(args, 2, "load");
  const auto number = ParseArgument<std::uint32_t>(values[0]);
  const std::string path = std::filesystem::absolute(values[1]).string();
  const ResultCode loaded = LoadPicture(number, {platform::PosixToEnginePath(path), {}, {}});
  if (loaded != kResultOk) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", loaded);
    throw StepError("cannot load " + values[1] + " (" + code + ")");
  }
  return 2;
}

std::size_t SaveStep(std::span<const std::string> args, std::ostream& out) {
  const auto values = Take(args, 2, "save");
  const auto number = ParseArgument<std::int32_t>(values[0]);
  ImageDescriptor image;
  if (!GetGraphicMngr()->GetBitmapDescriptor(&image, number)) {
    throw StepError("bitmap " + values[0] + " is empty");
  }
  std::vector<std::uint8_t> bytes;
  // Formats up to kPixel8 go through ReadBitmapPixels into a buffer sized for rows without
  // padding: a 10 x 4 bitmap of kPixel24 needs 10 * 4 * 3 = 120 bytes.
  if (image.format <= kPixel8) {
    const std::uint32_t packed = image.format == kPixel24 ? 3 : image.bytes_per_pixel;
    bytes.resize(std::size_t{image.width} * image.height * packed);
    std::uint64_t size = 0;
    ReadBitmapPixels(bytes.data(), &size, bytes.size(), number);
  } else {
    // Other formats are copied row by row and laid end to end: with width 10 and 4 bytes per pixel
    // a row is 40 bytes, so row 2 begins at byte 80.
    const std::size_t row = std::size_t{image.width} * image.bytes_per_pixel;
    bytes.resize(row * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      std::copy_n(image.Row(y), row, bytes.data() + y * row);
    }
  }
  platform::FileResult<platform::File> file = platform::File::Open(
      platform::PosixToEnginePath(values[1]), platform::OpenMode::kCreateAlways);
  // Closing is checked as well, because a write error may show up only then.
  if (!file || !file->Write(bytes.data(), bytes.size()) || !file->Close()) {
    throw StepError("cannot write " + values[1]);
  }
  out << "wrote " << values[1] << ", bitmap " << values[0] << " (" << image.width << " x "
      << image.height << ", " << bytes.size() << " bytes)\n";
  return 2;
}

constexpr char kUsage[] =
    "usage: imageop [-w N] STEP...\n"
    "\n"
    "Runs image operations on numbered bitmaps, step by step, until one fails:\n"
    "  new N WIDTH HEIGHT FORMAT   makes bitmap N (zeroed pixels)\n"
    "  load N FILE                 loads a BMP, raw or compressed picture file into bitmap N\n"
    "  run NAME ARG...             runs the operation NAME with its arguments (out arguments\n"
    "                              left out); prints \"NAME = 0x%08X\" of its result when it\n"
    "                              has one, then the values of its out arguments\n"
    "  save N FILE                 writes bitmap N's pixels and prints what it wrote\n"
    "-w N splits the band-capable operations over a pool of N workers (1 to 64).\n";

struct StepRow {
  std::string_view keyword;
  StepHandler handler;
};
constexpr StepRow kSteps[] = {
    {"new", NewStep}, {"load", LoadStep}, {"run", RunStep}, {"save", SaveStep}};

// The picture tools' session (the bitmap table and the picture loaders) and the pool of one
// run, published while it lasts.
class Session {
 public:
  // With 0 workers pool_ stays null, and that null is what gets installed.
  explicit Session(std::uint32_t workers)
      : pool_(workers != 0 ? std::make_unique<DCDstrbtdPrcssng>(workers) : nullptr) {
    BuildImageTables();
    BuildWeightTable();
    SetImageJobPool(pool_.get());
  }
  // The body runs before the members are destroyed, so the pool is withdrawn while it still exists
  // and no pointer to a destroyed pool stays installed.
  ~Session() { SetImageJobPool(nullptr); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  PictureToolSession pictures_;
  std::unique_ptr<DCDstrbtdPrcssng> pool_;
};

}  // namespace

int RunImageOpTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && IsHelpRequest(args[0])) {
    out << kUsage;
    return 0;
  }
  try {
    std::uint32_t workers = 0;
    if (!args.empty() && args[0] == "-w") {
      // Take guarantees that the number is there, which makes subspan(2) below valid.
      workers = ParseArgument<std::uint32_t>(Take(args.subspan(1), 1, "-w")[0]);
      if (workers == 0 || workers > 64) throw StepError("-w takes 1 to 64 workers");
      args = args.subspan(2);
    }
    if (args.empty()) return ReportUsageError(err, "imageop", "needs a STEP", kUsage);
    // Made once there is a step to run, and inside the try block, so that a throwing step still
    // unwinds it and withdraws the pool.
    Session session(workers);
    while (!args.empty()) {
      const StepRow* step = nullptr;
      for (const StepRow& row : kSteps) {
        if (row.keyword == args[0]) step = &row;
      }
      if (step == nullptr) throw StepError("unknown step " + args[0]);
      // The 1 is the keyword: for `new 5 64 32 0` the handler returns 4 and 5 arguments are
      // dropped.
      args = args.subspan(1 + step->handler(args.subspan(1), out));
    }
    return 0;
  } catch (const StepError& error) {
    err << "imageop: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace kve::tools
