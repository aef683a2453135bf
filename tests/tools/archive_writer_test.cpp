/*
 * Builds archives in memory and on disk, then reads them back through the engine's own readers and
 * through the arc command, which runs in-process with string streams for its output. The first
 * tests cover the writer: what it stores in three formats and which names it refuses. The others
 * drive pack, list and extract and check exit code, exact messages and the files left behind.
 * Archives the pack command would refuse to make are built with the writer directly, or by
 * patching its bytes, so that extract and list can be tried on them. Tests that touch the disk
 * work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/dc_archive.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_tool.h"
#include "tools/archive_writer.h"

namespace kve::tools {
namespace {

using testing::TempFolder;

// The archive writer and readers are given paths with backslashes, while std::filesystem and the
// arc command get the native form of the same path.
std::string EnginePath(const std::filesystem::path& path) {
  std::string result = path.string();
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string, the
// same as an empty file.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A few entries of mixed sizes, one of them empty and one with a Shift-JIS name.
struct Sample {
  std::string name;
  std::string data;
};
std::vector<Sample> Samples() {
  std::vector<Sample> samples = {{"launcher._vk", "program"},
                                 {"empty.dat", ""},
                                 {"\x83\x66\x81\x5B\x83\x5E.bin", "kana"},
                                 {"big.bin", std::string(70000, '\0')}};
  // Index 3 is big.bin, so the order of the list matters here. The bytes step by 7 and wrap at 256
  // (byte 37 is 259 - 256 = 3), which makes a read from a wrong offset show up in most cases.
  for (std::size_t i = 0; i < samples[3].data.size(); ++i) {
    samples[3].data[i] = static_cast<char>(i * 7);
  }
  return samples;
}

TEST(ArchiveWriter, EveryFormatReadsBackEntryForEntry) {
  TempFolder temp;
  for (ArchiveFormat format :
       {ArchiveFormat::kPackFile, ArchiveFormat::kArc20, ArchiveFormat::kArc20Dorapggefa}) {
    ArchiveWriter writer(format);
    // Entries get the values 1 to 4 in order; the read-back loop below starts again at 1 and must
    // walk the samples in the same order.
    std::uint64_t field = 1;
    for (const Sample& sample : Samples())
      ASSERT_TRUE(writer.Add(sample.name, sample.data, field++));
    const std::string path = EnginePath(temp.path() / "game.arc");
    ASSERT_TRUE(writer.WriteFile(path));
    std::vector<std::uint8_t> built = writer.Build();
    EXPECT_EQ(Contents(temp.path() / "game.arc"), std::string(built.begin(), built.end()));

    CArchive chain;
    std::vector<ArchiveEntryRecord> records;
    ASSERT_EQ(chain.ChainCopyIndex(&records, path.c_str()), kResultOk);
    ASSERT_EQ(records.size(), Samples().size());
    DCArchive reader;
    const bool arc20 = format != ArchiveFormat::kPackFile;
    std::u16string wide_path(path.begin(), path.end());
    // This reader takes both ARC20 variants and answers a pack file with a bad header result,
    // while the chain above reads all three formats.
    EXPECT_EQ(reader.LoadIndex(wide_path.c_str()), arc20 ? kResultOk : kDCArchiveBadHeader);
    field = 1;
    for (const Sample& sample : Samples()) {
      // The buffer has to be the entry's full size beforehand, since the read with 0, 0 delivers
      // the whole entry and returns its byte count.
      std::string data(sample.data.size(), '\0');
      EXPECT_EQ(chain.ChainRead(data.data(), path.c_str(), sample.name.c_str(), 0, 0),
                sample.data.size());
      EXPECT_EQ(data, sample.data) << sample.name;
      std::uint64_t stored = 0;
      EXPECT_EQ(chain.ChainGetEntryField104(&stored, path.c_str(), sample.name.c_str()), 1u);
      // The pack file format doesn't keep the value: the lookup still succeeds with 1 but yields
      // 0.
      EXPECT_EQ(stored, arc20 ? field : 0u);
      ++field;
    }
    if (arc20) {
      std::string data(7, '\0');
      // The entry was added in lower case, so this also proves that lookup ignores letter case.
      // Unlike the chain's read, this one returns a result code and not a byte count.
      EXPECT_EQ(reader.Read(data.data(), u"LAUNCHER._VK", 0, 0), kResultOk);
      EXPECT_EQ(data, "program");
    }
  }
}

TEST(ArchiveWriter, RefusesNamesThatDoNotFitTheirField) {
  struct Case {
    ArchiveFormat format;
    std::size_t longest;
  } cases[] = {{ArchiveFormat::kPackFile, 15}, {ArchiveFormat::kArc20, 95}};
  for (const Case& c : cases) {
    ArchiveWriter writer(c.format);
    EXPECT_TRUE(writer.Add(std::string(c.longest, 'n'), "x"));
    EXPECT_FALSE(writer.Add(std::string(c.longest + 1, 'n'), "x"));
    EXPECT_FALSE(writer.Add("", "x"));
    // The explicit length 3 keeps the embedded zero; without it the string would end at "a" and be
    // a valid name.
    EXPECT_FALSE(writer.Add(std::string("a\0b", 3), "x"));
    // Refused names leave no entry behind, so just the longest allowed one counts.
    EXPECT_EQ(writer.entry_count(), 1u);
  }
}

TEST(ArchiveTool, PacksListsAndExtractsAFolder) {
  TempFolder temp;
  for (const Sample& sample : Samples()) {
    // The Shift-JIS name starts with 0x83, so its high bit marks it; that leaves three samples,
    // and Title.BMP makes the fourth packed file.
    if (sample.name[0] & 0x80) continue;  // names on disk are UTF-8
    temp.Write("in/" + sample.name, sample.data);
  }
  temp.Write("in/Title.BMP", "picture");
  temp.Write("in/sub/ignored.txt", "not packed");
  const std::string in = (temp.path() / "in").string();
  const std::string archive = (temp.path() / "game.arc").string();
  const std::string out_folder = (temp.path() / "out").string();

  std::ostringstream out, err;
  // Both streams are emptied before each command, so a check sees the output of the latest run
  // alone.
  auto run = [&](std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunArchiveTool(args, out, err);
  };
  ASSERT_EQ(run({"pack", "--format", "packfile", in, archive}), 0) << err.str();
  EXPECT_EQ(out.str(), "packed 4 files into " + archive + "\n");
  // A skipped subfolder is reported on the error stream, but the exit code stays 0.
  EXPECT_EQ(err.str(),
            "arc: skipped the subfolder sub (only the files directly in the folder are packed)\n");
  ASSERT_EQ(run({"list", archive}), 0) << err.str();
  // The columns are offset, size and name, sorted by name, with offsets counted from the start of
  // the data. The empty entry takes no room, so launcher._vk shares its offset 70000, and
  // title.bmp follows at 70000 + 7. Title.BMP was stored in lower case.
  EXPECT_EQ(out.str(),
            "4 entries, data from byte 144\n"
            "0\t70000\tbig.bin\n"
            "70000\t0\tempty.dat\n"
            "70000\t7\tlauncher._vk\n"
            "70007\t7\ttitle.bmp\n");
  ASSERT_EQ(run({"extract", archive, out_folder}), 0) << err.str();
  for (const Sample& sample : Samples()) {
    if (sample.name[0] & 0x80) continue;
    EXPECT_EQ(Contents(temp.path() / "out" / sample.name), sample.data) << sample.name;
  }
  EXPECT_EQ(Contents(temp.path() / "out" / "title.bmp"), "picture");

  EXPECT_EQ(run({"list", (temp.path() / "in" / "big.bin").string()}), 1);
  EXPECT_EQ(err.str(), "arc: " + (temp.path() / "in" / "big.bin").string() +
                           " is no archive the engine reads\n");
  // Sixteen characters is one more than a pack file name may have, so the whole pack command
  // fails.
  temp.Write("long/" + std::string(16, 'n'), "x");
  EXPECT_EQ(run({"pack", "--format", "packfile", (temp.path() / "long").string(), archive}), 1);
}

// Help goes to standard output with exit code 0; a bad command line names what is wrong.
TEST(ArchiveTool, AnswersHelpAndNamesArgumentErrors) {
  // Exit code 2 stands for a bad command line and 1 for a command that was understood but failed,
  // such as the missing archive in the last case.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string first_line;  // of the standard error, or of the output for code 0
  } cases[] = {
      {{"--help"}, 0, "usage: arc pack [--format packfile|arc20|dorapggefa10] FOLDER ARCHIVE"},
      {{}, 2, "arc: no command given"},
      {{"unpack", "a.arc"}, 2, "arc: unknown command \"unpack\""},
      {{"pack", "--format", "zip", "in", "a.arc"},
       2,
       "arc: unknown archive format \"zip\" (packfile, arc20 or dorapggefa10)"},
      {{"pack", "--format"}, 2, "arc: --format needs packfile, arc20 or dorapggefa10"},
      {{"pack", "in"}, 2, "arc: pack needs a FOLDER and an ARCHIVE"},
      {{"list"}, 2, "arc: list needs one ARCHIVE"},
      {{"extract", "a.arc"}, 2, "arc: extract needs an ARCHIVE and a FOLDER"},
      {{"list", "/no/such/missing.arc"}, 1, "arc: no such file: /no/such/missing.arc"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunArchiveTool(c.args, out, err), c.code) << c.first_line;
    const std::string text = c.code == 0 ? out.str() : err.str();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
    // Command line errors also print the usage text after the line that names the problem.
    if (c.code == 2) {
      EXPECT_NE(err.str().find("usage: arc"), std::string::npos) << c.first_line;
    }
  }
}

// Every entry is checked against the file before anything is listed or written: an entry that
// claims more bytes than the file holds makes a damaged archive, not a 4 GiB allocation, and
// list and extract agree on it.
TEST(ArchiveTool, ListAndExtractRefuseEntriesPastTheEndOfTheFile) {
  TempFolder temp;
  ArchiveWriter writer(ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("a.txt", ""));
  std::vector<std::uint8_t> bytes = writer.Build();
  // The offset patched below relies on this layout: 16 bytes of header and one record of 128, with
  // no data after them as the entry is empty. The data therefore starts at byte 144, which is also
  // the end of the file.
  ASSERT_EQ(bytes.size(), 144u);
  const std::uint32_t claimed = 0xFFFFFFF0;
  std::memcpy(bytes.data() + 16 + 100, &claimed, 4);  // the entry's size field
  temp.Write("damaged.arc", std::string(bytes.begin(), bytes.end()));

  const std::string archive = (temp.path() / "damaged.arc").string();
  const std::vector<std::string> commands[] = {{"extract", archive, (temp.path() / "out").string()},
                                               {"list", archive}};
  for (const std::vector<std::string>& args : commands) {
    std::ostringstream out, err;
    EXPECT_EQ(RunArchiveTool(args, out, err), 1) << args[0];
    EXPECT_EQ(err.str(), "arc: " + archive +
                             " is damaged: entry 1 (a.txt) claims 4294967280 bytes at byte 144, "
                             "past the end of the file at byte 144\n");
    EXPECT_EQ(out.str(), "");
  }
  // The check comes before any output, so not even the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "out"));
}

// Names that are one once letter case is folded: pack refuses them; extract reads every entry at
// its own record and keeps the first of such names, the one the engine finds.
TEST(ArchiveTool, NamesThatFoldAlike) {
  TempFolder temp;
  // This needs a file system that tells upper from lower case; elsewhere the second write would
  // replace the first file.
  temp.Write("in/A.txt", "upper");
  temp.Write("in/a.txt", "lower");
  std::ostringstream out, err;
  const std::vector<std::string> pack = {"pack", (temp.path() / "in").string(),
                                         (temp.path() / "x.arc").string()};
  EXPECT_EQ(RunArchiveTool(pack, out, err), 1);
  EXPECT_EQ(err.str(),
            "arc: A.txt and a.txt have the same name once letter case is folded; the engine "
            "would find only one of them\n");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "x.arc"));

  ArchiveWriter writer(ArchiveFormat::kArc20);
  // The writer itself accepts names that fold alike; the refusal above belongs to the pack
  // command.
  ASSERT_TRUE(writer.Add("B.txt", "first"));
  ASSERT_TRUE(writer.Add("b.txt", "second"));
  ASSERT_TRUE(writer.Add("c.txt", "third"));
  ASSERT_TRUE(writer.WriteFile(EnginePath(temp.path() / "twice.arc")));
  out.str("");
  err.str("");
  const std::vector<std::string> extract = {"extract", (temp.path() / "twice.arc").string(),
                                            (temp.path() / "out").string()};
  // A skipped entry makes the exit code 1 even though the other two are extracted.
  EXPECT_EQ(RunArchiveTool(extract, out, err), 1);
  EXPECT_EQ(out.str(), "extracted 2 of 3 entries into " + extract[2] + "\n");
  EXPECT_EQ(err.str(),
            "arc: skipped a second entry named b.txt: the engine finds only the first\n");
  // B.txt is written under its folded name, and its content shows that the later b.txt did not
  // replace it.
  EXPECT_EQ(Contents(temp.path() / "out" / "b.txt"), "first");
  EXPECT_EQ(Contents(temp.path() / "out" / "c.txt"), "third");
}

// Entry names from an archive never lead out of the folder they are extracted into.
TEST(ArchiveTool, ExtractSkipsNamesThatAreNoPlainFileNames) {
  TempFolder temp;
  ArchiveWriter writer(ArchiveFormat::kArc20);
  for (const char* name : {"..\\escape.txt", "../up.txt", "..", "sub\\a.txt", "ok.txt"}) {
    ASSERT_TRUE(writer.Add(name, "x"));
  }
  ASSERT_TRUE(writer.WriteFile(EnginePath(temp.path() / "evil.arc")));
  std::ostringstream out, err;
  std::vector<std::string> args = {"extract", (temp.path() / "evil.arc").string(),
                                   (temp.path() / "out").string()};
  EXPECT_EQ(RunArchiveTool(args, out, err), 1);
  EXPECT_EQ(out.str(), "extracted 1 of 5 entries into " + args[2] + "\n");
  std::vector<std::string> made;
  // The walk starts at the folder above the output folder, so a file that climbed out by one level
  // would be listed too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    made.push_back(std::filesystem::relative(entry.path(), temp.path()).string());
  }
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"evil.arc", "out", "out/ok.txt"}));
}

// A link already in the output folder is refused, never written through; the other entries are
// extracted.
TEST(ArchiveTool, ExtractNeverWritesThroughALink) {
  TempFolder temp;
  const std::filesystem::path victim = temp.Write("victim.txt", "keep me");
  std::filesystem::create_directories(temp.path() / "out");
  std::filesystem::create_symlink(victim, temp.path() / "out" / "linked.txt");
  ArchiveWriter writer(ArchiveFormat::kArc20);
  ASSERT_TRUE(writer.Add("linked.txt", "overwritten"));
  ASSERT_TRUE(writer.Add("plain.txt", "plain"));
  ASSERT_TRUE(writer.WriteFile(EnginePath(temp.path() / "linked.arc")));
  std::ostringstream out, err;
  const std::vector<std::string> args = {"extract", (temp.path() / "linked.arc").string(),
                                         (temp.path() / "out").string()};
  EXPECT_EQ(RunArchiveTool(args, out, err), 1);
  EXPECT_EQ(err.str(), "arc: cannot write linked.txt\n");
  EXPECT_EQ(Contents(victim), "keep me");
  // The link must still be a link: replacing it with a regular file would leave the victim intact
  // but fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(temp.path() / "out" / "linked.txt"));
  EXPECT_EQ(Contents(temp.path() / "out" / "plain.txt"), "plain");
}

}  // namespace
}  // namespace kve::tools
