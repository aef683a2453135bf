// Creating the missing folders of a path while remembering which ones were created, so that an
// installation or a trial write can take exactly those away again. The record is a tree: each
// created folder hangs below the created folder that holds it, or below the top record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kve {

struct CreatedFolderRecord {
  std::string path;  // the folder as it was created; empty for the top record
  std::unique_ptr<CreatedFolderRecord> first_child;
  std::unique_ptr<CreatedFolderRecord> next;
};

// Makes every level of the UTF-8 engine path exist as a folder, from the top down, recording
// each folder it creates. 1 when the whole path exists afterwards (also for an empty path);
// 0 when a level is a file, when the first level (the drive; the root for a path that starts
// with "\") does not exist, or when a folder cannot be created.
std::uint32_t CreateFolderPath(CreatedFolderRecord* record, const char* path);
// Removes the recorded folders, children before their parents (only empty folders go). 1 when
// every removal succeeded; stops at the first failure with 0.
std::uint32_t RemoveCreatedFolders(CreatedFolderRecord* record);
// Frees the tree below the record, leaving an empty top record.
void FreeInstallRecord(CreatedFolderRecord* record);

}  // namespace kve
