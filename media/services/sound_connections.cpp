/*
 * Starts and stops the sound library in a fixed order and plugs the sound services into the
 * engine. ConnectSoundServices fills the hooks with lambdas that capture nothing, so they hold no
 * object that could go out of scope. StartSoundLibrary and StopSoundLibrary mirror each other
 * around the fade timer.
 */
#include "media/services/sound_connections.h"

#include "foundation/engine/sound_service_hooks.h"
#include "interpreter/run/main_loop_services.h"
#include "media/manager/sound_manager.h"
#include "media/services/cd_audio.h"
#include "media/services/sound_services.h"
#include "media/wavelib/src/ds_speaker_model.h"
#include "platform/system/debug_output.h"

namespace kve {

void StartSoundLibrary() {
  // Set before the startup, so that the choice of output already knows about the silent fallback.
  wavelib::CDSSpeakerModel::SetSilentOutputWhenAbsent(true);
  if (SoundLibraryStartup() == kSoundOk) SoundFadeTimerStart();
  const platform::AudioDevice* device = wavelib::CDSSpeakerModel::GetAudioDevice();
  if (device != nullptr && device->IsSilent()) {
    platform::WriteDebugOutput(
        u"kve: no sound device could be opened; the game plays without sound\n");
  }
}

void StopSoundLibrary() {
  // The timer goes first, so that no fade step is started on a library being freed.
  SoundFadeTimerStop();
  SoundLibraryShutdown();
}

void CloseCdAudio() { CdAudioClose(); }

void ConnectSoundServices() {
  SoundServiceHooks hooks;
  hooks.play_music = [](std::uint32_t channel, const std::string& archive, const std::string& file,
                        std::uint32_t volume, std::uint32_t pan) {
    // An empty name means no archive; passed on as a name, it would send PlayMusic into the
    // archive search.
    return PlayMusic(channel, archive.empty() ? std::nullopt : std::optional<std::string>(archive),
                     file, volume, pan);
  };
  hooks.register_effect_sound = [](std::uint32_t effect, std::span<const std::uint8_t> image,
                                   std::uint32_t fade_in_ms, double gain, double speed) {
    return RegisterEffectSound(effect, image, fade_in_ms, gain, speed);
  };
  SetSoundServiceHooks(std::move(hooks));
  GetMainLoopServices().reset_sound = [] {
    ResetGroupVolumes();
    ClearEffectHeaders();
  };
}

}  // namespace kve
