/*
 * Loads one picture and then dumps its rows, encodes it as a compressed picture or saves it as an
 * image file. Parse settles verb, options and names before anything is loaded, and RunPictureTool
 * then opens a session, loads into one bitmap and branches on the verb. Each step that returns a
 * result code has a table of causes, which Fail turns into a message and exit code 1.
 */
#include "tools/picture_tool.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/common_image_files.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/compressed_picture_v2.h"
#include "graphics/pictures/picture_readers.h"
#include "platform/system/time.h"
#include "tools/picture_io.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

constexpr std::uint32_t kBitmap = 0;

// The 16 characters suffice: "0x", 8 digits and the end mark take 11. A value of 5 gives
// 0x00000005.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// type and quality are optional so that Parse can tell an option left out from one given. For
// encode, the mere presence of quality selects the lossy version 2.
struct Command {
  std::string verb;
  PictureSource source;
  std::optional<std::uint32_t> type;
  std::optional<std::int32_t> quality;
  std::string output;
};

// Takes negative numbers, since --image accepts -1. The whole text must be used, so "3x" gives
// nothing, as do text without digits and a number beyond 64 bits.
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
    // Refuses an option at the end of the line, so that each ++i below stays inside args.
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
  // Exactly the input and the output: one name or three are refused.
  if (names.size() != 2) return std::nullopt;
  // save must have --type and the other verbs must not. An unknown verb without --type passes here
  // and is refused by the verb test below.
  if (command.verb == "save" ? !command.type : command.type.has_value()) return std::nullopt;
  if (command.verb == "dump" && command.quality) return std::nullopt;
  // Only encode has its quality limited to 0 to 100 here; for save the number is handed on to
  // SavePicture as given.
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
  // The first call gets an empty area and is made for the length it leaves in size.
  std::size_t size = 0;
  ResultCode result =
      YCCBGJPG::CompressedImageV2Write({}, &size, raw, static_cast<std::uint32_t>(quality));
  // Only a failure that comes with a length means that the area was too small. Other results, and
  // a failure with size still 0, go back to the caller with file unchanged.
  if (result == kV2Failed && size != 0) {
    file->resize(size);
    result =
        YCCBGJPG::CompressedImageV2Write(*file, &size, raw, static_cast<std::uint32_t>(quality));
    // Cuts the file to the length that size holds after the second call.
    file->resize(size);
  }
  return result;
}

// The words for a result code of one step; the codes mean different things in each.
struct Cause {
  ResultCode code;
  const char* words;
};

// For pictures loaded without --image. Two different codes share the words about memory; the
// number that Fail prints tells them apart.
constexpr Cause kDataFileLoadCauses[] = {
    {kBitmapFileMissing, "no such file"},
    {kBmpInfoHeaderSize, "a BMP whose information header is not 40 bytes long"},
    {kBmpPlanes, "a BMP of more than one plane"},
    {kBmpBitCount, "a bit count, depth or packing that the loaders do not read, or cut short"},
    {kBmpCompressed, "a compressed BMP"},
    {kBmpBadSize, "a picture without pixels, or cut short"},
    {kBmpNoBitmap, "no memory for its bitmap"},
    {kPictureNoBitmap, "no memory for its bitmap"},
};
// For pictures loaded with --image, which go through LoadImageFile.
constexpr Cause kImageFileLoadCauses[] = {
    {kLoadImageMissing, "no such file"},
    {kLoadImageUnsupported, "not an image file that this --image value reads"},
    {kLoadImageNotLocked, "no such file, or its pixels cannot be had as this --image value asks"},
};
// Serves both encoders, the lossless one and version 2, so it lists the codes of each.
constexpr Cause kEncodeCauses[] = {
    {kCompressedNotEncodable, "the encoder cannot encode this picture"},
    {kV2NotEncodable, "the encoder cannot encode this picture"},
    {kV2NoMemory, "no memory to encode it"},
};
constexpr Cause kSaveCauses[] = {
    {kSaveBitmapEmpty, "the picture is empty"},
    {kSaveNotSupported, "this type cannot hold a picture of its format"},
    {kSaveFailed, "the encoder refused it or the file could not be written"},
};

// "PICTURE: CAUSE (0x%08X)" on err: exit code 1.
int Fail(std::ostream& err, const std::string& what, std::span<const Cause> causes,
         ResultCode code) {
  // Stays for a code that the table does not list; the hexadecimal code after it then identifies
  // the result.
  const char* words = "refused";
  for (const Cause& cause : causes) {
    // The search goes on after a match, so if a table held a code twice, the later entry would
    // win.
    if (cause.code == code) words = cause.words;
  }
  err << "picture: " << what << ": " << words << " (" << Hex(code) << ")\n";
  return 1;
}

