// A game set up for the file-service tests: a data folder, a removable drive E: whose media
// holds the game under "game\", the global archive chain, and a host that records what the
// services would have shown the user.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "foundation/threads/main_thread.h"
#include "platform/files/path.h"
#include "platform/system/debug_output.h"
#include "tests/support/temp_folder.h"

namespace kve::testing {

class RecordingHost : public FileServiceHost {
 public:
  void FatalError(const std::string& message) override { fatal_errors.push_back(message); }
  void QuitEngine() override { ++quits; }
  bool AskOkCancel(const std::string& caption, const std::string& text) override {
    boxes.push_back(caption + "|" + text);
    if (on_box) on_box();
    return answer_ok;
  }
  bool AskQuit() override { return answer_quit; }

  std::vector<std::string> fatal_errors;
  std::vector<std::string> boxes;
  int quits = 0;
  bool answer_ok = false;
  bool answer_quit = true;
  std::function<void()> on_box;
};

// Keeps the debug lines, without their line ends, as UTF-8.
class DebugLines : public platform::DebugOutputTarget {
 public:
  void Write(std::u16string_view text) override {
    std::u16string line(text);
    if (!line.empty() && line.back() == u'\n') line.pop_back();
    std::lock_guard lock(mutex_);
    lines_.push_back(ToMultiByteString(line.c_str(), kEncodingUtf8).value_or("?"));
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class GameFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainThread();
    ResetEngineFolders();
    CreateGlobalArchiveChain();
    SetFileServiceHost(&host);
    platform::SetDebugOutputTargetForTesting(&debug_output);
    ASSERT_TRUE(
        platform::SetDrive('E', media_drive.path().string(), platform::DriveType::kRemovable));
    SetDataFolder(data.EnginePath().c_str());
  }
  void TearDown() override {
    platform::SetDebugOutputTargetForTesting(nullptr);
    SetFileServiceHost(nullptr);
    DestroyGlobalArchiveChain();
    platform::ResetDriveFolders();
    ResetEngineFolders();
  }
  // Makes "E:\game\" the media folder (the drive then holds the marker file).
  void InsertMedia() {
    media_drive.Write("game/marker.txt", "m");
    SetMediaFolder("E:\\game\\", "Insert the disc", "Please insert the game disc.");
  }

  TempFolder data;
  TempFolder media_drive;
  RecordingHost host;
  DebugLines debug_output;
};

}  // namespace kve::testing
