#include "tools/picture_tool.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/compressed_picture_v2.h"
#include "platform/system/time.h"
#include "tools/picture_io.h"

namespace kve::tools {
namespace {

constexpr std::uint32_t kBitmap = 0;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

struct Command {
  std::string verb;
  PictureSource source;
  std::optional<std::uint32_t> type;
  std::optional<std::int32_t> quality;
  std::string output;
};

std::optional<std::int64_t> Number(const std::string& text) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used, 0);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Command> Parse(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  Command command;
  command.verb = args[0];
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if ((arg == "--archive" || arg == "--image" || arg == "--type" || arg == "--quality") &&
        !has_value) {
      return std::nullopt;
    }
    if (arg == "--archive") {
      command.source.archive = args[++i];
    } else if (arg == "--image" || arg == "--type" || arg == "--quality") {
      const std::optional<std::int64_t> value = Number(args[++i]);
      if (!value) return std::nullopt;
      if (arg == "--image") command.source.image_flag = static_cast<std::int32_t>(*value);
      if (arg == "--type") command.type = static_cast<std::uint32_t>(*value);
      if (arg == "--quality") command.quality = static_cast<std::int32_t>(*value);
    } else {
      names.push_back(arg);
    }
  }
  if (names.size() != 2) return std::nullopt;
  if (command.verb == "save" ? !command.type : command.type.has_value()) return std::nullopt;
  if (command.verb == "dump" && command.quality) return std::nullopt;
  if (command.verb == "encode" && command.quality &&
      (*command.quality < 0 || *command.quality > 100)) {
    return std::nullopt;
  }
  if (command.verb != "dump" && command.verb != "encode" && command.verb != "save") {
    return std::nullopt;
  }
  command.source.name = names[0];
  command.output = names[1];
  return command;
}

// The version-2 file of a raw picture: the writer tells the length it needs when the area is
// too small.
ResultCode EncodeVersion2(std::vector<std::uint8_t>* file, std::span<const std::uint8_t> raw,
                          std::int32_t quality) {
  std::size_t size = 0;
  ResultCode result =
      YCCBGJPG::CompressedImageV2Write({}, &size, raw, static_cast<std::uint32_t>(quality));
  if (result == kV2Failed && size != 0) {
    file->resize(size);
    result =
        YCCBGJPG::CompressedImageV2Write(*file, &size, raw, static_cast<std::uint32_t>(quality));
    file->resize(size);
  }
  return result;
}

int Fail(std::ostream& out, std::uint32_t code) {
  out << "error " << Hex(code) << "\n";
  return 1;
}

int Write(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& err) {
  if (WriteBytes(path, bytes)) return 0;
  err << "picture: cannot write " << path << "\n";
  return 1;
}

}  // namespace

int RunPictureTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::optional<Command> command = Parse(args);
  if (!command) {
    err << "usage: picture dump [--archive ARC] [--image FLAG] NAME OUT\n"
           "       picture encode [--quality Q] [--archive ARC] [--image FLAG] IN OUT\n"
           "       picture save --type T [--quality Q] [--archive ARC] [--image FLAG] IN OUT\n"
           "--image reads IN as an image file (BMP, JPEG, GIF, TIFF, PNG) in the class FLAG:\n"
           "  1 24-bit colour, 2 32-bit colour with alpha, 3 indexed or grey as 8-bit indices,\n"
           "  -1 the image's own class; encode writes the classes 1 and 2\n";
    return 2;
  }
  PictureToolSession session;
  const ResultCode loaded = LoadPicture(kBitmap, command->source);
  if (loaded != kResultOk) return Fail(out, loaded);

  if (command->verb == "dump") {
    out << DescribeBitmap(kBitmap) << "\n";
    return Write(command->output, BitmapRows(kBitmap), err);
  }
  if (command->verb == "encode") {
    const std::optional<std::vector<std::uint8_t>> raw = BitmapToRawPicture(kBitmap);
    if (!raw) return Fail(out, 0xFFFFFFFF);
    std::vector<std::uint8_t> file;
    const ResultCode encoded =
        command->quality ? EncodeVersion2(&file, *raw, *command->quality)
                         : EncodeCompressedBG(&file, *raw, platform::GetTickMilliseconds());
    if (encoded != kResultOk) return Fail(out, encoded);
    return Write(command->output, file, err);
  }
  const ResultCode saved =
      SavePicture(kBitmap, command->output, *command->type, command->quality.value_or(90));
  out << Hex(saved) << "\n";
  return saved == kResultOk ? 0 : 1;
}

}  // namespace kve::tools