// Returns an exit code and not a success flag, so 0 means written and a caller can return it
// directly. The message is already printed on failure.
int Write(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& err) {
  if (WriteBytes(path, bytes)) return 0;
  err << "picture: cannot write " << path << "\n";
  return 1;
}

constexpr char kUsage[] =
    "usage: picture dump [--archive ARC] [--image FLAG] NAME OUT\n"
    "       picture encode [--quality Q] [--archive ARC] [--image FLAG] IN OUT\n"
    "       picture save --type T [--quality Q] [--archive ARC] [--image FLAG] IN OUT\n"
    "\n"
    "Loads a picture as the engine does, with the current folder as data folder (NAME and IN in\n"
    "ARC when given), or with --image an image file at a path, read as FLAG says: 2 with alpha,\n"
    "1 without, 3 the indices of an indexed or grey image, -1 by the image's own kind.\n"
    "dump prints \"W H FORMAT DX DY\" and writes the bitmap's rows to OUT; encode writes it as a\n"
    "compressed picture, lossless or with --quality (0-100) lossy; save writes it as an image\n"
    "file of type T (0 BMP, 1 JPEG, 2 GIF, 3 TIFF, 4 PNG; JPEG quality Q, 90 when not given).\n";

// Indexed by the --type number, so the order must follow the types in the usage text: 0 is BMP and
// 4 is PNG. A new type needs its name here.
constexpr const char* kTypeNames[] = {"BMP", "JPEG", "GIF", "TIFF", "PNG"};

}  // namespace

int RunPictureTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Help counts only as the sole argument; with more words the line goes to Parse.
  if (args.size() == 1 && IsHelpRequest(args[0])) {
    out << kUsage;
    return 0;
  }
  const std::optional<Command> command = Parse(args);
  if (!command) return ReportUsageError(err, "picture", "cannot use this command line", kUsage);
  // Must exist before LoadPicture and live until the return, because the bitmap is still read by
  // each verb below.
  PictureToolSession session;
  const PictureSource& source = command->source;
  const ResultCode loaded = LoadPicture(kBitmap, source);
  if (loaded != kResultOk) {
    const std::string what =
        "cannot load " + source.name + (source.archive ? " from " + *source.archive : "");
    // Chosen by the same test that LoadPicture uses to pick its loader, so a code is looked up
    // among the causes of the loader that returned it.
    const std::span<const Cause> causes = source.image_flag
                                              ? std::span<const Cause>(kImageFileLoadCauses)
                                              : std::span<const Cause>(kDataFileLoadCauses);
    return Fail(err, what, causes, loaded);
  }

  if (command->verb == "dump") {
    // Printed before the rows are written, so the description is on out even when writing OUT then
    // fails.
    out << DescribeBitmap(kBitmap) << "\n";
    return Write(command->output, BitmapRows(kBitmap), err);
  }
  if (command->verb == "encode") {
    const std::string what = "cannot encode " + source.name;
    // Both encoders start from this raw form and not from the bitmap itself.
    const std::optional<std::vector<std::uint8_t>> raw = BitmapToRawPicture(kBitmap);
    if (!raw) {
      err << "picture: " << what << ": only pictures of format 1 or 2 (24 or 32 bits) encode\n";
      return 1;
    }
    std::vector<std::uint8_t> file;
    // With --quality the lossy version 2 is written, and --quality 0 counts as given. Without it
    // the lossless version 1 is written.
    const ResultCode encoded =
        command->quality ? EncodeVersion2(&file, *raw, *command->quality)
                         : EncodeCompressedBG(&file, *raw, platform::GetTickMilliseconds());
    if (encoded != kResultOk) return Fail(err, what, kEncodeCauses, encoded);
    // Write has already reported the failure, so only the exit code is left to return.
    if (Write(command->output, file, err) != 0) return 1;
    out << "picture: wrote " << command->output << ", a compressed picture of version "
        << (command->quality ? 2 : 1) << " (" << file.size() << " bytes)\n";
    return 0;
  }
  // Only save is left here, since Parse admits three verbs and the other two have returned. Parse
  // also made sure that type is set for save, so reading it is valid.
  const ResultCode saved =
      SavePicture(kBitmap, command->output, *command->type, command->quality.value_or(90));
  if (saved != kResultOk) return Fail(err, "cannot save " + command->output, kSaveCauses, saved);
  out << "picture: wrote " << command->output << ", a " << kTypeNames[*command->type] << " file\n";
  return 0;
}

}  // namespace kve::tools
