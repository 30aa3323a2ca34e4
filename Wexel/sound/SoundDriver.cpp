/*
 * Implements the sound driver over OpenAL for playback and libsndfile for decoding. CreateSound
 * decodes a whole in-memory file to interleaved 16-bit PCM, doubles mono into stereo, and uploads
 * it into one OpenAL buffer owned by a DriverSound. SoundOutput owns the device, the context and a
 * fixed pool of sources kept as slots. A SoundChannel names a slot by index and generation, so it
 * goes stale once Update or FindFreeSlot reclaims that slot. The device opens on GetDriverCaps or
 * Init; SetSpeakerMode and SetDSPBufferSize must come before a successful Init. Channels, groups
 * and sounds reach the output through weak pointers and do nothing once it is gone.
 */
#include "Wexel/sound/SoundDriver.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The upper bound Init accepts for max_channels; each channel is one OpenAL source created up
// front.
constexpr int kMaxChannels = 1024;
// Decoded sounds live whole in memory; anything larger is refused rather than
// risking an allocation the size of a hostile header.
constexpr size_t kMaxDecodedBytes = size_t(256) << 20;
// The number of frames per sf_readf_short call; the scratch chunk holds this many frames times the
// channel count.
constexpr sf_count_t kDecodeChunkFrames = 4096;
// The highest sample rate Decode accepts.
constexpr int kMaxSampleRate = 768000;
// Used to derive the refresh rate in Init when the device reports no output frequency.
constexpr int kDefaultOutputRate = 44100;

// Negative volumes also become 0, but there is no upper bound: 2.0 passes through to AL_GAIN
// unchanged.
float ClampVolume(float volume) {
  // Also maps NaN to silence.
  return volume > 0 ? volume : 0.0f;
}

// ---- Decoding from memory through libsndfile's virtual I/O ----

struct MemoryFile {
  // Read and seek keep position within 0..length.
  const unsigned char* data;
  sf_count_t length;
  sf_count_t position;
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->length; }

// Any whence other than SEEK_CUR or SEEK_END counts from 0. For example, with length 100 and
// position 40, SEEK_CUR +70 targets 110, so the call returns -1 and leaves the position unchanged.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile* file = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->length : 0;
  sf_count_t target = base + offset;
  if (target < 0 || target > file->length) return -1;
  file->position = target;
  return target;
}

// The count is clipped to what remains. At position 90 of 100, a request for 32 bytes copies 10;
// at the end it returns 0, which ends the decode.
sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  MemoryFile* file = static_cast<MemoryFile*>(user);
  sf_count_t n = std::max<sf_count_t>(0, std::min(count, file->length - file->position));
  if (n > 0) memcpy(out, file->data + file->position, static_cast<size_t>(n));
  file->position += n;
  return n;
}

// The file is opened with SFM_READ only, so writes report 0 bytes taken.
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// samples holds frames times channels values, one value per channel in each frame.
struct Pcm {
  std::vector<int16_t> samples;  // interleaved
  int channels = 0;
  int rate = 0;
};

// Closes the SNDFILE on every return path out of Decode.
struct SndFileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};

