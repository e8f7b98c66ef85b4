// The ALSA stream's writing loop against a stand-in PCM that fails on cue: an underrun is
// counted and recovered, another error is reported, and the stream goes on writing.
#include "player/sound/alsa_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace larkspool {
namespace {

using std::chrono::milliseconds;

// What the PCM handle really points at. The mutex guards what the stream's calls and the test both
// touch while the stream runs; `changed` wakes the test after a write or a drop.
struct FakePcm {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<int> write_results;  // errors to answer, one per write, before writes succeed
  size_t written = 0;             // frames taken
  std::vector<int> recovered;     // the errors recover() was called with
  snd_pcm_state_t state = SND_PCM_STATE_PREPARED;
  snd_pcm_sframes_t delay = 480;  // a device that holds what it was given paces the writer
  bool closed = false;
};

// The handle is never a real ALSA one, so the cast holds only while it is passed to nothing but
// the calls of fake_calls().
FakePcm* fake(snd_pcm_t* pcm) { return reinterpret_cast<FakePcm*>(pcm); }

PcmCalls fake_calls() {
  PcmCalls c{};
  // There is room for a whole period at any time and wait() answers ready at once, so pacing is
  // left to `delay`.
  c.avail_update = [](snd_pcm_t*) -> snd_pcm_sframes_t { return 480; };
  c.wait = [](snd_pcm_t*, int) { return 1; };
  c.delay = [](snd_pcm_t* p, snd_pcm_sframes_t* d) {
    std::lock_guard held(fake(p)->mutex);
    *d = fake(p)->delay;
    return 0;
  };
  c.writei = [](snd_pcm_t* p, const void*, snd_pcm_uframes_t frames) -> snd_pcm_sframes_t {
    FakePcm& f = *fake(p);
    std::lock_guard held(f.mutex);
    // Notified before the fields change, but with the mutex still held, so a waiting test rechecks
    // its condition only after this write has been counted.
    f.changed.notify_all();
    if (!f.write_results.empty()) {
      int err = f.write_results.front();
      f.write_results.pop_front();
      // -EPIPE is ALSA's underrun and leaves the PCM in the XRUN state until recover() or
      // prepare(); -EIO keeps the state as it was.
      f.state = err == -EPIPE ? SND_PCM_STATE_XRUN : f.state;
      return err;
    }
    f.written += frames;
    return static_cast<snd_pcm_sframes_t>(frames);
  };
  c.recover = [](snd_pcm_t* p, int err, int) {
    std::lock_guard held(fake(p)->mutex);
    fake(p)->recovered.push_back(err);
    fake(p)->state = SND_PCM_STATE_PREPARED;
    return 0;
  };
  c.prepare = [](snd_pcm_t* p) {
    std::lock_guard held(fake(p)->mutex);
    fake(p)->state = SND_PCM_STATE_PREPARED;
    return 0;
  };
  c.drop = [](snd_pcm_t* p) {
    std::lock_guard held(fake(p)->mutex);
    fake(p)->state = SND_PCM_STATE_SETUP;
    fake(p)->changed.notify_all();
    return 0;
  };
  c.state = [](snd_pcm_t* p) {
    std::lock_guard held(fake(p)->mutex);
    return fake(p)->state;
  };
  c.close = [](snd_pcm_t* p) {
    std::lock_guard held(fake(p)->mutex);
    fake(p)->closed = true;
    return 0;
  };
  return c;
}

struct Errors {
  std::mutex mutex;
  std::vector<StreamError> seen;
};

TEST(AlsaStream, AnUnderrunIsCountedAndRecoveredAndOtherErrorsReported) {
  FakePcm pcm;
  pcm.write_results = {-EPIPE, -EIO};
  auto errors = std::make_shared<Errors>();
  std::atomic<uint64_t> asked{0};
  auto stream = start_alsa_stream(
      reinterpret_cast<snd_pcm_t*>(&pcm), fake_calls(), {2, 48000, SampleFormat::s16}, 2, 480,
      [&](void*, size_t count, uint64_t queued) {
        // 480 frames of 2 channels make 960 samples; `queued` is the delay the fake answers.
        EXPECT_EQ(count, 960u);
        EXPECT_EQ(queued, 480u);
        ++asked;
      },
      [errors](const StreamError& e) {
        std::lock_guard held(errors->mutex);
        errors->seen.push_back(e);
      });
  stream->play();
  {
    std::unique_lock held(pcm.mutex);
    // The fake hands out its two errors before any write succeeds, so 1440 frames taken means both
    // are already behind.
    ASSERT_TRUE(pcm.changed.wait_for(held, std::chrono::seconds(30), [&] { return pcm.written >= 3 * 480; }));
    EXPECT_EQ(pcm.recovered, (std::vector<int>{-EPIPE, -EIO}));
  }
  stream.reset();
  // Read without the mutex: dropping the stream must have finished with the PCM by now.
  EXPECT_TRUE(pcm.closed);
  // Two failed writes and at least three good ones of 480 frames make five; a period lost to an
  // error is not written again, new samples are asked for.
  EXPECT_GE(asked.load(), 5u);
  std::lock_guard held(errors->mutex);
  ASSERT_EQ(errors->seen.size(), 2u);
  EXPECT_EQ(errors->seen[0].kind, StreamError::Kind::xrun);
  EXPECT_EQ(errors->seen[1].kind, StreamError::Kind::other);
  EXPECT_EQ(errors->seen[1].description, std::string(snd_strerror(-EIO)));
}

TEST(AlsaStream, WaitsForPlayAndAPauseDropsWhatTheDeviceHolds) {
  FakePcm pcm;
  auto stream = start_alsa_stream(
      reinterpret_cast<snd_pcm_t*>(&pcm), fake_calls(), {2, 48000, SampleFormat::s16}, 2, 480,
      [](void*, size_t, uint64_t) {}, [](const StreamError&) {});
  {
    std::unique_lock held(pcm.mutex);
    EXPECT_EQ(pcm.written, 0u);  // built streams wait for play()
  }
  stream->play();
  {
    std::unique_lock held(pcm.mutex);
    ASSERT_TRUE(pcm.changed.wait_for(held, std::chrono::seconds(30), [&] { return pcm.written > 0; }));
  }
  stream->pause();
  // Declared after the stream, so the lock is let go first when the test ends; the fake's drop and
  // close need this mutex.
  std::unique_lock held(pcm.mutex);
  ASSERT_TRUE(pcm.changed.wait_for(held, std::chrono::seconds(30), [&] { return pcm.state == SND_PCM_STATE_SETUP; }));
}

}  // namespace
}  // namespace larkspool
