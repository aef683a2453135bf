/*
 * Turns the sound instructions of a script into calls on the media services.
 * RegisterSoundInstructions copies the handlers of kRows into the opcode table, and a handler then
 * takes its numbers from the thread's stack, copies texts out of script memory and pushes a result
 * where the instruction has one. Short work is done at once, either by a service function or
 * through Direct, which holds the engine lock around a manager call. Loads that must wait are
 * handed to the thread as a procedure, and the handler then returns kHandlerReexamine in place of
 * kHandlerNext. Most effect loads meet in StartEffectLoad, which expects its caller to have popped
 * the settings above them.
 */
#include "instructions/sound/sound_instructions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/procedures/sound_load_procedures.h"
#include "interpreter/run/engine_run_state.h"
#include "interpreter/services/script_locks.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/vm_thread.h"
#include "media/manager/sound_manager.h"
#include "media/services/cd_audio.h"
#include "media/services/sound_services.h"
#include "media/wavelib/src/kx_header.h"

namespace kve {
namespace {

constexpr std::uint32_t kSoundConstant = 20;
// The weight of one unit of a 16.16 word, not the word for 1.0: 0x18000 is 98304 units and gives
// 1.5.
constexpr double kFixedOne = 1.0 / 65536.0;

// The word is taken as unsigned, so 0xFFFF0000 becomes 65535.0 and not -1.0.
double Fixed(std::uint32_t value) { return value * kFixedOne; }

// For error messages, where an absent archive prints as nothing. The pointer borrows from the
// optional, which must outlive its use.
const char* Text(const std::optional<std::string>& text) { return text ? text->c_str() : ""; }

// Texts at script pointers are read once the row's validators have passed: a bad value is the
// validator's message even when a pointer beside it is bad too.
std::optional<std::string> OptionalTextAt(CThread& t, std::uint32_t pointer) {
  // The view does not own its characters, hence the copy below: the text may be handed to a
  // procedure that runs after this handler has returned.
  const std::optional<std::string_view> text = t.ReadString(pointer);
  // An unreadable text stays distinct from an empty one, because the archive argument may be
  // absent and is passed on as such.
  if (!text) return std::nullopt;
  return std::string(*text);
}

// For file names, where an absent text and an empty one are treated alike.
std::string TextAt(CThread& t, std::uint32_t pointer) {
  return OptionalTextAt(t, pointer).value_or("");
}

// Runs a manager entry point under engine lock 2; its status is not the script's.
template <typename Call>
std::uint32_t Direct(Call call) {
  // The guard lives until the return, so the lock covers the whole call. Callers run their
  // validators before Direct, which keeps fatal reports for bad arguments outside the lock.
  EngineLockGuard guard(EngineLock::kSoundServices);
  call();
  return kHandlerNext;
}

std::uint32_t GetSoundConstant(CThread& t) {
  t.Push(kSoundConstant);
  return kHandlerNext;
}

std::uint32_t SetMusicGroupVolumeInstruction(CThread& t) {
  const std::uint32_t volume = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  SetMusicGroupVolume(channel, volume);
  return kHandlerNext;
}

std::uint32_t SetEffectGroupVolumeInstruction(CThread& t) {
  const std::uint32_t volume = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckVolume(volume, t);
  CheckEffectSoundNumber(effect, t);
  SetEffectGroupVolume(effect, volume);
  return kHandlerNext;
}

std::uint32_t OpenMusicFile(CThread& t) {
  const std::uint32_t volume = t.Pop();
  const std::uint32_t file_pointer = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  const std::string file = TextAt(t, file_pointer);
  // Only these two statuses stop the script; others, failures included, let it go on. The fatal
  // cases have no break because the report does not return.
  switch (PlayMusicFile(channel, file, volume)) {
    case kSoundFileMissing:
      ReportFatalScriptErrorF(t, "指定されたKXファイル [ %s ] は存在しません", file.c_str());
    case kSoundNotPlayable:
      ReportFatalScriptErrorF(t, "指定されたファイル [ %s ] はKXファイルではないようです",
                              file.c_str());
    default:
      return kHandlerNext;
  }
}

// After the run-next-in-background switch the loader opens the music while the thread waits.
std::uint32_t OpenMusic(CThread& t) {
  const std::uint32_t pan = t.Pop();
  const std::uint32_t volume = t.Pop();
  const std::uint32_t file_pointer = t.Pop();
  const std::uint32_t archive_pointer = t.Pop();
  const std::uint32_t channel = t.Pop();
  // The order of the checks decides which message appears when several arguments are bad: pan
  // first, then volume, then channel.
  CheckPan(pan, t);
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  const std::optional<std::string> archive = OptionalTextAt(t, archive_pointer);
  const std::string file = TextAt(t, file_pointer);
  if (GetRunNextInBackground() != 0) {
    // The switch serves one instruction. It is cleared before the procedure is installed, so the
    // next music open runs in the foreground unless the script sets it again.
    SetRunNextInBackground(0);
    t.SetProcedure(std::make_unique<DCProcSetMusic>(&t, channel, archive, file, volume, pan));
    return kHandlerReexamine;
  }
  // Stricter than the file and pair forms: here a status other than kSoundOk is fatal, with a
  // general message for those that have no case of their own.
  switch (PlayMusic(channel, archive, file, volume, pan)) {
    case kSoundOk:
      return kHandlerNext;
    case kSoundFileMissing:
      ReportFatalScriptErrorF(t, "指定されたKXファイル [ %s : %s ] は存在しません", Text(archive),
                              file.c_str());
    case kSoundNotPlayable:
      ReportFatalScriptErrorF(t, "指定されたファイル [ %s : %s ] はKXファイルではないようです",
                              Text(archive), file.c_str());
    default:
      ReportFatalScriptError("オーディオストリームの再生準備に失敗しました", t);
  }
}

std::uint32_t OpenMusicPair(CThread& t) {
  const std::uint32_t pan = t.Pop();
  const std::uint32_t volume = t.Pop();
  const std::uint32_t loop_flag = t.Pop();
  const std::uint32_t loop_pointer = t.Pop();
  const std::uint32_t first_pointer = t.Pop();
  const std::uint32_t archive_pointer = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckPan(pan, t);
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  const std::optional<std::string> archive = OptionalTextAt(t, archive_pointer);
  const std::string first = TextAt(t, first_pointer);
  const std::string loop = TextAt(t, loop_pointer);
  // The loop flag goes through unchecked. As in OpenMusicFile, statuses without a case let the
  // script continue.
  switch (PlayMusicPair(channel, archive, first, loop, loop_flag, volume, pan)) {
    case kSoundFileMissing:
      ReportFatalScriptErrorF(t, "指定されたKXファイル [ %s : %s / %s ] は存在しません",
                              Text(archive), first.c_str(), loop.c_str());
    case kSoundNotPlayable:
      ReportFatalScriptErrorF(t, "指定されたファイル [ %s : %s / %s ] はKXファイルではないようです",
                              Text(archive), first.c_str(), loop.c_str());
    default:
      return kHandlerNext;
  }
}

std::uint32_t SetMusicPlaying(CThread& t) {
  const std::uint32_t flag = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckMusicChannel(channel, t);
  // The script's flag means playing while the manager's means paused, so it is inverted: 0 becomes
  // 1, and 1 or 5 becomes 0.
  return Direct([&] { SoundPauseStream(channel, flag == 0 ? 1 : 0); });
}

// The loop count is written only where the pointer is not null.
std::uint32_t GetMusicStatus(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckMusicChannel(channel, t);
  // Null is a legal argument here and has to be handled before AccessScriptMemory is asked for
  // four bytes at it.
  if (pointer == 0) {
    t.Push(QueryMusic(channel, nullptr));
    return kHandlerNext;
  }
  std::uint8_t* out = AccessScriptMemory(pointer, 4, t);
  std::uint32_t count = 0;
  // The query starts from the script's own value, so if it leaves the count alone the write below
  // puts the same four bytes back.
  std::memcpy(&count, out, 4);
  const std::uint32_t playing = QueryMusic(channel, &count);
  // The pointer is translated again after the query rather than reusing the earlier host address,
  // since script memory may move.
  std::memcpy(AccessScriptMemory(pointer, 4, t), &count, 4);
  t.Push(playing);
  return kHandlerNext;
}

std::uint32_t FadeMusic(CThread& t) {
  const std::uint32_t ms = t.Pop();
  const std::uint32_t volume = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  // Volume and channel have been validated, but the time is passed on as the script gave it.
  return Direct([&] { SoundFadeStream(channel, volume, ms); });
}

std::uint32_t SetMusicPan(CThread& t) {
  const std::uint32_t pan = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckPan(pan, t);
  CheckMusicChannel(channel, t);
  return Direct([&] { SoundSetStreamPan(channel, pan); });
}

std::uint32_t FadeInMusic(CThread& t) {
  const std::uint32_t ms = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckMusicChannel(channel, t);
  return Direct([&] { SoundFadeInStream(channel, ms); });
}

std::uint32_t FadeOutMusic(CThread& t) {
  const std::uint32_t ms = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckMusicChannel(channel, t);
  return Direct([&] { SoundFadeOutStream(channel, ms); });
}

std::uint32_t SetMusicVolume(CThread& t) {
  const std::uint32_t volume = t.Pop();
  const std::uint32_t channel = t.Pop();
  CheckVolume(volume, t);
  CheckMusicChannel(channel, t);
  return Direct([&] { SoundSetStreamVolume(channel, volume); });
}

// The effect, archive and file under the settings the caller popped.
std::uint32_t StartEffectLoad(CThread& t, const EffectSoundSettings& settings) {
  // These three lie beneath the settings, so a caller that has not popped exactly its own settings
  // would shift every argument here.
  const std::uint32_t file_pointer = t.Pop();
  const std::uint32_t archive_pointer = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  const std::optional<std::string> archive = OptionalTextAt(t, archive_pointer);
  const std::string file = TextAt(t, file_pointer);
  // An absent archive is passed as a null pointer, not as an empty string, which keeps the two
  // cases apart for the loader.
  t.SetProcedure(std::make_unique<CProcLoadSound>(&t, effect, archive ? archive->c_str() : nullptr,
                                                  file.c_str(), settings));
  return kHandlerReexamine;
}

// The empty braces take the defaults of EffectSoundSettings: no fade-in, gain and speed 1.0.
// Nothing is popped before the shared part.
std::uint32_t LoadEffect(CThread& t) { return StartEffectLoad(t, {}); }

std::uint32_t LoadEffectWithGain(CThread& t) {
  // Gain is on top with the fade-in time beneath it; 0x8000 gives half gain.
  const double gain = Fixed(t.Pop());
  const std::uint32_t fade_in = t.Pop();
  return StartEffectLoad(t, {fade_in, gain, 1.0});
}

std::uint32_t LoadEffectDoubleSpeed(CThread& t) {
  const double gain = Fixed(t.Pop());
  const std::uint32_t fade_in = t.Pop();
  // The speed is a constant of this instruction, so the script pushes the same five arguments as
  // for LoadEffectWithGain.
  return StartEffectLoad(t, {fade_in, gain, 2.0});
}

std::uint32_t LoadEffectWithSpeed(CThread& t) {
  // Speed is pushed after gain, so it must be popped first; swapping these two lines would
  // silently exchange the values.
  const double speed = Fixed(t.Pop());
  const double gain = Fixed(t.Pop());
  const std::uint32_t fade_in = t.Pop();
  return StartEffectLoad(t, {fade_in, gain, speed});
}

std::uint32_t FreeEffectInstruction(CThread& t) {
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  FreeEffect(effect);
  return kHandlerNext;
}

std::uint32_t PlayEffectInstruction(CThread& t) {
  const std::uint32_t pan = t.Pop();
  const std::uint32_t volume = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckPan(pan, t);
  CheckVolume(volume, t);
  CheckEffectSoundNumber(effect, t);
  const std::uint32_t status = PlayEffect(effect, volume, pan);
  // An effect that is not ready yet still reports its length. Other statuses answer 0 and are not
  // fatal, so a script can go on after a failed play.
  t.Push(status == kSoundOk || status == kSoundNotReady ? GetEffectLengthMs(effect) : 0);
  return kHandlerNext;
}

std::uint32_t StopEffect(CThread& t) {
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  // Capturing by reference is sound because Direct runs the lambda before it returns; a deferred
  // call would need copies.
  return Direct([&] { SoundStopWhole(effect); });
}

std::uint32_t FadeOutEffect(CThread& t) {
  const std::uint32_t ms = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  return Direct([&] { SoundFadeOutWhole(effect, ms); });
}

// The image is copied: the registration reads it on the loader thread while script memory may
// move. The copy holds what the header says the file holds, within the memory behind the
// pointer.
std::uint32_t RegisterEffectData(CThread& t) {
  const double speed = Fixed(t.Pop());
  const double gain = Fixed(t.Pop());
  const std::uint32_t fade_in = t.Pop();
  const std::uint32_t pointer = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  const std::span<const std::uint8_t> memory = TranslatePointer(pointer, t);
  // With less memory than one header, all of it is copied and the procedure receives the short
  // image. Otherwise this is the lower bound for the size below.
  std::size_t size = std::min<std::size_t>(memory.size(), wavelib::kKxHeaderSize);
  // The fixed-size first<> requires at least a whole header in the span, so parsing has to stay
  // inside this test.
  if (memory.size() >= wavelib::kKxHeaderSize) {
    const wavelib::KxHeader header = wavelib::ParseKxHeader(memory.first<wavelib::kKxHeaderSize>());
    // The sum is formed in 64 bits so that it cannot wrap for 32-bit sizes: 0x80000000 twice gives
    // 0x100000000 and not 0.
    const std::uint64_t declared = std::uint64_t{header.header_size} + header.data_size;
    // The declared size is raised to at least one header and then cut to the memory present. A
    // declared 1000 with 600 bytes behind the pointer copies 600; a declared 0 copies just the
    // header.
    size = static_cast<std::size_t>(
        std::min<std::uint64_t>(memory.size(), std::max<std::uint64_t>(declared, size)));
  }
  std::vector<std::uint8_t> image(memory.begin(), memory.begin() + size);
  // The image is moved into the procedure, which then owns it, so the local vector must not be
  // used afterwards.
  t.SetProcedure(std::make_unique<DCProcRgstrSound>(&t, effect, std::move(image),
                                                    EffectSoundSettings{fade_in, gain, speed}));
  return kHandlerReexamine;
}

std::uint32_t SetEffectVolume(CThread& t) {
  const std::uint32_t volume = t.Pop();
  const std::uint32_t effect = t.Pop();
  CheckVolume(volume, t);
  CheckEffectSoundNumber(effect, t);
  return Direct([&] { SoundSetWholeVolume(effect, volume); });
}

std::uint32_t GetEffectLength(CThread& t) {
  const std::uint32_t effect = t.Pop();
  CheckEffectSoundNumber(effect, t);
  t.Push(GetEffectLengthMs(effect));
  return kHandlerNext;
}

std::uint32_t OpenCdAudio(CThread&) {
  CdAudioOpen();
  return kHandlerNext;
}

std::uint32_t CloseCdAudioInstruction(CThread&) {
  CdAudioClose();
  return kHandlerNext;
}

std::uint32_t PlayCdTrack(CThread& t) {
  const std::uint32_t loop_flag = t.Pop();
  const std::uint32_t track = t.Pop();
  // Neither value is validated here; the service's answer goes straight to the script.
  t.Push(CdAudioPlayTrack(track, loop_flag));
  return kHandlerNext;
}

std::uint32_t StopCdAudio(CThread&) {
  CdAudioStop();
  return kHandlerNext;
}

// The mode is written only when it was read.
std::uint32_t GetCdMode(CThread& t) {
  const std::uint32_t pointer = t.Pop();
  std::int32_t mode = 0;
  const std::uint32_t result = CdAudioGetMode(&mode);
  // The pointer is looked at only after a nonzero answer, so on a failed read the script's memory
  // is not touched.
  if (result != 0) std::memcpy(AccessScriptMemory(pointer, 4, t), &mode, 4);
  t.Push(result);
  return kHandlerNext;
}

std::uint32_t PlaySystemSoundInstruction(CThread& t) {
  const std::string file = PopString(t);
  t.Push(PlaySystemSound(file));
  return kHandlerNext;
}

// The size is written out, so an extra row fails to compile. A size larger than the list is
// accepted: the spare rows would have sub 0 and an empty handler, and registration would then
// overwrite slot 0x00. Change the number together with the rows.
constexpr std::array<SoundInstruction, 30> kRows = {{
    {0x00, "GET_SOUND_CONSTANT", GetSoundConstant},
    {0x08, "SET_MUSIC_GROUP_VOLUME", SetMusicGroupVolumeInstruction},
    {0x09, "SET_EFFECT_GROUP_VOLUME", SetEffectGroupVolumeInstruction},
    {0x10, "OPEN_MUSIC_FILE", OpenMusicFile},
    {0x11, "OPEN_MUSIC", OpenMusic},
    {0x12, "OPEN_MUSIC_PAIR", OpenMusicPair},
    {0x14, "SET_MUSIC_PLAYING", SetMusicPlaying},
    {0x15, "GET_MUSIC_STATUS", GetMusicStatus},
    {0x16, "FADE_MUSIC", FadeMusic},
    {0x17, "SET_MUSIC_PAN", SetMusicPan},
    {0x18, "FADE_IN_MUSIC", FadeInMusic},
    {0x19, "FADE_OUT_MUSIC", FadeOutMusic},
    {0x1C, "SET_MUSIC_VOLUME", SetMusicVolume},
    {0x20, "LOAD_EFFECT", LoadEffect},
    {0x21, "LOAD_EFFECT_WITH_GAIN", LoadEffectWithGain},
    {0x22, "FREE_EFFECT", FreeEffectInstruction},
    {0x23, "LOAD_EFFECT_DOUBLE_SPEED", LoadEffectDoubleSpeed},
    {0x24, "PLAY_EFFECT", PlayEffectInstruction},
    {0x25, "STOP_EFFECT", StopEffect},
    {0x26, "FADE_OUT_EFFECT", FadeOutEffect},
    {0x27, "LOAD_EFFECT_WITH_SPEED", LoadEffectWithSpeed},
    {0x28, "REGISTER_EFFECT_DATA", RegisterEffectData},
    {0x2C, "SET_EFFECT_VOLUME", SetEffectVolume},
    {0x2F, "GET_EFFECT_LENGTH", GetEffectLength},
    {0x80, "OPEN_CD_AUDIO", OpenCdAudio},
    {0x81, "CLOSE_CD_AUDIO", CloseCdAudioInstruction},
    {0x84, "PLAY_CD_TRACK", PlayCdTrack},
    {0x85, "STOP_CD_AUDIO", StopCdAudio},
    {0x86, "GET_CD_MODE", GetCdMode},
    {0xC0, "PLAY_SYSTEM_SOUND", PlaySystemSoundInstruction},
}};

}  // namespace

// Refers to static storage and may be kept by the caller.
std::span<const SoundInstruction> SoundInstructions() { return kRows; }

void RegisterSoundInstructions(InstructionTable& sound_a0) {
  // Slots without a row keep what they held before. If two rows shared a sub-opcode, the later one
  // would win.
  for (const SoundInstruction& row : kRows) sound_a0[row.sub] = row.handler;
}

}  // namespace kve
