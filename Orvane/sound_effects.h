// Sound effects by name: samples loaded from data/ on first use and kept for
// the whole run, one per name and volume, the volumes of a name sharing one
// decoded sound.
#pragma once

#include <memory>
#include <string>

#include "Wexel/sound/Sound.h"

// Rounds up to the next 1/16 within 0..1, so one sound has at most 17 cache
// entries; NaN is 0.
float QuantizeVolume(float volume);

// The first of data/<name>.caf, .ogg, .wav, .flac that loads. Null when none
// does and sound is off; with sound on, a missing sound fails a CHECK.
std::unique_ptr<SoundSample> LoadSoundEffect(const std::string& name, float volume);
// Plays the cached sample, loading it first; a source without a channel when
// sound is off.
SoundSource PlaySoundEffect(const std::string& name, float volume, bool loop);

// Plays once; the engine keeps the source until the sound has ended.
void PlaySound_Core(const std::string& name, float volume);
// The script owns the new source: collecting it does not stop the sound.
SoundSource* ControlSound_Core(const std::string& name, float volume, bool loop);

// Stops the fire-and-forget sounds and frees every cached sample; before
// the sound system goes.
void ReleaseSoundEffects();

// What the cache holds, for tests and benchmarks: entries (null ones too),
// and the distinct decoded sounds with their bytes.
struct SoundCacheUsage {
  size_t entries = 0;
  size_t decoded_sounds = 0;
  size_t decoded_bytes = 0;
};
SoundCacheUsage GetSoundCacheUsage();
