// Writes the seed corpus of every fuzz target, made by our own tools and writers, so that a run
// starts from real structure: archives of each index format, containers of each kind, save files,
// program images, text tables and engine text. Each seed is shaped as its target reads its input
// (for most targets a leading byte that chooses the form).
//
//   make_seed_corpus FOLDER   writes FOLDER/<target>/<seed> for every target
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/dcfs_container.h"
#include "foundation/containers/sdc_container.h"
#include "foundation/files/engine_folders.h"
#include "foundation/numeric/little_endian.h"
#include "foundation/saves/dc_flag.h"
#include "foundation/saves/save_data_area.h"
#include "foundation/saves/save_file_hooks.h"
#include "foundation/saves/save_slot.h"
#include "foundation/saves/system_save_file.h"
#include "platform/files/path.h"
#include "tests/support/benchmark_programs.h"
#include "tools/archive_writer.h"
#include "tools/dsc_encoder.h"
#include "tools/hash_list_writer.h"
#include "tools/script_assembler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Prefixed(std::uint8_t form, std::span<const std::uint8_t> bytes) {
  Bytes out{form};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Corpus {
 public:
  explicit Corpus(fs::path folder) : folder_(std::move(folder)) {}

  void Add(const std::string& target, const std::string& seed,
           std::span<const std::uint8_t> bytes) {
    fs::create_directories(folder_ / target);
    std::ofstream out(folder_ / target / seed, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_seed_corpus: cannot write %s/%s\n", target.c_str(), seed.c_str());
      ok_ = false;
    }
  }
  bool ok() const { return ok_; }

 private:
  fs::path folder_;
  bool ok_ = true;
};

// Words of the sample texts, in Shift-JIS, UTF-8 and ASCII.
const std::string_view kSjisText = "\x82\xA0\x82\xA2\x83\x41\x5C\x95\x5C\x8E\xA6";
const std::string_view kUtf8Text = "\xE3\x81\x82\xE3\x81\x84-\xF0\x9F\x98\x80 ab\\c";

void EngineStrings(Corpus& corpus) {
  // Byte 0: bit 0 the text mode; the rest splits into the text and the pattern source.
  corpus.Add("engine_strings", "sjis", Prefixed(0, Text(std::string(kSjisText) + "\x82\xA0")));
  corpus.Add("engine_strings", "utf8", Prefixed(1, Text(std::string(kUtf8Text) + "\xE3\x81\x82")));
  corpus.Add("engine_strings", "ascii", Prefixed(0, Text("a-b-c  d%d%s%x-")));
}

Bytes SampleData(std::size_t size) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
  return data;
}

void Containers(Corpus& corpus) {
  const Bytes sample = SampleData(3000);
  corpus.Add("dsc", "text", kve::tools::DscEncode(Text("the quick brown fox, the quick dog"), 7));
  corpus.Add("dsc", "sample", kve::tools::DscEncode(sample, 11));

  Bytes sdc(kve::SdcContainerBound(sample.size()));
  sdc.resize(kve::WriteSdcContainer(sdc, sample, 5));
  corpus.Add("sdc", "sample", sdc);

  // The DCFS target reads its whole input as a container.
  const std::uint32_t frame_size = 64;
  const std::uint32_t frame_count = 8;
  Bytes frames(frame_size * frame_count);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::uint8_t>(i / 24);
  Bytes dcfs(kve::DcfsEncodeBound(frame_size, frame_count));
  std::size_t dcfs_size = 0;
  if (kve::DcfsEncode(dcfs, dcfs_size, frames, frame_size, frame_count) == 0) {
    dcfs.resize(dcfs_size);
    corpus.Add("dcfs", "frames", dcfs);
  }
}