// `why` gets the reason of a refusal: libsndfile's own where it refuses.
SoundResult Decode(const void* data, size_t length, Pcm* pcm, std::string* why) {
  // file is declared before sf, so sf is closed before file goes out of scope while libsndfile
  // still holds a pointer to it.
  MemoryFile file{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(length), 0};
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info;
  // libsndfile requires a zeroed format field when opening for reading.
  memset(&info, 0, sizeof info);
  std::unique_ptr<SNDFILE, SndFileCloser> sf(sf_open_virtual(&io, SFM_READ, &info, &file));
  if (!sf) {
    *why = sf_strerror(nullptr);
    return SoundResult::kErrFormat;
  }
  // Counts of 3 and 5 pass here but are refused later by BufferFormat.
  if (info.channels < 1 || info.channels > 8) {
    *why = std::to_string(info.channels) + " channels, which the device does not play";
    return SoundResult::kErrFormat;
  }
  if (info.samplerate < 1 || info.samplerate > kMaxSampleRate) {
    *why = "a rate of " + std::to_string(info.samplerate) + " Hz, where the device plays 1 to " +
           std::to_string(kMaxSampleRate);
    return SoundResult::kErrFormat;
  }
  // Float files hold -1..1; scale them to the full 16-bit range.
  sf_command(sf.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

  const size_t frame_bytes = sizeof(int16_t) * static_cast<size_t>(info.channels);
  // This bounds the decoded size by frames. For stereo, frame_bytes is 4, so at most 256 MiB / 4 =
  // 67108864 frames are kept.
  const sf_count_t max_frames = static_cast<sf_count_t>(kMaxDecodedBytes / frame_bytes);
  // The header's frame count is only a hint, and a hint bounded by the input.
  if (info.frames > 0) {
    // The reserve is bounded by the input size: a 1000-byte stereo file reserves at most 1000 * 8
    // / 2 = 4000 frames, whatever its header claims.
    sf_count_t hint = std::min({info.frames, max_frames, file.length * 8 / info.channels});
    pcm->samples.reserve(static_cast<size_t>(hint) * info.channels);
  }
  std::vector<int16_t> chunk(static_cast<size_t>(kDecodeChunkFrames) * info.channels);
  sf_count_t total = 0;
  for (;;) {
    sf_count_t got = sf_readf_short(sf.get(), chunk.data(), kDecodeChunkFrames);
    // Zero marks both the end of the data and a failure; sf_error below tells the two apart.
    if (got <= 0) break;
    total += got;
    // The check runs before the insert, so samples never holds more than max_frames frames.
    if (total > max_frames) {
      *why = "more than " + std::to_string(kMaxDecodedBytes >> 20) + " MiB decoded";
      return SoundResult::kErrMemory;
    }
    pcm->samples.insert(pcm->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  if (sf_error(sf.get()) != SF_ERR_NO_ERROR) {
    *why = sf_strerror(sf.get());
    return SoundResult::kErrFormat;
  }
  pcm->channels = info.channels;
  pcm->rate = info.samplerate;
  return SoundResult::kOk;
}

// A mono source would be panned to the centre at about -4.5 dB; doubling it
// into stereo makes it play at its volume, as a stereo file does.
void MonoToStereo(Pcm* pcm) {
  // Each value is written twice: {a, b} becomes {a, a, b, b}.
  std::vector<int16_t> stereo(pcm->samples.size() * 2);
  for (size_t i = 0; i < pcm->samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = pcm->samples[i];
  pcm->samples.swap(stereo);
  pcm->channels = 2;
}

struct ChannelFormat {
  int channels;
  ALenum format;
  bool needs_multichannel_extension;
};

// Mono has no entry because CreateSound converts it to stereo first; 3 and 5 channels have none,
// so BufferFormat returns 0 for them.
const ChannelFormat kChannelFormats[] = {
    {2, AL_FORMAT_STEREO16, false}, {4, AL_FORMAT_QUAD16, true},  {6, AL_FORMAT_51CHN16, true},
    {7, AL_FORMAT_61CHN16, true},   {8, AL_FORMAT_71CHN16, true},
};

// alIsExtensionPresent asks the current context, so the caller must Bind first. A return of 0
// means the count is not listed or needs a missing extension; CreateSound treats it as a refusal.
ALenum BufferFormat(int channels) {
  for (const ChannelFormat& f : kChannelFormats) {
    if (f.channels != channels) continue;
    if (f.needs_multichannel_extension && !alIsExtensionPresent("AL_EXT_MCFORMATS")) return 0;
    return f.format;
  }
  return 0;
}

}  // namespace

// ---- The open device and its channel pool ----

struct SoundOutput {
  // One pooled OpenAL source. in_use, generation and buffer decide which channel handles still
  // reach it.
  struct Slot {
    ALuint source = 0;
    // Starts at 1 and skips 0 when it wraps around (see Reclaim).
    uint32_t generation = 1;
    bool in_use = false;
    bool paused = false;  // the channel's own flag; the master pause is separate
    // Stopping a source that never started leaves it as it was, so the stop
    // is remembered here.
    bool stopped = false;
    // The DriverSound buffer attached while in use; DriverSound's destructor uses it to find the
    // slots that play it.
    ALuint buffer = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<Slot> slots;
  // Buffers deleted here if their DriverSound outlives the output; DriverSound's destructor
  // removes its own entry first.
  std::vector<ALuint> buffers;  // of live sounds
  bool master_paused = false;

  SoundOutput() = default;
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // The steps run in a fixed order: sources are stopped and detached before deletion, since an
  // attached buffer cannot be deleted. Then the context is released before it is destroyed, and
  // the device is closed last.
  ~SoundOutput() {
    if (context) {
      Bind();
      for (Slot& slot : slots) {
        alSourceStop(slot.source);
        alSourcei(slot.source, AL_BUFFER, 0);
        alDeleteSources(1, &slot.source);
      }
      if (!buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  // The device can be open without a context, after GetDriverCaps or a failed Init.
  bool IsRunning() const { return context != nullptr; }

  // Only one driver is alive in practice, but never mix into another's context.
  void Bind() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  // A handle resolves only if its index is in range and the slot is in use with the same
  // generation. A handle (3, 5) stops resolving once slot 3 is reclaimed and moves to generation
  // 6. On success the call also binds, so the caller's AL calls go to this context.
  Slot* Resolve(int index, uint32_t generation) {
    if (!IsRunning() || index < 0 || index >= static_cast<int>(slots.size())) return nullptr;
    Slot& slot = slots[index];
    if (!slot.in_use || slot.generation != generation) return nullptr;
    Bind();
    return &slot;
  }

  static ALint State(const Slot& slot) {
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    return state;
  }

  // A source that has never started is in AL_INITIAL, not AL_STOPPED, so a channel held paused
  // since PlaySound has not ended.
  static bool HasEnded(const Slot& slot) { return slot.stopped || State(slot) == AL_STOPPED; }

  static void Stop(Slot& slot) {
    alSourceStop(slot.source);
    slot.stopped = true;
  }

  // Plays or holds the source as its own and the master pause flags say.
  void Apply(const Slot& slot) const {
    // A stopped channel is never restarted by a pause change.
    if (slot.stopped) return;
    ALint state = State(slot);
    // A source that has run to its end is left alone, because alSourcePlay would restart it from
    // the beginning.
    if (state == AL_STOPPED) return;
    // Both flags must be clear for the source to play, so unpausing a channel while the master is
    // paused keeps it held.
    bool should_play = !(slot.paused || master_paused);
    if (should_play && state != AL_PLAYING) alSourcePlay(slot.source);
    if (!should_play && state == AL_PLAYING) alSourcePause(slot.source);
  }

  // Frees a slot for the next sound; handles to it go stale.
  static void Reclaim(Slot& slot) {
    // The rewind returns the source to AL_INITIAL, so its next use is not read as ended. Detaching
    // the buffer lets that buffer be deleted, and the generation bump turns every handle to this
    // slot stale.
    alSourceStop(slot.source);
    alSourceRewind(slot.source);
    alSourcei(slot.source, AL_BUFFER, 0);
    slot.in_use = false;
    slot.paused = false;
    slot.stopped = false;
    slot.buffer = 0;
    if (++slot.generation == 0) slot.generation = 1;
  }

  void ReclaimEnded() {
    for (Slot& slot : slots) {
      if (slot.in_use && HasEnded(slot)) Reclaim(slot);
    }
  }

  // A first cheap pass looks for a free slot; only then are ended slots reclaimed. Null means
  // every slot holds a paused, looping or still-playing sound, which PlaySound reports as
  // kErrChannelAlloc.
  Slot* FindFreeSlot() {
    for (Slot& slot : slots) {
      if (!slot.in_use) return &slot;
    }
    ReclaimEnded();
    for (Slot& slot : slots) {
      if (!slot.in_use) return &slot;
    }
    return nullptr;
  }

  // Slots that are stopped but not yet reclaimed still count as in use.
  int CountInUse() const {
    return static_cast<int>(
        std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.in_use; }));
  }
};

namespace {

// Runs action on the slot a channel handle names, if it still names one.
template <typename Action>
SoundResult WithSlot(const std::weak_ptr<SoundOutput>& weak, int index, uint32_t generation,
                     Action action) {
  // The locked pointer keeps the output alive while the action runs; an expired output, like an
  // unresolved slot, reports kErrInvalidHandle.
  std::shared_ptr<SoundOutput> output = weak.lock();
  SoundOutput::Slot* slot = output ? output->Resolve(index, generation) : nullptr;
  if (!slot) return SoundResult::kErrInvalidHandle;
  return action(*output, *slot);
}

template <typename Action>
SoundResult WithRunningOutput(const std::weak_ptr<SoundOutput>& weak, Action action) {
  // Returns kErrUninitialized when the output is gone or has no context; otherwise it binds the
  // context before running the action.
  std::shared_ptr<SoundOutput> output = weak.lock();
  if (!output || !output->IsRunning()) return SoundResult::kErrUninitialized;
  output->Bind();
  return action(*output);
}

}  // namespace

// ---- SoundChannel ----

SoundResult SoundChannel::SetVolume(float volume) {
  return WithSlot(output_, index_, generation_, [&](SoundOutput&, SoundOutput::Slot& slot) {
    // This is the per-source gain; OpenAL multiplies it by the listener gain that the master group
    // sets.
    alSourcef(slot.source, AL_GAIN, ClampVolume(volume));
    return SoundResult::kOk;
  });
}

SoundResult SoundChannel::SetPaused(bool paused) {
  return WithSlot(output_, index_, generation_, [&](SoundOutput& output, SoundOutput::Slot& slot) {
    // The flag is stored first, so Apply can combine it with the master pause.
    slot.paused = paused;
    output.Apply(slot);
    return SoundResult::kOk;
  });
}

SoundResult SoundChannel::GetPaused(bool* paused) const {
  return WithSlot(output_, index_, generation_, [&](SoundOutput&, SoundOutput::Slot& slot) {
    // The pointer is checked inside the action, so a stale handle reports kErrInvalidHandle before
    // a null pointer is noticed.
    if (!paused) return SoundResult::kErrInvalidParam;
    *paused = slot.paused;
    return SoundResult::kOk;
  });
}

SoundResult SoundChannel::Stop() {
  return WithSlot(output_, index_, generation_, [](SoundOutput&, SoundOutput::Slot& slot) {
    // The slot stays in use until Update or FindFreeSlot reclaims it, so the handle still resolves
    // until then.
    SoundOutput::Stop(slot);
    return SoundResult::kOk;
  });
}

SoundResult SoundChannel::IsPlaying(bool* playing) const {
  return WithSlot(output_, index_, generation_, [&](SoundOutput&, SoundOutput::Slot& slot) {
    if (!playing) return SoundResult::kErrInvalidParam;
    *playing = !SoundOutput::HasEnded(slot);
    return SoundResult::kOk;
  });
}

// ---- SoundChannelGroup ----

SoundResult SoundChannelGroup::SetVolume(float volume) {
  return WithRunningOutput(output_, [&](SoundOutput&) {
    // The listener gain scales every source at once, which makes it the master volume.
    alListenerf(AL_GAIN, ClampVolume(volume));
    return SoundResult::kOk;
  });
}

SoundResult SoundChannelGroup::SetPaused(bool paused) {
  return WithRunningOutput(output_, [&](SoundOutput& output) {
    output.master_paused = paused;
    // Slots that are paused on their own stay held when the master pause is lifted.
    for (const SoundOutput::Slot& slot : output.slots) {
      if (slot.in_use) output.Apply(slot);
    }
    return SoundResult::kOk;
  });
}

SoundResult SoundChannelGroup::GetNumChannels(int* count) const {
  return WithRunningOutput(output_, [&](SoundOutput& output) {
    if (!count) return SoundResult::kErrInvalidParam;
    *count = output.CountInUse();
    return SoundResult::kOk;
  });
}

SoundResult SoundChannelGroup::GetChannel(int index, SoundChannel* channel) const {
  return WithRunningOutput(output_, [&](SoundOutput& output) {
    if (!channel || index < 0) return SoundResult::kErrInvalidParam;
    // index is an ordinal among the slots in use, not a slot index. With only slots 0 and 2 in
    // use, index 1 returns slot 2, and index 2 returns kErrInvalidParam.
    int seen = 0;
    for (size_t i = 0; i < output.slots.size(); ++i) {
      const SoundOutput::Slot& slot = output.slots[i];
      if (slot.in_use && seen++ == index) {
        *channel = SoundChannel(output_, static_cast<int>(i), slot.generation);
        return SoundResult::kOk;
      }
    }
    return SoundResult::kErrInvalidParam;
  });
}

SoundResult SoundChannelGroup::Stop() {
  return WithRunningOutput(output_, [](SoundOutput& output) {
    for (SoundOutput::Slot& slot : output.slots) {
      if (slot.in_use) SoundOutput::Stop(slot);
    }
    return SoundResult::kOk;
  });
}

// ---- DriverSound ----

DriverSound::~DriverSound() {
  std::shared_ptr<SoundOutput> output = output_.lock();
  // When the output is gone or was never running, nothing is done here.
  if (!output || !output->IsRunning()) return;
  output->Bind();
  // A buffer still attached to a source cannot be deleted.
  for (SoundOutput::Slot& slot : output->slots) {
    // Every slot playing this buffer is reclaimed, so handles to those plays go stale.
    if (slot.in_use && slot.buffer == buffer_) SoundOutput::Reclaim(slot);
  }
  alDeleteBuffers(1, &buffer_);
  // The entry is removed so that the output's destructor does not delete this buffer again.
  output->buffers.erase(std::remove(output->buffers.begin(), output->buffers.end(), buffer_),
                        output->buffers.end());
}

SoundResult DriverSound::SetLoopCount(int count) {
  // -1 loops forever and 0 plays once. The value is read only when PlaySound attaches the sound.
  if (count < -1) return SoundResult::kErrInvalidParam;
  if (count > 0) return SoundResult::kErrUnsupported;  // only once or forever
  loop_count_ = count;
  return SoundResult::kOk;
}

// ---- SoundDriver ----

SoundResult SoundDriver::Create(std::unique_ptr<SoundDriver>* out) {
  if (!out) return SoundResult::kErrInvalidParam;
  // No device is opened here; OpenDevice runs lazily on GetDriverCaps or Init.
  out->reset(new SoundDriver());
  return SoundResult::kOk;
}

SoundDriver::~SoundDriver() = default;

SoundResult SoundDriver::GetVersion(unsigned* version) const {
  if (!version) return SoundResult::kErrInvalidParam;
  *version = kSoundDriverVersion;
  return SoundResult::kOk;
}

SoundResult SoundDriver::OpenDevice() {
  // Calling this again does nothing once a device is open; a null name opens the default device.
  if (output_) return SoundResult::kOk;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return SoundResult::kErrOutputInit;
  output_ = std::make_shared<SoundOutput>();
  output_->device = device;
  return SoundResult::kOk;
}

SoundResult SoundDriver::GetDriverCaps(int driver, unsigned* caps, SpeakerMode* speaker_mode) {
  if (driver != 0) return SoundResult::kErrInvalidParam;
  SoundResult result = OpenDevice();
  if (result != SoundResult::kOk) return result;
  // The device mixes in software on its own terms: nothing is emulated, and
  // it takes any speaker layout we ask for.
  if (caps) *caps = 0;
  if (speaker_mode) *speaker_mode = SpeakerMode::kStereo;
  return SoundResult::kOk;
}

SoundResult SoundDriver::SetSpeakerMode(SpeakerMode mode) {
  // The mode is only range-checked, never stored; after a successful Init, every call is refused.
  if (output_ && output_->IsRunning()) return SoundResult::kErrInitialized;
  // Any layout is fine: the device maps what we mix onto its own speakers.
  if (mode < SpeakerMode::kRaw || mode > SpeakerMode::k7Point1) {
    return SoundResult::kErrInvalidParam;
  }
  return SoundResult::kOk;
}

SoundResult SoundDriver::SetDSPBufferSize(unsigned length, int count) {
  if (output_ && output_->IsRunning()) return SoundResult::kErrInitialized;
  if (length == 0 || count < 1) return SoundResult::kErrInvalidParam;
  // The length is used in Init to set the context's refresh rate.
  dsp_buffer_length_ = length;
  return SoundResult::kOk;
}

SoundResult SoundDriver::Init(int max_channels) {
  if (output_ && output_->IsRunning()) return SoundResult::kErrInitialized;
  if (max_channels < 1 || max_channels > kMaxChannels) return SoundResult::kErrInvalidParam;
  SoundResult result = OpenDevice();
  if (result != SoundResult::kOk) return result;
  SoundOutput& output = *output_;

  std::vector<ALCint> attributes;
  if (dsp_buffer_length_ > 0) {
    ALCint rate = 0;
    alcGetIntegerv(output.device, ALC_FREQUENCY, 1, &rate);
    if (rate <= 0) rate = kDefaultOutputRate;
    attributes.push_back(ALC_REFRESH);
    // The refresh is the output rate divided by the buffer length: 48000 / 1024 gives 46 updates
    // per second, and 44100 / 1024 gives 43. The result is never below 1.
    attributes.push_back(std::max<ALCint>(1, rate / static_cast<ALCint>(dsp_buffer_length_)));
  }
  // Terminates the attribute list; with no buffer length set, the list holds only this 0.
  attributes.push_back(0);
  ALCcontext* context = alcCreateContext(output.device, attributes.data());
  if (!context) return SoundResult::kErrOutputInit;
  alcMakeContextCurrent(context);

  // Clears any pending error, so the check after alGenSources reflects that call alone.
  alGetError();
  std::vector<ALuint> sources(static_cast<size_t>(max_channels));
  alGenSources(max_channels, sources.data());
  if (alGetError() != AL_NO_ERROR) {
    // The context is destroyed but the device stays open and context stays null, so IsRunning is
    // false and Init can be tried again.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    return SoundResult::kErrOutputInit;
  }
  // context is set only once the sources exist, so IsRunning implies the slots are filled in.
  output.context = context;
  // Where this extension exists, each source's channels go straight to the matching outputs
  // without spatial processing.
  const bool direct = alIsExtensionPresent("AL_SOFT_direct_channels");
  output.slots.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    ALuint source = sources[i];
    output.slots[i].source = source;
    // Sounds are not placed in space: keep them on the listener, unattenuated.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    if (direct) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  alListenerf(AL_GAIN, 1.0f);
  return SoundResult::kOk;
}

SoundResult SoundDriver::Update() {
  // Reclaiming here frees the slots of finished one-shot and stopped plays, and their handles go
  // stale.
  if (!output_ || !output_->IsRunning()) return SoundResult::kErrUninitialized;
  output_->Bind();
  output_->ReclaimEnded();
  return SoundResult::kOk;
}

SoundResult SoundDriver::CreateSound(const void* data, size_t length, unsigned mode,
                                     std::unique_ptr<DriverSound>* out, std::string* why) {
  std::string ignored;
  // Decode and the code below always write why, so a caller that passes null gets a local string
  // that is thrown away.
  if (!why) why = &ignored;
  if (!out) return SoundResult::kErrInvalidParam;
  // Cleared first, so every failure leaves out null.
  out->reset();
  if (!output_ || !output_->IsRunning()) return SoundResult::kErrUninitialized;
  if (!(mode & kSoundModeOpenMemory)) return SoundResult::kErrUnsupported;
  if (!data) return SoundResult::kErrInvalidParam;

  Pcm pcm;
  SoundResult result = Decode(data, length, &pcm, why);
  if (result != SoundResult::kOk) return result;
  // Mono becomes stereo before the format lookup, which has no mono entry.
  if (pcm.channels == 1) MonoToStereo(&pcm);

  // The bind must come before BufferFormat, whose extension query depends on the current context.
  output_->Bind();
  ALenum format = BufferFormat(pcm.channels);
  if (format == 0) {
    *why = std::to_string(pcm.channels) + " channels, which the device does not play";
    return SoundResult::kErrFormat;
  }
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return SoundResult::kErrMemory;
  const size_t bytes = pcm.samples.size() * sizeof(int16_t);
  // alBufferData copies the samples, so pcm can be freed when this function returns.
  alBufferData(buffer, format, pcm.samples.data(), static_cast<ALsizei>(bytes), pcm.rate);
  ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    *why = std::string("OpenAL refused the samples: ") + alGetString(error);
    // Running out of memory is reported as kErrMemory; any other refusal is reported as a format
    // error.
    return error == AL_OUT_OF_MEMORY ? SoundResult::kErrMemory : SoundResult::kErrFormat;
  }
  output_->buffers.push_back(buffer);
  out->reset(new DriverSound(output_, buffer, bytes));
  return SoundResult::kOk;
}

SoundResult SoundDriver::PlaySound(DriverSound& sound, bool paused, SoundChannel* channel) {
  if (!channel) return SoundResult::kErrInvalidParam;
  *channel = SoundChannel();
  if (!output_ || !output_->IsRunning()) return SoundResult::kErrUninitialized;
  // A sound created by another driver, or whose output is gone, is refused.
  if (sound.output_.lock() != output_) return SoundResult::kErrInvalidParam;
  output_->Bind();
  SoundOutput::Slot* slot = output_->FindFreeSlot();
  if (!slot) return SoundResult::kErrChannelAlloc;

  alSourcei(slot->source, AL_BUFFER, static_cast<ALint>(sound.buffer_));
  alSourcei(slot->source, AL_LOOPING, sound.loop_count_ == -1 ? AL_TRUE : AL_FALSE);
  // The gain is reset to 1 so a previous play's volume does not carry over; the caller sets the
  // real volume next.
  alSourcef(slot->source, AL_GAIN, 1.0f);
  slot->in_use = true;
  slot->paused = paused;
  slot->buffer = sound.buffer_;
  // With paused set, the source stays in AL_INITIAL until a later Apply starts it. Without it, the
  // source starts here unless the master group is paused.
  output_->Apply(*slot);
  *channel = SoundChannel(output_, static_cast<int>(slot - output_->slots.data()), slot->generation);
  return SoundResult::kOk;
}

// When no device has been opened yet, output_ is null and every call on the group returns
// kErrUninitialized.
SoundChannelGroup SoundDriver::GetMasterChannelGroup() const { return SoundChannelGroup(output_); }
