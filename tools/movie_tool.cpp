/*
 * Builds a ZEL movie file from still pictures. RunMovieTool parses the command line, loads the
 * inputs one after another into a single bitmap, copies each out as a MoviePicture, encodes the
 * copies as frames and writes header, quantisation block and frames together. The version decides
 * the encoder: first-generation frames need the pixels of the picture before, while the DCT
 * encoder is given one picture at a time. OUT is not touched until all pictures have loaded and
 * encoded.
 */
#include "tools/movie_tool.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "graphics/movies/zel_header.h"
#include "tools/picture_io.h"
#include "tools/tool_usage.h"
#include "tools/zel_writer.h"

namespace kve::tools {
namespace {

// Holds the text for zel, make and play together, so a change to the options in Parse here or in
// ParsePlay has to be made here too.
constexpr std::string_view kUsage =
    "usage: movie zel [--version V] [--quality Q] [--format F] [--value N] OUT IN...\n"
    "       movie make [--video-codec C] [--audio-codec C] [--rate N] [--repeat K]\n"
    "                  [--pattern WxH:N] [--audio RAW --audio-rate R --channels C | --ticks]\n"
    "                  [--interlaced] [--pixel-format F] OUT [PICTURE...]\n"
    "       movie play [--size WxH] [--volume V] [--seconds S] [--screenshot PNG]\n"
    "                  [--archive ARC] FILE\n";
// The one bitmap that every input is loaded into. Reuse works because TakeMoviePicture copies the
// pixels out before the next load.
constexpr std::uint32_t kBitmap = 0;

// format stays empty unless given, since its default depends on the depth of the first picture,
// which is known only after loading.
struct Command {
  std::uint32_t version = kZelFirstGeneration;
  std::uint32_t quality = 90;
  std::optional<std::uint32_t> format;
  std::uint32_t value = 0;
  std::string output;
  std::vector<std::string> inputs;
};

}  // namespace

// Base 0 lets stoll read the prefix: "0x10" gives 16 and "010" gives 8. "12x" is refused because
// only 2 of its 3 characters are used. Parsing in 64 bits lets 0x100000000 be seen as too large
// instead of wrapping to 0, and the exceptions for text without digits or out of range end as
// nothing.
std::optional<std::uint32_t> ParseToolNumber(const std::string& text) {
  try {
    std::size_t used = 0;
    const long long value = std::stoll(text, &used, 0);
    if (used != text.size() || value < 0 || value > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

// The command, or the problem with the command line.
std::optional<Command> Parse(std::span<const std::string> args, std::string* problem) {
  if (args.empty() || args[0] != "zel") {
    *problem = "the command must be zel, make or play";
    return std::nullopt;
  }
  Command command;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--version" || arg == "--quality" || arg == "--format" || arg == "--value") {
      // An option at the end of the line has no value and takes the same path as a value that is
      // no number.
      const std::optional<std::uint32_t> value =
          i + 1 < args.size() ? ParseToolNumber(args[++i]) : std::nullopt;
      if (!value) {
        *problem = arg + " needs a number";
        return std::nullopt;
      }
      if (arg == "--version") command.version = *value;
      if (arg == "--quality") command.quality = *value;
      if (arg == "--format") command.format = *value;
      if (arg == "--value") command.value = *value;
    } else {
      names.push_back(arg);
    }
  }
  // The values are checked after the loop, so the order of options and names does not matter. The
  // test is on the number, so 65536 passes as 0x10000.
  if (command.version != kZelFirstGeneration && command.version != kZelDctWithoutModeWord &&
      command.version != kZelDct) {
    *problem = "the version must be 0, 0x10000 or 0x10001";
    return std::nullopt;
  }
  if (command.quality > 100) {
    *problem = "the quality must be 0 to 100";
    return std::nullopt;
  }
  if (names.size() < 2) {
    *problem = "OUT and at least one IN are needed";
    return std::nullopt;
  }
  // The first name is OUT: "out.zel a.bmp b.bmp" gives two inputs, in frame order.
  command.output = names[0];
  command.inputs.assign(names.begin() + 1, names.end());
  return command;
}

int Fail(std::ostream& err, const std::string& message) {
  err << "error: " << message << "\n";
  return 1;
}

}  // namespace

// Copies the pixels into a picture of its own, so the result stays usable after the bitmap is
// loaded again or the graphics manager is gone.
std::optional<MoviePicture> TakeMoviePicture(std::uint32_t bitmap) {
  ImageDescriptor image;
  if (GetGraphicMngr()->GetBitmapDescriptor(&image, bitmap) == 0 ||
      (image.format != kPixel24 && image.format != kPixel32)) {
    return std::nullopt;
  }
  MoviePicture picture{image.width, image.height, image.format == kPixel24 ? 3u : 4u, {}};
  picture.pixels.reserve(std::size_t{image.width} * image.height * picture.bytes_per_pixel);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Pixels lie 4 bytes apart in the row at both depths. At 24 bits only the first 3 are kept:
      // pixel 2 comes from bytes 8 to 10.
      picture.pixels.insert(picture.pixels.end(), row + 4 * x,
                            row + 4 * x + picture.bytes_per_pixel);
    }
  }
  return picture;
}

