#include "Orvane/sound_effects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvane/base/debug.h"
#include "Orvane/base/util.h"
#include "Orvane/core.h"
#include "Orvane/lua_host.h"
#include "Wexel/Base.h"

#define ORVANE_UNIT "Orvane/core"

namespace {

using SoundKey = std::pair<std::string, float>;
using SoundCache = std::map<SoundKey, std::unique_ptr<SoundSample>>;

// Made on first use, after the sound system: at exit the samples go before
// it does.
SoundCache& Sounds() {
  static SoundCache sounds;
  return sounds;
}

std::vector<SoundSource>& FireAndForgetSources() {
  static std::vector<SoundSource> fire_and_forget_sources;
  return fire_and_forget_sources;
}

bool IsSoundOn() { return sound_manager() && sound_manager()->IsInitialized(); }

// Another volume of a sound shares the decoded samples: a long piece faded
// in would otherwise be read, decoded and held once per step.
const SoundSample* LoadedAtAnyVolume(const SoundCache& sounds, const std::string& name) {
  for (auto it = sounds.lower_bound(SoundKey(name, -INFINITY));
       it != sounds.end() && it->first.first == name; ++it) {
    if (it->second) return it->second.get();
  }
  return nullptr;
}

}  // namespace

float QuantizeVolume(float volume) {
  // NaN would break the cache's ordering.
  if (std::isnan(volume)) return 0;
  // The device plays nothing louder than 1 nor softer than silence; without
  // the bounds every new distance of a far sound would add a cache entry.
  return std::clamp(static_cast<float>(std::ceil(volume * 16) / 16), 0.0f, 1.0f);
}

std::unique_ptr<SoundSample> LoadSoundEffect(const std::string& name, float volume) {
  std::vector<std::string> tried;
  std::string refused;
  for (const char* extension : {".caf", ".ogg", ".wav", ".flac"}) {
    tried.push_back("data/" + name + extension);
    std::string why;
    std::unique_ptr<SoundSample> sample =
        SoundSample::Load(InputStream(tried.back()), false, volume, &why);
    if (sample) return sample;
    // A file that is there but refused is not a missing one.
    if (!why.empty() && refused.empty()) refused = tried.back() + " cannot be played: " + why;
  }
  if (!refused.empty()) {
    WX_LOG(ORVANE_UNIT, "Sound file for %s: %s", name.c_str(), refused.c_str());
  } else {
    WX_LOG(ORVANE_UNIT, "No sound file for %s: tried %s", name.c_str(),
           TriedPathsText(tried).c_str());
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

  SoundCache& sounds = Sounds();
  std::unique_ptr<SoundSample>& sample = sounds[std::make_pair(sname, vol)];
  if (!sample) {
    const SoundSample* loaded = LoadedAtAnyVolume(sounds, sname);
    sample = loaded ? loaded->AtVolume(vol) : LoadSoundEffect(sname, vol);
  }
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

SoundCacheUsage GetSoundCacheUsage() {
  SoundCacheUsage usage;
  std::set<const DriverSound*> decoded;
  for (const auto& [key, sample] : Sounds()) {
    ++usage.entries;
    if (sample && decoded.insert(&sample->sound()).second) {
      usage.decoded_bytes += sample->sound().bytes();
    }
  }
  usage.decoded_sounds = decoded.size();
  return usage;
}
