// The services of later subsystems that the interpreter calls: loading a data file, the save
// folder, the message box, the engine clock and the font table. Each is a hook that the owning
// subsystem installs at start-up; until then a hook gives the neutral answer documented on it.
// Tests install their own to read from a temporary folder or to answer boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve {

// Loads [archive : name] through the engine's data-file loader. When prompt_for_media is set the
// loader may ask the user for the medium until the file is found. nullopt: the file is missing
// or could not be read. Without a hook every file is missing.
using DataFileLoader = std::function<std::optional<std::vector<std::uint8_t>>(
    std::string_view archive, std::string_view name, bool prompt_for_media)>;
void SetDataFileLoader(DataFileLoader loader);
std::optional<std::vector<std::uint8_t>> LoadScriptDataFile(std::string_view archive,
                                                            std::string_view name,
                                                            bool prompt_for_media);

// The full engine path of a file in the save folder. Without a hook there is no save folder
// (an empty string) and nothing is written there.
using SaveFilePathMaker = std::function<std::string(std::string_view file_name)>;
void SetSaveFilePathMaker(SaveFilePathMaker maker);
std::string MakeSaveFilePath(std::string_view file_name);

// Message box flags (the system's values) that the engine uses.
inline constexpr std::uint32_t kBoxOkCancel = 0x0001;
inline constexpr std::uint32_t kBoxYesNo = 0x0004;
inline constexpr std::uint32_t kBoxIconStop = 0x0010;
inline constexpr std::uint32_t kBoxIconQuestion = 0x0020;
inline constexpr std::uint32_t kBoxIconInformation = 0x0040;
inline constexpr std::uint32_t kBoxDefaultSecond = 0x0100;
inline constexpr std::uint32_t kBoxSystemModal = 0x1000;
// The buttons a box can answer with.
inline constexpr std::int32_t kBoxAnswerOk = 1;
inline constexpr std::int32_t kBoxAnswerCancel = 2;
inline constexpr std::int32_t kBoxAnswerYes = 6;
inline constexpr std::int32_t kBoxAnswerNo = 7;

// Shows a modal message box on the main window (text and caption UTF-8) and returns the button
// pressed. Headless runs install a responder. Without a hook nothing is shown and the answer is
// kBoxAnswerOk.
using MessageBoxHandler = std::function<std::int32_t(
    std::string_view text, std::string_view caption, std::uint32_t flags)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
std::int32_t ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t flags);

// The engine path of a data folder (0 the game's data folder, 1 the media folder,
// kGameFolderNumber the folder the game was started from), ending with "\"; empty when unset.
inline constexpr std::uint32_t kGameFolderNumber = 2;
using DataFolderSource = std::function<std::string(std::uint32_t folder)>;
void SetDataFolderSource(DataFolderSource source);
std::string GetDataFolder(std::uint32_t folder);

// The main window's handle as the platform layer gives it, an opaque non-zero value; 0 without
// a hook (no window).
using MainWindowHandleSource = std::function<std::uintptr_t()>;
void SetMainWindowHandleSource(MainWindowHandleSource source);
std::uintptr_t GetMainWindowHandle();

// The engine clock in milliseconds, 32 bits.
std::uint32_t GetEngineMilliseconds();

// The face name of a font number, or nullopt when the font table has no entry for it. Without a
// hook the table is empty.
using FontFaceNameSource = std::function<std::optional<std::string>(std::int32_t font)>;
void SetFontFaceNameSource(FontFaceNameSource source);
std::optional<std::string> GetFontFaceName(std::int32_t font);

}  // namespace kve
