/*
 * Feeds a PCM from one worker thread. Each round waits until the stream is playing, prepares the
 * PCM if it is in the setup state, waits for room for a whole chunk, has the data callback fill it
 * and writes it. play and pause only change a flag under the mutex and signal; the worker makes
 * the PCM calls until the destructor has joined it.
 */
#include "player/sound/alsa_stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread.h"

namespace larkspool {
namespace {

class AlsaStream final : public SoundStream {
public:
  AlsaStream(snd_pcm_t* pcm, const PcmCalls& calls, const SoundConfig& config, size_t sample_bytes,
             snd_pcm_uframes_t chunk, SoundDataCallback data, SoundErrorCallback error)
      : pcm_(pcm),
        calls_(calls),
        config_(config),
        chunk_(chunk),
        data_(std::move(data)),
        error_(std::move(error)),
        buffer_(chunk * config.channels * sample_bytes) {
    thread_ = start_thread("sound stream", [this] { run(); });
  }
  ~AlsaStream() override {
    {
      std::lock_guard held(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    // The worker must have ended before the PCM is closed; a callback in progress is waited for.
    thread_.join();
    calls_.drop(pcm_);
    calls_.close(pcm_);
  }
  void play() override {
    std::lock_guard held(mutex_);
    playing_ = true;
    wake_.notify_all();
  }
  void pause() override {
    std::lock_guard held(mutex_);
    playing_ = false;
    wake_.notify_all();
  }

private:
  void run() {
    bool written = false;  // since the last drop: the device holds something
    for (;;) {
      {
        std::unique_lock held(mutex_);
        if (!playing_ && !stop_ && written) {
          // Unlocked so that play and pause need not wait for the drop. If play comes meanwhile,
          // the wait below passes at once and the setup state leads to a prepare.
          held.unlock();
          calls_.drop(pcm_);  // a pause drops what is queued; play prepares again
          written = false;
          held.lock();
        }
        wake_.wait(held, [&] { return playing_ || stop_; });
        if (stop_) return;
      }
      if (calls_.state(pcm_) == SND_PCM_STATE_SETUP) {
        if (int err = calls_.prepare(pcm_); err < 0) {
          fail(err);
          continue;
        }
      }
      snd_pcm_sframes_t avail = calls_.avail_update(pcm_);
      if (avail < 0) {
        recover(static_cast<int>(avail));
        continue;
      }
      if (static_cast<snd_pcm_uframes_t>(avail) < chunk_) {
        // At most 20 ms, so the loop gets back to the flags even when no room comes free.
        if (int err = calls_.wait(pcm_, 20); err < 0) recover(err);
        continue;
      }
      snd_pcm_sframes_t delay = 0;
      if (calls_.delay(pcm_, &delay) < 0 || delay < 0) delay = 0;
      // The count is in samples: a chunk of 960 stereo frames asks for 1920. The delay stays in
      // frames, 0 when it cannot be read. The mutex is not held during the callback.
      data_(buffer_.data(), chunk_ * config_.channels, static_cast<uint64_t>(delay));
      if (!write_chunk()) continue;
      written = true;
      // A device that has nothing queued right after a write is not playing in real time:
      // wait out the chunk ourselves, or the ring would be emptied at once.
      snd_pcm_sframes_t after = 0;
      if (calls_.delay(pcm_, &after) == 0 && after <= 0) rest(chunk_);
    }
  }

  bool write_chunk() {
    // With 960 stereo frames of 2-byte samples the buffer is 3840 bytes and a frame 4. After a
    // short write of 400 frames the next starts at byte 1600 with 560 to go.
    const size_t frame_bytes = buffer_.size() / chunk_;
    snd_pcm_uframes_t done = 0;
    while (done < chunk_) {
      snd_pcm_sframes_t n = calls_.writei(pcm_, buffer_.data() + done * frame_bytes, chunk_ - done);
      if (n == -EAGAIN) continue;
      if (n < 0) {
        recover(static_cast<int>(n));
        return false;
      }
      done += static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }

  void recover(int err) {
    // A suspended device (ESTRPIPE) and an interrupted call (EINTR) are recovered without a
    // report.
    if (err == -EPIPE) {
      error_({StreamError::Kind::xrun, "buffer underrun"});
    } else if (err != -ESTRPIPE && err != -EINTR) {
      error_({StreamError::Kind::other, snd_strerror(err)});
    }
    if (calls_.recover(pcm_, err, 1) < 0) fail(err);
  }

  // A device that keeps failing is not asked again at once.
  void fail(int err) {
    std::unique_lock held(mutex_);
    // Only a stop cuts this short; play and pause do not.
    wake_.wait_for(held, std::chrono::milliseconds(100), [&] { return stop_; });
  }

  void rest(snd_pcm_uframes_t frames) {
    std::unique_lock held(mutex_);
    // 960 frames at a rate of 48000 give 20,000 microseconds.
    auto d = std::chrono::microseconds(frames * 1'000'000 / config_.rate);
    wake_.wait_for(held, d, [&] { return stop_ || !playing_; });
  }

  snd_pcm_t* pcm_;
  PcmCalls calls_;
  SoundConfig config_;
  snd_pcm_uframes_t chunk_;
  SoundDataCallback data_;
  SoundErrorCallback error_;
  std::vector<unsigned char> buffer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool playing_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace

PcmCalls alsa_pcm_calls() {
  return {snd_pcm_avail_update, snd_pcm_wait, snd_pcm_delay, snd_pcm_writei, snd_pcm_recover,
          snd_pcm_prepare,      snd_pcm_drop, snd_pcm_state, snd_pcm_close};
}

std::unique_ptr<SoundStream> start_alsa_stream(snd_pcm_t* pcm, const PcmCalls& calls, const SoundConfig& config,
                                               size_t sample_bytes, snd_pcm_uframes_t chunk, SoundDataCallback data,
                                               SoundErrorCallback error) {
  return std::make_unique<AlsaStream>(pcm, calls, config, sample_bytes, chunk, std::move(data), std::move(error));
}

}  // namespace larkspool