void Archives(Corpus& corpus) {
  using kve::tools::ArchiveFormat;
  struct Form {
    const char* name;
    ArchiveFormat format;
  };
  const Form forms[] = {
      {"packfile", ArchiveFormat::kPackFile},
      {"arc20", ArchiveFormat::kArc20},
      {"dorapggefa10", ArchiveFormat::kArc20Dorapggefa},
  };
  for (const Form& form : forms) {
    kve::tools::ArchiveWriter writer(form.format);
    writer.Add("launcher._vk", Text("program"));
    writer.Add("bg001.bmp", SampleData(300));
    writer.Add("empty.txt", Text(""));
    // Byte 0 chooses the signature put in front: 0 keeps the bytes as they are.
    corpus.Add("archive_index", form.name, Prefixed(0, writer.Build()));
  }
}

void Dictionaries(Corpus& corpus) {
  // A group text block: u32 group count, then per group its name, u32 entry count, key and value.
  Bytes block(4);
  kve::WriteU32Le(block.data(), 2);
  auto text = [&block](std::string_view t) {
    block.insert(block.end(), t.begin(), t.end());
    block.push_back(0);
  };
  auto count = [&block](std::uint32_t n) {
    block.resize(block.size() + 4);
    kve::WriteU32Le(block.data() + block.size() - 4, n);
  };
  text("menu");
  count(2);
  text("k");
  text("Start");
  text("quit");
  text(kSjisText);
  text("g");
  count(1);
  text("k");
  text(kUtf8Text);
  corpus.Add("dictionary", "group_texts", block);
  corpus.Add(
      "dictionary", "localised_texts",
      Text("// texts\nK=Yes\nAREYOUSUREYOUWANTTOQUIT=Are you sure?\n[0411]\nK=\x82\xCD\x82\xA2\n"));
}

// Composite picture names: parts with positions, operations and levels in decimal and hexadecimal,
// both separators, spaces, and a part without a file name.
void CompositeNames(Corpus& corpus) {
  corpus.Add("composite_name", "plain", Text("base.bg"));
  corpus.Add("composite_name", "placed", Text("base.bg/face.bg,100,50,1,128"));
  corpus.Add("composite_name", "hexadecimal", Text("base.bg/face.bg,-0x10,8>0xFF>300"));
  corpus.Add("composite_name", "spaces", Text(" base.bg / eyes.bg > 3 ,x,,-/mouth.bg,1,2,7,256"));
  corpus.Add("composite_name", "empty_part", Text("base.bg/ /x.bg"));
}

// Lines of words and readings, a NUL, then a text to search: in UTF-8 and in Shift-JIS (whose
// second bytes can be backslashes).
void RubyWords(Corpus& corpus) {
  const std::string utf8_lines =
      "\xE6\xBC\xA2\xE5\xAD\x97\\\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98\n"
      "\xE6\xBC\xA2\\\xE3\x81\x8B\xE3\x82\x93\nno separator\n\\empty word\nword\\";
  const std::string utf8_text =
      "<b>\xE6\xBC\xA2\xE5\xAD\x97</b>\xE3\x81\xAE\xE6\xBC\xA2\xE6\xBC\xA2\xE5\xAD\x97";
  corpus.Add("ruby_words", "utf8", Text(utf8_lines + '\0' + utf8_text));
  const std::string sjis_lines =
      "\x95\x5C\x8E\xA6\\\x82\xD0\x82\xE5\x82\xA4\x82\xB6\n"
      "\x8A\xBF\x8E\x9A\\\x82\xA9\x82\xF1\x82\xB6";
  const std::string sjis_text = "\x95\x5C\x8E\xA6\x82\xCC\x8A\xBF\x8E\x9A\x95\x5C\x8E\xA6";
  corpus.Add("ruby_words", "sjis", Text(sjis_lines + '\0' + sjis_text));
}

void Flags(Corpus& corpus) {
  kve::DCFlag flags;
  const std::uint8_t seen[] = {0xA5, 0x5A, 0x0F};
  flags.Store("seen", 20, seen);
  flags.Store("route", 3, seen);
  corpus.Add("flag_restore", "two_arrays", flags.Serialise());
}