namespace {

// The picture as the first-generation decoder delivers it: 4 bytes per pixel, at 24 bits the
// fourth byte 0.
std::vector<std::uint8_t> FourBytesPerPixel(const MoviePicture& picture) {
  if (picture.bytes_per_pixel == 4) return picture.pixels;
  // Two 24-bit pixels, 6 bytes, become 8. The vector starts as zeros and the loop copies 3 bytes
  // per pixel, so bytes 3 and 7 stay 0.
  std::vector<std::uint8_t> pixels(picture.pixels.size() / 3 * 4, 0);
  for (std::size_t i = 0; i < picture.pixels.size() / 3; ++i) {
    std::memcpy(&pixels[4 * i], &picture.pixels[3 * i], 3);
  }
  return pixels;
}

}  // namespace

std::string_view MovieToolUsage() { return kUsage; }

int RunMovieTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Tested before Parse, which would refuse a help word because it is not "zel".
  if (!args.empty() && IsHelpRequest(args[0])) {
    out << kUsage;
    return 0;
  }
  std::string problem;
  const std::optional<Command> command = Parse(args, &problem);
  if (!command) return ReportUsageError(err, "movie", problem, kUsage);

  std::vector<MoviePicture> pictures;
  {
    // The session is needed only while loading. It ends with this block, and the encoding below
    // works on the copies in pictures.
    PictureToolSession session;
    for (const std::string& name : command->inputs) {
      if (LoadPicture(kBitmap, PictureSource{name, std::nullopt, std::nullopt}) != 0) {
        return Fail(err, "cannot load the picture " + name);
      }
      std::optional<MoviePicture> picture = TakeMoviePicture(kBitmap);
      if (!picture) return Fail(err, name + " is neither a 24-bit nor a 32-bit picture");
      // The header made below has one width, height and depth for the whole movie, taken from the
      // first picture, so each later one must agree with it.
      if (!pictures.empty() &&
          (picture->width != pictures[0].width || picture->height != pictures[0].height ||
           picture->bytes_per_pixel != pictures[0].bytes_per_pixel)) {
        return Fail(err, name + " differs from the first picture in size or depth");
      }
      pictures.push_back(std::move(*picture));
    }
  }
  // There is a first picture here: Parse demands at least one input, and a failed load has already
  // returned.
  const MoviePicture& first = pictures[0];
  const std::uint32_t bits = first.bytes_per_pixel * 8;
  const std::uint32_t format = command->format.value_or(bits == 24 ? kPixel24 : kPixel32);

  std::vector<std::vector<std::uint8_t>> frames;
  // Empty until the first frame is encoded, which gives that frame a null pointer in place of an
  // earlier picture. It is used for the first generation only.
  std::vector<std::uint8_t> previous;
  for (const MoviePicture& picture : pictures) {
    std::vector<std::uint8_t> frame;
    if (command->version == kZelFirstGeneration) {
      std::vector<std::uint8_t> pixels = FourBytesPerPixel(picture);
      frame = EncodeFirstGenerationFrame(pixels, previous.empty() ? nullptr : previous.data(),
                                         picture.width, picture.height, bits);
      // Moved only after the encoder has read both buffers; the next picture is encoded against
      // these pixels.
      previous = std::move(pixels);
    } else {
      frame = EncodeDctMovieFrame(picture, command->quality, command->version);
    }
    // An empty frame is how the encoders report failure here, so it must not reach the file.
    if (frame.empty()) return Fail(err, "a frame could not be encoded");
    frames.push_back(std::move(frame));
  }
  // Stored once for all frames, so it has to be made from the same quality that
  // EncodeDctMovieFrame was given.
  const std::vector<std::uint8_t> quantisation = command->version == kZelFirstGeneration
                                                     ? std::vector<std::uint8_t>{}
                                                     : QuantisationBlock(command->quality);
  const ZelHeader header = MakeZelHeader(command->version, first.width, first.height, bits, format,
                                         command->value, static_cast<std::uint32_t>(frames.size()));
  if (!WriteBytes(command->output, MakeZelFile(header, quantisation, frames))) {
    return Fail(err, "cannot write " + command->output);
  }
  out << first.width << " " << first.height << " " << bits << " " << format << " " << frames.size()
      << "\n";
  return 0;
}

}  // namespace kve::tools
