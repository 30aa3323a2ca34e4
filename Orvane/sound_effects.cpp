#include "Orvane/sound_effects.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/core.h"
#include "Orvane/lua_host.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

using SoundKey = std::pair<std::string, float>;

// Made on first use, after the sound system: at exit the samples go before
// it does.
std::map<SoundKey, std::unique_ptr<SoundSample>>& Sounds() {
  static std::map<SoundKey, std::unique_ptr<SoundSample>> sounds;
  return sounds;
}

std::vector<SoundSource>& FireAndForgetSources() {
  static std::vector<SoundSource> fire_and_forget_sources;
  return fire_and_forget_sources;
}

bool IsSoundOn() { return sound_manager() && sound_manager()->IsInitialized(); }

}  // namespace

float QuantizeVolume(float volume) {
  // NaN would break the cache's ordering.
  if (std::isnan(volume)) return 0;
  return static_cast<float>(std::ceil(volume * 16) / 16);
}

std::unique_ptr<SoundSample> LoadSoundEffect(const std::string& name, float volume) {
  for (const char* extension : {".caf", ".ogg", ".wav", ".flac"}) {
    std::unique_ptr<SoundSample> sample =
        SoundSample::Load(InputStream("data/" + name + extension), false, volume);
    if (sample) return sample;
  }
  WX_LOG(ORVANE_UNIT, "Cannot find sound effect %s\n", name.c_str());
  if (IsSoundOn()) CHECK(0);
  return nullptr;
}

SoundSource PlaySoundEffect(const std::string& sname, float volume, bool loop) {
  const float vol = QuantizeVolume(volume);

  std::vector<SoundSource>& sources = FireAndForgetSources();
  size_t kept = 0;
  for (SoundSource& source : sources) {
    if (source.IsStopped()) {
      source.Stop();
    } else {
      sources[kept++] = source;
    }
  }
  sources.resize(kept);

  std::map<SoundKey, std::unique_ptr<SoundSample>>& sounds = Sounds();
  std::unique_ptr<SoundSample>& sample = sounds[std::make_pair(sname, vol)];
  if (!sample) sample = LoadSoundEffect(sname, vol);
  if (!sample) {
    if (!IsSoundOn()) return SoundSource();
    // Not reached while a failed load ends the process; kept as a last guard.
    SnapshotLuaState();
    CHECK(sounds[std::make_pair(sname, vol)]);
  }
  return sample->Play(loop, false);
}

void PlaySound_Core(const std::string& name, float volume) {
  FireAndForgetSources().push_back(PlaySoundEffect(name, volume, false));
}

SoundSource* ControlSound_Core(const std::string& name, float volume, bool loop) {
  return new SoundSource(PlaySoundEffect(name, volume, loop));
}

void ReleaseSoundEffects() {
  std::vector<SoundSource>& sources = FireAndForgetSources();
  for (SoundSource& source : sources) source.Stop();
  sources.clear();
  Sounds().clear();  // in key order, as std::map destroys
}