void Programs(Corpus& corpus) {
  using kve::tools::Label;
  using kve::tools::ScriptAssembler;
  {
    // Arithmetic, a branch over code and a return.
    ScriptAssembler s;
    const Label end = s.NewLabel();
    s.Emit("push_i8", {std::int64_t{2}}).Emit("push_i16", {std::int64_t{300}}).Emit("add");
    s.Emit("push_i8", {std::int64_t{1}}).Emit("branch_if_to", {std::int64_t{8}, end});
    s.Emit("push_i32", {std::int64_t{0x12345678}});
    s.Bind(end);
    s.Emit("ret");
    corpus.Add("program_image", "branch", kve::tools::MakeProgramImage(s.Finish()));
  }
  {
    // Code bytes copied onto the stack and read back, then a call through user instruction 0.
    ScriptAssembler s;
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    s.Emit("push_stack_pointer", {std::int64_t{8}});
    s.CopyCodeBytes(bytes);
    s.Byte(0xFF).Byte(0x00);
    s.Emit("ret");
    corpus.Add("program_image", "copy_and_call", kve::tools::MakeProgramImage(s.Finish(), 24));
  }
}

// Inputs of the dispatch loop fuzzer: the header (4096 evaluation words, a 256-byte stack area,
// SP 0, up to 2047 instructions, raw code, nothing pushed), the stack area's bytes, then the code
// of the benchmark programs in small forms; and one input of compiled-looking pieces.
void DispatchPrograms(Corpus& corpus) {
  const auto input = [](std::uint8_t flags, std::span<const std::uint8_t> code) {
    Bytes out = {5, 4, 0, 0, 0xFE, 0x07, flags, 0};
    out.resize(out.size() + 256, 0);
    out.insert(out.end(), code.begin(), code.end());
    return out;
  };
  corpus.Add("dispatch_loop", "sum", input(0, kve::testing::SumProgram(50)));
  corpus.Add("dispatch_loop", "fib", input(0, kve::testing::FibProgram(6)));
  corpus.Add("dispatch_loop", "copy", input(0, kve::testing::CopyProgram(16)));
  // Pieces: push_i8, store_local, push_local, branch_compare_imm, store_local_sum_local, call, ret.
  const std::uint8_t pieces[] = {5,    3, 0, 1, 1,    1,    3, 2, 0xFC, 1, 4, 1, 1,
                                 0xFF, 1, 1, 3, 0x29, 0xF0, 1, 7, 0x02, 8, 5, 9, 8};
  corpus.Add("dispatch_loop", "pieces", input(0x80, pieces));
}

// The decoded system save block with its system data area cut to its first 64 bytes, so that
// the seed stays small: signature, total size, window position, S1 and the save-data part, S2
// and the system data area, then the strings and the flags.
std::optional<Bytes> ShrinkSystemDataArea(const Bytes& block) {
  constexpr std::size_t kKept = 64;
  if (block.size() < 32) return std::nullopt;
  const std::size_t s1 = kve::ReadU32Le(block.data() + 28);
  const std::size_t s2_at = 32 + s1;
  if (block.size() < s2_at + 4) return std::nullopt;
  const std::size_t s2 = kve::ReadU32Le(block.data() + s2_at);
  if (s2 < kKept || block.size() < s2_at + 4 + s2) return std::nullopt;
  Bytes small(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(s2_at + 4 + kKept));
  kve::WriteU32Le(small.data() + s2_at, kKept);
  small.insert(small.end(), block.begin() + static_cast<std::ptrdiff_t>(s2_at + 4 + s2),
               block.end());
  kve::WriteU32Le(small.data() + 16, static_cast<std::uint32_t>(small.size()));
  return small;
}

