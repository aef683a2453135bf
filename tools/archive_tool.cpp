/*
 * Carries out the pack, list and extract commands. RunArchiveTool checks the arguments and hands
 * over to one function per command, which reports its errors to err and returns the exit code.
 * Packing goes through ArchiveWriter; listing and extracting both begin with OpenChecked, which
 * takes the index from the engine's own CArchive and refuses the archive unless every entry lies
 * within the file. Paths arrive in Linux form and are converted for the platform and archive code,
 * while messages show them as they were given.
 */
#include "tools/archive_tool.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/archives/lookup_key.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "tools/archive_writer.h"
#include "tools/file_bytes.h"
#include "tools/tool_usage.h"

namespace kve::tools {
namespace {

constexpr char kUsage[] =
    "usage: arc pack [--format packfile|arc20|dorapggefa10] FOLDER ARCHIVE\n"
    "       arc list ARCHIVE\n"
    "       arc extract ARCHIVE FOLDER\n"
    "\n"
    "pack     packs the files directly in FOLDER into ARCHIVE (ARC20 unless --format says)\n"
    "list     shows the entries of ARCHIVE as the engine reads them: offset, size, name\n"
    "extract  writes every entry of ARCHIVE as a file into FOLDER\n";

// Adds the tool's name and usage text to the shared report, whose result becomes the exit code.
int UsageError(std::ostream& err, const std::string& problem) {
  return ReportUsageError(err, "arc", problem, kUsage);
}

std::optional<ArchiveFormat> ParseFormat(const std::string& name) {
  if (name == "packfile") return ArchiveFormat::kPackFile;
  if (name == "arc20") return ArchiveFormat::kArc20;
  if (name == "dorapggefa10") return ArchiveFormat::kArc20Dorapggefa;
  return std::nullopt;
}

// Collects the whole folder in memory and opens the archive only at the end, so a name clash or an
// unreadable file leaves an existing archive as it was.
int Pack(ArchiveFormat format, const std::string& folder, const std::string& archive,
         std::ostream& out, std::ostream& err) {
  // File names are appended to this string directly, so it has to end in a separator.
  const std::string engine_folder = platform::PosixToEngineFolder(folder);
  platform::FileResult<std::vector<platform::FolderEntry>> entries =
      platform::ListFolder(engine_folder + "*");
  if (!entries) {
    err << "arc: cannot list " << folder << ": " << entries.error().Describe() << "\n";
    return 1;
  }
  ArchiveWriter writer(format);
  // The engine finds an entry by its name with the letters folded: two names that fold alike
  // would leave one entry out of its reach.
  std::map<std::string, std::string> folded_names;
  // The names get a pass of their own so that a clash is found before any file is read.
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.info.kind != platform::EntryKind::kFile) continue;
    // When the key is taken, emplace changes nothing and returns the earlier pair, so the message
    // can name both files.
    const auto [taken, added] = folded_names.emplace(Utf8LookupKey(entry.name.c_str()), entry.name);
    if (!added) {
      err << "arc: " << taken->second << " and " << entry.name
          << " have the same name once letter case is folded; the engine would find only one of "
             "them\n";
      return 1;
    }
  }
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.info.kind == platform::EntryKind::kFolder) {
      err << "arc: skipped the subfolder " << entry.name
          << " (only the files directly in the folder are packed)\n";
      continue;
    }
    // What is neither file nor folder is passed over without a message.
    if (entry.info.kind != platform::EntryKind::kFile) continue;
    std::optional<std::vector<std::uint8_t>> data = ReadFileBytes(engine_folder + entry.name);
    if (!data) {
      err << "arc: cannot read " << entry.name << "\n";
      return 1;
    }
    if (!writer.Add(entry.name, *data)) {
      err << "arc: " << entry.name << " does not fit the archive (name or size too long)\n";
      return 1;
    }
  }
  if (!writer.WriteFile(platform::PosixToEnginePath(archive))) {
    err << "arc: cannot write " << archive << "\n";
    return 1;
  }
  out << "packed " << writer.entry_count() << " files into " << archive << "\n";
  return 0;
}

