/*
 * Exercises SoundManager, SoundSample and SoundSource, each test in a RunWithBackend child. A
 * constructed manager is what sound_manager() returns, and destroying it sets that back to null;
 * with no device it logs, stays uninitialized and leaves every call harmless. Samples load from
 * in-memory streams in several libsndfile formats. Play hands back a SoundSource whose IsStopped
 * and IsPaused follow its channel, and Update, or the system's per-frame Think, gives ended
 * channels back to the pool. Further tests cover the two pause layers, StopAll, stale sources
 * after channel reuse, objects outliving their sample or manager, and, through the wave backend,
 * the mixed samples written to a file.
 */
#include "Wexel/sound/Sound.h"

#include <gtest/gtest.h>

#include "TempTree.h"
#include "Wexel/Base.h"
#include "Wexel/System.h"
#include "Wexel/sound/SoundTestSupport.h"

namespace {

using sound_test::MemoryStream;
using sound_test::RunWithBackend;
using sound_test::WaitFor;

// Records "file:line message" for every log line; the child's log only.
class LogCapture {
 public:
  // Each logged line is stored as file, line and message, and the formatter returns an empty
  // string.
  LogCapture() {
    SetLogFormatter(
        [this](const char* file, int line, const std::string& message) {
          lines_.push_back(Format("%s:%d %s", file, line, message.c_str()));
          return std::string();
        },
        false);
  }
  // Matching is on whole lines, so expected strings must include the trailing newline the stored
  // messages end with.
  bool Has(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// A mono 16-bit WAV tone; the default 441 frames at ShortWav's 44100 Hz is 10 ms. A failed load is
// recorded as a failure but null is still returned, so callers check again.
std::unique_ptr<SoundSample> LoadShort(int frames = 441, float volume = 1.0f) {
  std::unique_ptr<SoundSample> sample =
      SoundSample::Load(MemoryStream(sound_test::ShortWav(frames)), false, volume);
  EXPECT_NE(sample, nullptr);
  return sample;
}

TEST(SoundTest, WithoutADeviceSoundIsOffAndEverythingIsHarmless) {
  RunWithBackend(sound_test::kNoDevice, [] {
    LogCapture log;
    SoundManager manager;
    // With no device the manager logs the caps failure, stays uninitialized, yet is still the
    // registered manager.
    EXPECT_TRUE(log.Has("Sound:121 Sound driver capability checking failed\n"));
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(sound_manager(), &manager);

    // Without an initialized manager even a valid WAV fails; memory and file streams give SSLA
    // lines that differ in their first value.
    EXPECT_EQ(SoundSample::Load(MemoryStream(sound_test::ShortWav()), false, 1.0f), nullptr);
    EXPECT_TRUE(log.Has("Sound:49 SSLA 1, 0\n"));
    EXPECT_EQ(SoundSample::Load(InputStream("/no/such/sound.wav"), true, 1.0f), nullptr);
    EXPECT_TRUE(log.Has("Sound:49 SSLA 0, 0\n"));
    // Neither failed load logs an SSLB line.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("SSLB"), std::string::npos);

    // Each manager call must be a harmless no-op while uninitialized.
    manager.Update();
    manager.SetMasterVolume(0.5f);
    manager.PauseAll();
    manager.ResumeAll();
    manager.StopAll();

    // A default source reads as stopped and not paused, and its calls do nothing.
    SoundSource none;
    none.Pause();
    none.Resume();
    none.Stop();
    EXPECT_TRUE(none.IsStopped());
    EXPECT_FALSE(none.IsPaused());
  });
}

TEST(SoundTest, LoadsEveryFormatItReadsAndRefusesGarbage) {
  RunWithBackend(sound_test::kNullDevice, [] {
    LogCapture log;
    SoundManager manager;
    ASSERT_TRUE(manager.IsInitialized());
    struct Case {
      const char* name;
      int format;
      int channels;
    } cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"ogg vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1},
        {"float wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6},
    };
    for (const Case& c : cases) {
      // 4410 frames at 44100 Hz is a tenth of a second of tone at amplitude 0.5, in each listed
      // container, encoding and channel count.
      std::vector<unsigned char> bytes = sound_test::EncodeTone(c.format, c.channels, 4410, 0.5);
      ASSERT_FALSE(bytes.empty()) << c.name;
      EXPECT_NE(SoundSample::Load(MemoryStream(bytes), false, 1.0f), nullptr) << c.name;
      // The same bytes must load with the second argument false and true alike.
      EXPECT_NE(SoundSample::Load(MemoryStream(bytes), true, 1.0f), nullptr) << c.name;
    }
    EXPECT_TRUE(log.Has("Sound:49 SSLA 1, 1\n"));
    EXPECT_TRUE(log.Has("Sound:69 SSLB 0, 0\n"));

    // Each failed load adds exactly two lines, an SSLA then an SSLB, so two loads add four.
    size_t before = log.lines().size();
    std::vector<unsigned char> garbage(1000, 0x7f);
    EXPECT_EQ(SoundSample::Load(MemoryStream(garbage), false, 1.0f), nullptr);
    // MemoryStream still allocates one byte for an empty vector, so this stream has a block of
    // length zero.
    EXPECT_EQ(SoundSample::Load(MemoryStream({}), false, 1.0f), nullptr);
    ASSERT_EQ(log.lines().size(), before + 4);
    // Garbage's second line is its SSLB, and its values differ from the "0, 0" that good loads
    // logged.
    EXPECT_EQ(log.lines()[before + 1].rfind("Sound:69 SSLB ", 0), 0u);
    EXPECT_NE(log.lines()[before + 1], "Sound:69 SSLB 0, 0\n");
  });
}

TEST(SoundTest, LoopingPlaysUntilStoppedAndAOneShotEnds) {
  RunWithBackend(sound_test::kNullDevice, [] {
    SoundManager manager;
    std::unique_ptr<SoundSample> sample = LoadShort();
    ASSERT_NE(sample, nullptr);
    // The first argument selects looping and the second starts the source paused, as the loop,
    // once and held sources across these tests show.
    SoundSource loop = sample->Play(true, false);
    SoundSource once = sample->Play(false, false);
    EXPECT_FALSE(loop.IsStopped());
    EXPECT_FALSE(loop.IsPaused());

    // The one-shot and the loop started together: once the one-shot is
    // over, the loop has gone round at least once.
    EXPECT_TRUE(WaitFor([&] {
      manager.Update();
      return once.IsStopped();
    }));
    EXPECT_FALSE(loop.IsStopped());
    // Stopping the one-shot that has already ended must leave the loop alone.
    once.Stop();
    EXPECT_FALSE(loop.IsStopped());

    loop.Stop();
    // Stop takes effect at once, and the Update after it does not bring the loop back.
    EXPECT_TRUE(loop.IsStopped());
    manager.Update();
    EXPECT_TRUE(loop.IsStopped());
  });
}

TEST(SoundTest, AStaleSourceLeavesTheSoundOnItsReusedChannelAlone) {
  RunWithBackend(sound_test::kNullDevice, [] {
    SoundManager manager;
    std::unique_ptr<SoundSample> sample = LoadShort();
    ASSERT_NE(sample, nullptr);
    SoundSource stale = sample->Play(true, false);
    stale.Stop();
    // The stale source's channel has ended, and Update gives it back to the pool.
    manager.Update();

    // Fill every channel: one of them is the stale source's.
    std::vector<SoundSource> sources;
    // 128 plays take every channel, so the 129th gets none and comes back stopped.
    for (int i = 0; i < 128; ++i) sources.push_back(sample->Play(true, false));
    EXPECT_TRUE(sample->Play(true, false).IsStopped()) << "no channel is left";

    // The stale source must read stopped and not paused although its old slot now plays another
    // source, and its Pause and Stop must not reach any of the 128.
    EXPECT_TRUE(stale.IsStopped());
    EXPECT_FALSE(stale.IsPaused());
    stale.Pause();
    stale.Stop();
    for (const SoundSource& source : sources) {
      EXPECT_FALSE(source.IsStopped());
      EXPECT_FALSE(source.IsPaused());
    }
  });
}

TEST(SoundTest, PauseAllAndASourcesOwnPauseCombine) {
  RunWithBackend(sound_test::kNullDevice, [] {
    SoundManager manager;
    std::unique_ptr<SoundSample> sample = LoadShort(1323);  // 30 ms
    ASSERT_NE(sample, nullptr);
    SoundSource held = sample->Play(false, true);
    SoundSource running = sample->Play(false, false);
    SoundSource resumed_early = sample->Play(false, true);
    EXPECT_TRUE(held.IsPaused());

    // PauseAll is a manager-wide layer kept apart from each source's own flag.
    manager.PauseAll();
    EXPECT_FALSE(running.IsPaused()) << "the source's own flag is untouched";
    // Resume clears only a source's own flag; while PauseAll holds, neither source plays.
    running.Resume();
    resumed_early.Resume();
    EXPECT_FALSE(resumed_early.IsPaused());
    // Far longer than the sound: anything still running would have ended.
    // A paused source never stops, so a slow machine only gives a wrongly
    // running one less time to show: this can make the check weaker, never
    // fail it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const SoundSource* s : {&held, &running, &resumed_early}) EXPECT_FALSE(s->IsStopped());

    // ResumeAll lifts only the manager-wide layer: held stays paused by its own flag while the
    // other two play out and stop.
    manager.ResumeAll();
    EXPECT_TRUE(held.IsPaused());
    EXPECT_TRUE(WaitFor([&] { return running.IsStopped() && resumed_early.IsStopped(); }));
    EXPECT_FALSE(held.IsStopped());
    held.Resume();
    EXPECT_TRUE(WaitFor([&] { return held.IsStopped(); }));
  });
}

TEST(SoundTest, StopAllStopsEveryChannelLoopingOrPaused) {
  RunWithBackend(sound_test::kNullDevice, [] {
    SoundManager manager;
    std::unique_ptr<SoundSample> sample = LoadShort();
    ASSERT_NE(sample, nullptr);
    std::vector<SoundSource> sources;
    // The mix covers looping, paused and one-shot sources, plus one started after PauseAll.
    for (int i = 0; i < 5; ++i) sources.push_back(sample->Play(true, false));
    sources.push_back(sample->Play(true, true));
    sources.push_back(sample->Play(false, false));
    manager.PauseAll();
    sources.push_back(sample->Play(true, false));

    // StopAll stops every one whatever its loop, own pause or the global pause, and the ResumeAll
    // after it revives none.
    manager.StopAll();
    for (const SoundSource& source : sources) EXPECT_TRUE(source.IsStopped());
    manager.ResumeAll();
    for (const SoundSource& source : sources) EXPECT_TRUE(source.IsStopped());
    // A new play afterwards still gets a channel and runs.
    EXPECT_FALSE(sample->Play(true, false).IsStopped());
  });
}

TEST(SoundTest, SamplesAndSourcesOutlivingWhatTheyNeedAreHarmless) {
  RunWithBackend(sound_test::kNullDevice, [] {
    auto manager = std::make_unique<SoundManager>();
    std::unique_ptr<SoundSample> sample = LoadShort();
    std::unique_ptr<SoundSample> kept = LoadShort();
    ASSERT_TRUE(sample && kept);
    SoundSource playing = sample->Play(true, false);
    // Destroying the sample stops the source playing it.
    sample.reset();
    EXPECT_TRUE(playing.IsStopped());

    SoundSource kept_playing = kept->Play(true, false);
    // Destroying the manager unregisters it and stops kept's source; Stop on it is then a no-op,
    // Play gives a stopped source, and the sample can still be destroyed after.
    manager.reset();
    EXPECT_EQ(sound_manager(), nullptr);
    EXPECT_TRUE(kept_playing.IsStopped());
    kept_playing.Stop();
    EXPECT_TRUE(kept->Play(true, false).IsStopped());
    kept.reset();
  });
}

TEST(SoundTest, TheSystemOwnsTheManagerAndUpdatesItEveryFrame) {
  RunWithBackend(sound_test::kNullDevice, [] {
    // InitSystem creates and registers the manager.
    InitSystem();
    SoundManager* manager = sound_manager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->IsInitialized());
    std::unique_ptr<SoundSample> sample = LoadShort();
    ASSERT_NE(sample, nullptr);
    sample->Play(true, false).Stop();

    // A stopped channel is given back by the frame's update.
    SoundChannelGroup group = manager->driver()->GetMasterChannelGroup();
    int count = -1;
    // A stopped channel keeps its slot until an update, so the group still counts it.
    EXPECT_EQ(group.GetNumChannels(&count), SoundResult::kOk);
    EXPECT_EQ(count, 1);
    // Think runs the manager's update, which gives back the stopped channel.
    system()->Think();
    EXPECT_EQ(group.GetNumChannels(&count), SoundResult::kOk);
    EXPECT_EQ(count, 0);

    sample.reset();
    // The sample is destroyed first; after shutdown no manager is registered.
    ShutDownSystem();
    EXPECT_EQ(sound_manager(), nullptr);
  });
}

// Reads the recorded output: interleaved stereo floats.
std::vector<float> ReadStereo(const std::string& path) {
  SF_INFO info;
  // Zeroed because libsndfile reads the format from the file when opening for reading.
  memset(&info, 0, sizeof info);
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (!sf) return {};
  EXPECT_EQ(info.channels, 2);
  // One float per channel per frame, interleaved.
  std::vector<float> mixed(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(sf, mixed.data(), info.frames);
  sf_close(sf);
  // A non-stereo file gives an empty vector, so callers never misread its interleaving.
  return info.channels == 2 ? mixed : std::vector<float>();
}

// The wave backend records what is mixed; its file grows in step with the
// mixer, so the test waits on the file's growth rather than on the clock.
TEST(SoundTest, PlayedToneReachesTheOutputAtItsVolumeUntilStopped) {
  RunWithBackend("wave", [] {
    TempTree dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string out = dir.Path("out.wav");
    // The configuration file directs the wave backend's output to out.
    dir.File("alsoft.conf", "[general]\ndrivers=wave\n[wave]\nfile=" + out + "\n");
    // RunWithBackend's child unset ALSOFT_CONF, so it is set here, before the manager opens
    // OpenAL.
    setenv("ALSOFT_CONF", dir.Path("alsoft.conf").c_str(), 1);

    // 44100 frames times 2 channels times 4 bytes is 352800 bytes a second; mix_for(0.3) waits for
    // 105840 more bytes.
    constexpr long long kBytesPerSecond = 44100 * 2 * 4;  // stereo float
    auto mix_for = [&](double seconds) {
      long long from = sound_test::FileSize(out);
      return WaitFor([&] {
        return sound_test::FileSize(out) >=
               from + static_cast<long long>(seconds * kBytesPerSecond);
      });
    };
    {
      SoundManager manager;
      ASSERT_TRUE(manager.IsInitialized());
      // A 441 Hz tone at 0.8, played at half volume.
      std::vector<unsigned char> tone =
          sound_test::EncodeTone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 4410, 0.8, 100);
      // Volume 0.5 scales the 0.8 amplitude to the 0.4 peak checked below.
      std::unique_ptr<SoundSample> half = SoundSample::Load(MemoryStream(tone), false, 0.5f);
      std::unique_ptr<SoundSample> negative = SoundSample::Load(MemoryStream(tone), false, -0.5f);
      ASSERT_TRUE(half && negative);

      SoundSource source = half->Play(true, false);
      ASSERT_TRUE(mix_for(0.3));
      source.Stop();
      // A negative volume is silence, not full volume.
      source = negative->Play(true, false);
      ASSERT_TRUE(mix_for(0.2));
      source.Stop();
      // Waiting after the stop makes at least 0.2 s of silence the last thing recorded.
      ASSERT_TRUE(mix_for(0.2));
    }

    std::vector<float> mixed = ReadStereo(out);
    const long frames = static_cast<long>(mixed.size() / 2);
    auto left = [&](long i) { return mixed[static_cast<size_t>(i) * 2]; };
    auto right = [&](long i) { return mixed[static_cast<size_t>(i) * 2 + 1]; };
    float peak = 0;
    long first_loud = -1;
    for (long i = 0; i < frames; ++i) {
      peak = std::max(peak, std::fabs(left(i)));
      // The first frame above 0.2, half the expected peak, marks where the tone begins.
      if (first_loud < 0 && std::fabs(left(i)) > 0.2f) first_loud = i;
    }
    EXPECT_NEAR(peak, 0.4, 0.02);

    // A tenth of a second into the tone: both speakers carry it, 44 periods.
    ASSERT_GE(first_loud, 0);
    // 4410 frames, a tenth of a second, must follow that point in the file.
    ASSERT_LT(first_loud + 4410, frames);
    int rising = 0;
    float left_right_gap = 0;
    for (long i = first_loud + 1; i < first_loud + 4410; ++i) {
      // Counts upward zero crossings: the 100-frame period gives 4410 / 100 = 44.1 periods, so 44
      // plus or minus one.
      if (left(i - 1) < 0 && left(i) >= 0) ++rising;
      // The mono tone must reach both speakers alike.
      left_right_gap = std::max(left_right_gap, std::fabs(left(i) - right(i)));
    }
    EXPECT_NEAR(rising, 44, 1);
    EXPECT_LT(left_right_gap, 1e-4f);

    // The last tenth of a second came after the stop: silence.
    float tail = 0;
    // The last 4410 frames fall in the silence recorded after the stop.
    for (long i = frames - 4410; i < frames; ++i) tail = std::max(tail, std::fabs(left(i)));
    EXPECT_LT(tail, 1e-4f);
  });
}

}  // namespace