// The save files as the engine writes them, in a private save folder.
void Saves(Corpus& corpus) {
  const fs::path folder = fs::temp_directory_path() / "kve-seed-saves";
  fs::create_directories(folder);
  const std::string engine_folder = kve::platform::PosixToEngineFolder(folder.string());
  kve::AllocateWorkBuffers();
  kve::SetSaveSlotPayloadSize(0);
  kve::SetSaveFolder(engine_folder.c_str());
  kve::DCFlag flags;
  const std::uint8_t bits[] = {0x81};
  flags.Store("seen", 8, bits);
  kve::SaveFileHooks hooks;
  hooks.system_strings = [] { return std::vector<std::string>{"first", "second"}; };
  hooks.flag_store = [&flags] { return &flags; };
  kve::SetSaveFileHooks(hooks);
  kve::WriteU32Le(kve::GetSystemDataArea().data(), 0x12345678);
  kve::WriteU32Le(kve::GetSaveDataArea().data() + 8, 0x9ABCDEF0);

  if (kve::WriteSystemSaveFile()) {
    const Bytes image = ReadFile(folder / kve::kSystemSaveFileName);
    Bytes block(kve::SdcUncompressedSize(image));
    block.resize(kve::ReadSdcContainer(block, image));
    const std::optional<Bytes> small = ShrinkSystemDataArea(block);
    if (small) {
      // Form 1: the decoded block after the signature and the total size; form 0: the whole
      // file image of that block.
      corpus.Add("save_file", "system_block",
                 Prefixed(1, std::span<const std::uint8_t>(*small).subspan(20)));
      Bytes container(kve::SdcContainerBound(small->size()));
      container.resize(kve::WriteSdcContainer(container, *small, 3));
      corpus.Add("save_file", "system_image", Prefixed(0, container));
    }
  }
  if (kve::WriteSaveSlot(1, "Chapter 1")) {
    corpus.Add("save_file", "slot", Prefixed(3, ReadFile(folder / kve::SaveSlotFileName(1))));
  }
  kve::SetSaveFileHooks({});
  kve::FreeWorkBuffers();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Hash lists over the hash checker's installation in hash_list_fuzzer: its file "data.arc"
// listed with its true digest, then a name that would lead out of the folder.
void HashLists(Corpus& corpus) {
  const fs::path folder = fs::temp_directory_path() / "kve-seed-hash-lists";
  fs::create_directories(folder);
  std::ofstream(folder / "data.arc") << "inside";
  const std::optional<kve::tools::HashListEntry> inside =
      kve::tools::HashFileEntry(kve::platform::PosixToEngineFolder(folder.string()), "data.arc");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (!inside) return;
  const std::vector<std::string> names = {
      "sub\\part.bin", "out\\secret",     "secret",          "..\\outside\\secret",
      "abs\\secret",   "sub\\up\\secret", "/tmp/kve-secret", "sub\\..\\..\\outside\\secret"};
  int number = 0;
  for (const std::string& name : names) {
    const kve::tools::HashListEntry entries[] = {*inside, {name, inside->digest}};
    for (const auto layout :
         {kve::tools::HashListLayout::kVersion1, kve::tools::HashListLayout::kVersion2}) {
      if (std::optional<std::vector<unsigned char>> list =
              kve::tools::BuildHashList(entries, layout)) {
        corpus.Add("hash_list", "list" + std::to_string(number++), *list);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) == "--help") {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: make_seed_corpus FOLDER\n");
    return argc == 2 ? 0 : 2;
  }
  Corpus corpus(argv[1]);
  EngineStrings(corpus);
  Containers(corpus);
  Archives(corpus);
  Dictionaries(corpus);
  RubyWords(corpus);
  CompositeNames(corpus);
  Flags(corpus);
  Programs(corpus);
  DispatchPrograms(corpus);
  Saves(corpus);
  HashLists(corpus);
  if (!corpus.ok()) return 1;
  std::printf("make_seed_corpus: wrote the seeds into %s\n", argv[1]);
  return 0;
}
