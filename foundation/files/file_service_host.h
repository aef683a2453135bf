// What the file services need from the engine's shell and interpreter: the fatal-error routine,
// message boxes and the list dialog, the message pump, the clock and device around a dialog,
// and the picture decoders of the graphics core. Those parts install their implementation at
// start-up; until then the defaults below answer as a user who cancels everything would. The
// picture decoder is a hook of its own, so that every host decodes with the graphics core's
// decoder once it is installed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kve {

class FileServiceHost {
 public:
  virtual ~FileServiceHost() = default;

  // Ends the engine with a fatal script error that carries the message (in the engine this
  // throws the quit exception and does not return).
  virtual void FatalError(const std::string& message);
  // Ends the engine after the user chose to quit (the quit exception in the engine).
  virtual void QuitEngine();
  // An OK/Cancel box owned by the main window; true for OK.
  virtual bool AskOkCancel(const std::string& caption, const std::string& text);
  // The localised "AREYOUSUREYOUWANTTOQUIT" question, Yes/No with No the default; true for Yes.
  virtual bool AskQuit();
  // The engine's list dialog; the chosen item's index, or nothing when cancelled.
  virtual std::optional<std::size_t> ChooseFromList(const std::string& title,
                                                    const std::string& prompt,
                                                    const std::vector<std::string>& items);
  // Handles pending window messages; false when a quit message came.
  virtual bool PumpMessages();
  // Around a modal dialog: pauses the engine clock and puts the device in dialog mode (true),
  // and undoes both (false).
  virtual void EnterModalDialog(bool entering);
  // The window title, which names the engine to web servers.
  virtual std::string WindowTitle();

  // Decodes a "CompressedBG___" picture into the raw picture form (16-byte header and pixels).
  // Nothing on failure. The default asks the installed picture decoder (nothing without one).
  virtual std::optional<std::vector<std::uint8_t>> DecodePicture(
      std::span<const std::uint8_t> data);
};

// The decoder of compressed pictures, callable from any thread.
using PictureDecoder =
    std::optional<std::vector<std::uint8_t>> (*)(std::span<const std::uint8_t> data);
// Installs the decoder (null: none). At start-up, before other threads run.
void SetPictureDecoder(PictureDecoder decoder);

// The host in use (never null: the defaults when none is installed).
FileServiceHost& GetFileServiceHost();
// Installs a host (null: the defaults again). At start-up, before other threads run.
void SetFileServiceHost(FileServiceHost* host);

}  // namespace kve
