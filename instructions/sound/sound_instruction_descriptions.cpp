// The descriptions of the sound group's rows; the names are the group's own.
#include "instructions/sound/sound_instruction_descriptions.h"

namespace kve {
namespace {

// The strings of a row read in this order: the arguments, the pushed result, and the action.
// Arguments stand in the order the script pushes them, so the last one listed is on top of the
// stack and is popped first: for $A024 the handler pops pan, then volume, then effect. An empty
// result column means that the handler leaves nothing on the stack, which the script's stack
// balance depends on. Gains and speeds arrive as 16.16 fixed-point words, so 0x10000 stands for
// 1.0. A change to a handler's pops or pushes has to be made here as well.
constexpr InstructionDescription kDescriptions[] = {
    {0xA0, 0x00, nullptr, "", "20", "the sound constant 20"},
    {0xA0, 0x08, nullptr, "channel, volume", "", "set music group volume (SetMusicGroupVolume)"},
    {0xA0, 0x09, nullptr, "effect, volume", "", "set effect group volume (SetEffectGroupVolume)"},
    {0xA0, 0x10, nullptr, "channel, file (ptr), volume", "", "open music file (PlayMusicFile)"},
    {0xA0, 0x11, nullptr, "channel, archive (ptr), file (ptr), volume, pan", "",
     "open music file on the stream channel and play it (PlayMusic; large files open in the "
     "background)"},
    {0xA0, 0x12, nullptr,
     "channel, archive (ptr), first entry (ptr), loop entry (ptr), loop flag, volume, pan", "",
     "open music pair (PlayMusicPair)"},
    {0xA0, 0x14, nullptr, "channel, flag", "",
     "under engine lock 2: SoundPauseStream with pause = (flag is 0): a nonzero flag starts or "
     "resumes, 0 pauses"},
    {0xA0, 0x15, nullptr, "channel, loop count (out ptr, may be null)", "1 playing, 0 not",
     "get music status (QueryMusic)"},
    {0xA0, 0x16, nullptr, "channel, volume, time", "", "under lock 2: SoundFadeStream"},
    {0xA0, 0x17, nullptr, "channel, pan", "", "under lock 2: SoundSetStreamPan"},
    {0xA0, 0x18, nullptr, "channel, time", "", "under lock 2: SoundFadeInStream"},
    {0xA0, 0x19, nullptr, "channel, time", "", "under lock 2: SoundFadeOutStream"},
    {0xA0, 0x1C, nullptr, "channel, volume", "", "under lock 2: SoundSetStreamVolume"},
    {0xA0, 0x20, nullptr, "effect, archive (ptr), file (ptr)", "",
     "a CProcLoadSound with fade-in 0, gain 1.0, speed 1.0 becomes the thread's procedure"},
    {0xA0, 0x21, nullptr, "effect, archive (ptr), file (ptr), fade-in time, gain", "",
     "as $A020 with the fade-in, the gain and speed 1.0"},
    {0xA0, 0x22, nullptr, "effect", "", "free effect (FreeEffect)"},
    {0xA0, 0x23, nullptr, "effect, archive (ptr), file (ptr), fade-in time, gain", "",
     "as $A021 with speed 2.0"},
    {0xA0, 0x24, nullptr, "effect, volume, pan", "length in ms or 0", "play effect (PlayEffect)"},
    {0xA0, 0x25, nullptr, "effect", "", "under lock 2: SoundStopWhole"},
    {0xA0, 0x26, nullptr, "effect, time", "", "under lock 2: SoundFadeOutWhole"},
    {0xA0, 0x27, nullptr, "effect, archive (ptr), file (ptr), fade-in time, gain, speed", "",
     "as $A021 with the given speed"},
    {0xA0, 0x28, nullptr, "effect, data (ptr), fade-in time, gain, speed", "",
     "a DCProcRgstrSound on the 'kx  ' image in script memory becomes the thread's procedure"},
    {0xA0, 0x2C, nullptr, "effect, volume", "", "under lock 2: SoundSetWholeVolume"},
    {0xA0, 0x2F, nullptr, "effect", "length in ms", "get effect length (GetEffectLengthMs)"},
    {0xA0, 0x80, nullptr, "", "", "open cd audio (CdAudioOpen)"},
    {0xA0, 0x81, nullptr, "", "", "close cd audio (CdAudioClose)"},
    {0xA0, 0x84, nullptr, "track, loop flag", "1 or 0", "play cd track (CdAudioPlayTrack)"},
    {0xA0, 0x85, nullptr, "", "", "stop cd audio (CdAudioStop)"},
    {0xA0, 0x86, nullptr, "mode (out ptr)", "1 or 0", "get cd mode (CdAudioGetMode)"},
    {0xA0, 0xC0, nullptr, "file (ptr)", "1 or 0", "play system sound (PlaySystemSound)"},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run and callers may keep it.
// Its length comes from the initializer, so an added row is included without another edit. The
// rows follow the same ascending sub-opcodes as kRows in the instruction file, 30 in both; no
// compile-time check ties the two, so add or remove rows in pairs.
std::span<const InstructionDescription> SoundInstructionDescriptions() { return kDescriptions; }

}  // namespace kve