// The archive's records through the engine's own reader; the archive is a Linux path.
std::optional<std::vector<ArchiveEntryRecord>> Index(CArchive& chain, const std::string& archive,
                                                     std::ostream& err) {
  const std::string engine_path = platform::PosixToEnginePath(archive);
  // Tested first so that a mistyped path gets its own message instead of the one about the format.
  if (!platform::FileExists(engine_path)) {
    err << "arc: no such file: " << archive << "\n";
    return std::nullopt;
  }
  std::vector<ArchiveEntryRecord> records;
  if (chain.ChainCopyIndex(&records, engine_path.c_str()) != kResultOk) {
    err << "arc: " << archive << " is no archive the engine reads\n";
    return std::nullopt;
  }
  return records;
}

// The byte of the file from which entry offsets count. OpenChecked asks the same chain that has
// just read the index.
std::uint32_t DataBase(CArchive& chain, const std::string& archive) {
  std::uint32_t data_base = 0;
  (void)chain.ChainGetDataBase(&data_base, platform::PosixToEnginePath(archive).c_str());
  return data_base;
}

// Entry names become file names in one folder: nothing that leads elsewhere.
bool IsPlainFileName(std::string_view name) {
  // The name is appended to the target folder, so both kinds of slash and the colon are refused:
  // "a.txt" passes, "../a.txt" and "x/a.txt" do not.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

// False, after saying which, when an entry's data does not lie within the file.
bool EntriesLieInTheFile(std::span<const ArchiveEntryRecord> records, std::uint64_t data_base,
                         std::uint64_t file_size, const std::string& archive, std::ostream& err) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ArchiveEntryRecord& record = records[i];
    // With data from byte 200, an entry at offset 100 with 50 bytes ends at 350: a file of 350
    // bytes holds it, one of 349 does not.
    const std::uint64_t end = data_base + record.offset + record.size;
    if (end > file_size) {
      err << "arc: " << archive << " is damaged: entry " << i + 1 << " (" << record.name
          << ") claims " << record.size << " bytes at byte " << data_base + record.offset
          << ", past the end of the file at byte " << file_size << "\n";
      return false;
    }
  }
  return true;
}

// An archive whose index the engine reads and whose every entry lies within the file.
struct CheckedArchive {
  std::vector<ArchiveEntryRecord> records;
  std::uint64_t data_base = 0;
  // Open for reading; this is the handle whose size the entries were checked against.
  platform::File file;
};

// The archive, or nothing after saying why it is refused.
std::optional<CheckedArchive> OpenChecked(const std::string& archive, std::ostream& err) {
  CArchive chain;
  std::optional<std::vector<ArchiveEntryRecord>> records = Index(chain, archive, err);
  if (!records) return std::nullopt;
  platform::FileResult<platform::File> source =
      platform::File::Open(platform::PosixToEnginePath(archive), platform::OpenMode::kRead);
  // A failed open is passed on as a failed size, so one test covers both and source holds a file
  // from there on.
  platform::FileResult<std::uint64_t> file_size =
      source ? source->Size() : platform::FileResult<std::uint64_t>(source.error());
  if (!file_size) {
    err << "arc: cannot read " << archive << ": " << file_size.error().Describe() << "\n";
    return std::nullopt;
  }
  const std::uint64_t data_base = DataBase(chain, archive);
  // Has to come before an entry's size is used: Extract allocates a buffer of that size, and this
  // check bounds it by the size of the file.
  if (!EntriesLieInTheFile(*records, data_base, *file_size, archive, err)) return std::nullopt;
  return CheckedArchive{std::move(*records), data_base, std::move(*source)};
}

// A damaged archive is refused here as extract refuses it: a listing would show entries that
// cannot be read.
int List(const std::string& archive, std::ostream& out, std::ostream& err) {
  std::optional<CheckedArchive> checked = OpenChecked(archive, err);
  if (!checked) return 1;
  out << checked->records.size() << " entries, data from byte " << checked->data_base << "\n";
  for (const ArchiveEntryRecord& record : checked->records) {
    // The offset is printed as stored, relative to the data start in the heading: offset 100 with
    // data from byte 200 is byte 300 of the file.
    out << record.offset << "\t" << record.size << "\t" << record.name << "\n";
  }
  return 0;
}

