#include "tools/archive_tool.h"

#include <optional>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "tools/archive_writer.h"
#include "tools/file_bytes.h"

namespace kve::tools {
namespace {

constexpr char kUsage[] =
    "usage: arc pack [--format packfile|arc20|dorapggefa10] FOLDER ARCHIVE\n"
    "       arc list ARCHIVE\n"
    "       arc extract ARCHIVE FOLDER\n";

std::optional<ArchiveFormat> ParseFormat(const std::string& name) {
  if (name == "packfile") return ArchiveFormat::kPackFile;
  if (name == "arc20") return ArchiveFormat::kArc20;
  if (name == "dorapggefa10") return ArchiveFormat::kArc20Dorapggefa;
  return std::nullopt;
}

int Pack(ArchiveFormat format, const std::string& folder, const std::string& archive,
         std::ostream& out, std::ostream& err) {
  const std::string engine_folder = platform::PosixToEngineFolder(folder);
  platform::FileResult<std::vector<platform::FolderEntry>> entries =
      platform::ListFolder(engine_folder + "*");
  if (!entries) {
    err << "arc: cannot list " << folder << ": " << entries.error().Describe() << "\n";
    return 1;
  }
  ArchiveWriter writer(format);
  for (const platform::FolderEntry& entry : *entries) {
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

// The archive's records through the engine's own reader.
std::optional<std::vector<ArchiveEntryRecord>> Index(CArchive& chain, const std::string& archive,
                                                     std::ostream& err) {
  std::vector<ArchiveEntryRecord> records;
  if (chain.ChainCopyIndex(&records, archive.c_str()) != kResultOk) {
    err << "arc: " << archive << " is no archive the engine reads\n";
    return std::nullopt;
  }
  return records;
}

int List(const std::string& archive, std::ostream& out, std::ostream& err) {
  CArchive chain;
  const std::string engine_path = platform::PosixToEnginePath(archive);
  std::optional<std::vector<ArchiveEntryRecord>> records = Index(chain, engine_path, err);
  if (!records) return 1;
  std::uint32_t data_base = 0;
  (void)chain.ChainGetDataBase(&data_base, engine_path.c_str());
  out << records->size() << " entries, data from byte " << data_base << "\n";
  for (const ArchiveEntryRecord& record : *records) {
    out << record.offset << "\t" << record.size << "\t" << record.name << "\n";
  }
  return 0;
}

// Entry names become file names in one folder: nothing that leads elsewhere.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

int Extract(const std::string& archive, const std::string& folder, std::ostream& out,
            std::ostream& err) {
  CArchive chain;
  const std::string engine_path = platform::PosixToEnginePath(archive);
  std::optional<std::vector<ArchiveEntryRecord>> records = Index(chain, engine_path, err);
  if (!records) return 1;
  const std::string engine_folder = platform::PosixToEngineFolder(folder);
  if (!platform::CreateFolderChain(engine_folder)) {
    err << "arc: cannot create " << folder << "\n";
    return 1;
  }
  int failures = 0;
  for (const ArchiveEntryRecord& record : *records) {
    if (!IsPlainFileName(record.name)) {
      err << "arc: skipped the entry \"" << record.name << "\": not a plain file name\n";
      ++failures;
      continue;
    }
    std::vector<std::uint8_t> data(record.size);
    std::uint32_t read = chain.ChainRead(data.data(), engine_path.c_str(), record.name, 0, 0);
    if (read != record.size) {
      err << "arc: cannot read the entry " << record.name << "\n";
      ++failures;
      continue;
    }
    platform::FileResult<platform::File> file =
        platform::File::Open(engine_folder + record.name, platform::OpenMode::kCreateAlways);
    if (!file || !file->Write(data.data(), data.size()) || !file->Close()) {
      err << "arc: cannot write " << record.name << "\n";
      ++failures;
    }
  }
  out << "extracted " << records->size() - failures << " of " << records->size() << " entries into "
      << folder << "\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int RunArchiveTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  if (command == "pack") {
    ArchiveFormat format = ArchiveFormat::kArc20;
    std::size_t first = 1;
    if (args.size() >= 2 && args[1] == "--format") {
      std::optional<ArchiveFormat> parsed = args.size() >= 3 ? ParseFormat(args[2]) : std::nullopt;
      if (!parsed) {
        err << kUsage;
        return 2;
      }
      format = *parsed;
      first = 3;
    }
    if (args.size() != first + 2) {
      err << kUsage;
      return 2;
    }
    return Pack(format, args[first], args[first + 1], out, err);
  }
  if (command == "list" && args.size() == 2) return List(args[1], out, err);
  if (command == "extract" && args.size() == 3) return Extract(args[1], args[2], out, err);
  err << kUsage;
  return 2;
}

}  // namespace kve::tools
