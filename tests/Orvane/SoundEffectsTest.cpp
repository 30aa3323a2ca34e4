// Sound effects by name: the volume steps, the file search, the cache and
// the script functions, with OpenAL's silent device or with no device.
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>

#include "Orvane/LuaFixture.h"
#include "Orvane/sound_effects.h"
#include "Wexel/System.h"
#include "Wexel/sound/SoundTestSupport.h"

namespace {

using sound_test::kNoDevice;
using sound_test::kNullDevice;
using sound_test::RunWithBackend;

TEST(SoundEffects, VolumesRoundUpToSixteenthsWithinZeroToOne) {
  struct Case {
    float given, used;
  };
  const Case cases[] = {{0, 0},          {0.01f, 0.0625f}, {0.1f, 0.125f},    {0.5f, 0.5f},
                        {0.51f, 0.5625f}, {1, 1},          {1.01f, 1},        {1.3f, 1},
                        {1e30f, 1},       {INFINITY, 1},   {-0.01f, 0},       {-0.3f, 0},
                        {-INFINITY, 0},   {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(QuantizeVolume(c.given), c.used) << c.given;
}

class SoundEffectsTest : public LuaFixture {
 protected:
  void WriteSound(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // How many files the sound service was asked to load since the last call.
  static int LoadAttempts() {
    int attempts = 0;
    for (const std::string& m : messages_) attempts += m.rfind("SSLA", 0) == 0;
    messages_.clear();
    return attempts;
  }
  void StartWithSound() {
    InitSystem();
    Start();
    messages_.clear();
  }
  void StopAll() {
    CloseLua();
    ReleaseSoundEffects();
    ShutDownSystem();
  }
};

TEST_F(SoundEffectsTest, EachNameAndVolumeStepIsLoadedOnce) {
  WriteSound("data/beep.wav", sound_test::ShortWav());
  RunWithBackend(kNullDevice, [&] {
    StartWithSound();
    Run("PlaySound_Core('beep', 0.5)");
    EXPECT_EQ(LoadAttempts(), 3);  // .caf and .ogg first
    Run("PlaySound_Core('beep', 0.51)");
    EXPECT_EQ(LoadAttempts(), 0);  // another volume of the sound already decoded
    Run("PlaySound_Core('beep', 0.55) PlaySound_Core('beep', 0.5)");
    EXPECT_EQ(LoadAttempts(), 0);
    EXPECT_EQ(GetSoundCacheUsage().entries, 2u);
    EXPECT_EQ(GetSoundCacheUsage().decoded_sounds, 1u);
    ReleaseSoundEffects();
    Run("PlaySound_Core('beep', 0.5)");
    EXPECT_EQ(LoadAttempts(), 3);  // the cache went with the release
    StopAll();
  });
}

// A sound played from ever new distances, and a mono piece faded in: the
// cache keeps at most 17 entries per name and one decoded copy of each.
TEST_F(SoundEffectsTest, CacheStaysFlatWhateverTheVolumes) {
  constexpr int kFrames = 44100;
  WriteSound("data/far.wav", sound_test::ShortWav());
  WriteSound("data/piece.flac",
             sound_test::EncodeTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, kFrames, 0.5));
  RunWithBackend(kNullDevice, [&] {
    StartWithSound();
    Run("PlaySound_Core('piece', 0)");
    const SoundCacheUsage first = GetSoundCacheUsage();
    EXPECT_EQ(first.decoded_bytes, size_t(kFrames) * 2 * sizeof(int16_t));  // mono played as stereo
    Run("for step = 1, 16 do PlaySound_Core('piece', step / 16) end");
    EXPECT_EQ(LoadAttempts(), 4);  // the first play only: .caf, .ogg and .wav before it
    EXPECT_EQ(GetSoundCacheUsage().entries, 17u);
    EXPECT_EQ(GetSoundCacheUsage().decoded_bytes, first.decoded_bytes);

    Run("for i = 1, 5000 do PlaySound_Core('far', 3 - i * 0.0011) end");
    const SoundCacheUsage after = GetSoundCacheUsage();
    EXPECT_EQ(after.entries, 17u + 17u);
    EXPECT_EQ(after.decoded_sounds, 2u);
    StopAll();
  });
}

TEST_F(SoundEffectsTest, ExtensionsAreTriedInOrderAndUnreadableFilesSkipped) {
  WriteSound("data/both.ogg",
             sound_test::EncodeTone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 4410, 0.5));
  WriteSound("data/both.wav", sound_test::ShortWav());
  WriteSound("data/late.caf", {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd'});
  WriteSound("data/late.flac", sound_test::EncodeTone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 441, 0.5));
  RunWithBackend(kNullDevice, [&] {
    StartWithSound();
    Run("PlaySound_Core('both', 1)");
    EXPECT_EQ(LoadAttempts(), 2);
    Run("PlaySound_Core('late', 1)");
    EXPECT_EQ(LoadAttempts(), 4);
    StopAll();
  });
}

TEST_F(SoundEffectsTest, ControlledSoundStopsOnRequestAndOutlivesItsObject) {
  WriteSound("data/hum.wav", sound_test::ShortWav(44100));
  RunWithBackend(kNullDevice, [&] {
    StartWithSound();
    SoundSource* looping = ControlSound_Core("hum", 1, true);
    EXPECT_FALSE(looping->IsStopped());
    delete looping;  // what the collector does: the sound goes on

    EXPECT_EQ(Run("local s = ControlSound_Core('hum', 1, true) s:Stop() s:Stop() return 'ok'"),
              "ok");
    EXPECT_EQ(Run("return ControlSound_Core('hum', 1, 1)"),
              "No matching overload found, candidates:\n"
              "SourceSource_Make* ControlSound_Core(std::string const&,custom [float],bool)\n"
              "bad argument #3 to 'ControlSound_Core' (boolean expected, got number)");
    StopAll();
  });
}

TEST_F(SoundEffectsTest, WithoutSoundEveryCallLogsAndNothingFails) {
  WriteSound("data/beep.wav", sound_test::ShortWav());
  RunWithBackend(kNoDevice, [&] {
    StartWithSound();
    Run("PlaySound_Core('beep', 1) PlaySound_Core('beep', 1)");
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "Cannot find sound effect beep\n"),
              2);
    Run("PlaySound_Core('Beep', 1)");  // names are matched exactly
    EXPECT_EQ(messages_.back(), "Cannot find sound effect Beep\n");
    EXPECT_EQ(Run("local s = ControlSound_Core('beep', 1, false) s:Stop() return 'ok'"), "ok");
    StopAll();
  });
}

TEST_F(SoundEffectsTest, MissingSoundWithSoundOnEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto play_missing = [this] {
    setenv("ALSOFT_DRIVERS", kNullDevice, 1);
    StartWithSound();
    Run("PlaySound_Core('nope', 1)");
  };
  EXPECT_EXIT(play_missing(), testing::ExitedWithCode(1),
              "Cannot find sound effect nope\n.*Error at Orvane/core:[0-9]+ - 0\n");
}

// The whole road from a script's call to the mixer: the wave backend records
// what is mixed, so the sound must show up in its file at its volume.
TEST_F(SoundEffectsTest, PlayedEffectReachesTheOutputAtItsVolume) {
  WriteSound("data/tone.wav",
             sound_test::EncodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8820, 0.8, 100));
  RunWithBackend("wave", [&] {
    const std::string out = tree_.path() + "/out.wav";
    std::ofstream("alsoft.conf") << "[general]\ndrivers=wave\n[wave]\nfile=" << out << "\n";
    setenv("ALSOFT_CONF", (tree_.path() + "/alsoft.conf").c_str(), 1);
    StartWithSound();
    // Loaded at another volume first: the played copy shares its samples,
    // not its volume.
    Run("ControlSound_Core('tone', 0.25, false):Stop()");
    const long long before = sound_test::FileSize(out);
    Run("PlaySound_Core('tone', 0.5)");
    constexpr long long kBytesPerSecond = 44100 * 2 * 4;  // stereo float
    ASSERT_TRUE(sound_test::WaitFor(
        [&] { return sound_test::FileSize(out) >= before + kBytesPerSecond / 2; }));
    StopAll();

    SF_INFO info{};
    SNDFILE* sf = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    std::vector<float> mixed(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(sf, mixed.data(), info.frames);
    sf_close(sf);
    float peak = 0;
    for (float v : mixed) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.4, 0.02);  // 0.8 at half volume
  });
}

}  // namespace