// An entry that cannot be extracted is reported and counted while the others go on. A refused
// archive or a folder that cannot be created ends the command before any entry is written.
int Extract(const std::string& archive, const std::string& folder, std::ostream& out,
            std::ostream& err) {
  std::optional<CheckedArchive> checked = OpenChecked(archive, err);
  if (!checked) return 1;
  const std::vector<ArchiveEntryRecord>& records = checked->records;

  const std::string engine_folder = platform::PosixToEngineFolder(folder);
  if (!platform::CreateFolderChain(engine_folder)) {
    err << "arc: cannot create " << folder << "\n";
    return 1;
  }
  // Each entry is read at its own record's place; of entries whose names are one key, the engine
  // reaches only the first.
  std::set<std::string> written;
  std::size_t failures = 0;
  for (const ArchiveEntryRecord& record : records) {
    if (!IsPlainFileName(record.name)) {
      err << "arc: skipped the entry \"" << record.name << "\": not a plain file name\n";
      ++failures;
      continue;
    }
    // The key is entered before the data is read, so a later entry with the same key is skipped
    // even if the first one then fails.
    if (!written.insert(Utf8LookupKey(record.name)).second) {
      err << "arc: skipped a second entry named " << record.name
          << ": the engine finds only the first\n";
      ++failures;
      continue;
    }
    std::vector<std::uint8_t> data(record.size);
    platform::FileResult<std::size_t> read =
        checked->file.ReadAt(checked->data_base + record.offset, data.data(), data.size());
    // A short read counts as a failure too, so a partly filled buffer is not written out.
    if (!read || *read != data.size()) {
      err << "arc: cannot read the entry " << record.name << "\n";
      ++failures;
      continue;
    }
    // A link already in the folder is refused, never written through.
    platform::FileResult<platform::File> file =
        platform::File::Open(engine_folder + record.name, platform::OpenMode::kCreateAlwaysNoLink);
    // The tests stop at the first failure. Close is among them because a write error may show only
    // there.
    if (!file || !file->Write(data.data(), data.size()) || !file->Close()) {
      err << "arc: cannot write " << record.name << "\n";
      ++failures;
    }
  }
  out << "extracted " << records.size() - failures << " of " << records.size() << " entries into "
      << folder << "\n";
  // Skipped entries count as failures, so a script can tell from the exit code that the folder is
  // incomplete.
  return failures == 0 ? 0 : 1;
}

}  // namespace

// Operands are counted exactly before a command runs, so a surplus argument is an error and is not
// ignored.
int RunArchiveTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return UsageError(err, "no command given");
  const std::string& command = args[0];
  if (IsHelpRequest(command)) {
    out << kUsage;
    return 0;
  }
  if (command == "pack") {
    ArchiveFormat format = ArchiveFormat::kArc20;
    // Index of the FOLDER argument: 1 without --format, 3 with it. "pack --format arc20 F A" has
    // five arguments, which is 3 + 2.
    std::size_t first = 1;
    // The option is recognised only directly after the command; elsewhere it counts as an operand.
    if (args.size() >= 2 && args[1] == "--format") {
      if (args.size() < 3) return UsageError(err, "--format needs packfile, arc20 or dorapggefa10");
      std::optional<ArchiveFormat> parsed = ParseFormat(args[2]);
      if (!parsed) {
        return UsageError(
            err, "unknown archive format \"" + args[2] + "\" (packfile, arc20 or dorapggefa10)");
      }
      format = *parsed;
      first = 3;
    }
    if (args.size() != first + 2) return UsageError(err, "pack needs a FOLDER and an ARCHIVE");
    return Pack(format, args[first], args[first + 1], out, err);
  }
  if (command == "list") {
    if (args.size() != 2) return UsageError(err, "list needs one ARCHIVE");
    return List(args[1], out, err);
  }
  if (command == "extract") {
    if (args.size() != 3) return UsageError(err, "extract needs an ARCHIVE and a FOLDER");
    return Extract(args[1], args[2], out, err);
  }
  return UsageError(err, "unknown command \"" + command + "\"");
}

}  // namespace kve::tools
