#pragma once
// The player's decoders: one ffmpeg child each, in its own process group and in the started-
// process registry, with one "decode" reader thread that cuts its output into pictures or
// sound blocks and hands them over a channel of 4. Dropping the handle stops it: the group is
// killed and reaped, the channel's receiving end goes, and the reader ends at its next send.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/channel.h"
#include "core/process/spawn.h"
#include "player/picture.h"

namespace larkspool {

template <class T>
class Decoder {
public:
  Decoder() = default;
  // Around a channel alone (no child): for pictures made elsewhere, as tests do.
  explicit Decoder(Receiver<T> items) : items_(std::move(items)) {}
  Decoder(Child child, Receiver<T> items) : child_(std::move(child)), items_(std::move(items)) {}
  Decoder(Decoder&&) noexcept = default;
  Decoder& operator=(Decoder&& other) noexcept {
    if (this != &other) {
      stop();
      child_ = std::move(other.child_);
      items_ = std::move(other.items_);
    }
    return *this;
  }
  ~Decoder() { stop(); }

  // The next item, waiting as long as it takes; none once the decoder has ended.
  std::optional<T> recv() { return items_.recv(); }
  std::optional<T> try_recv() { return items_.try_recv(); }
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> d, bool* timed_out = nullptr) {
    return items_.recv_for(d, timed_out);
  }

private:
  void stop() {
    if (child_.running()) kill_child_group(child_);
    child_ = Child();
    items_.reset();
  }
  Child child_;
  Receiver<T> items_;
};

using VideoDecoder = Decoder<PictureRef>;
using AudioDecoder = Decoder<AudioBlock>;

// Errors: "run {ffmpeg}" with the system's cause when ffmpeg cannot start, "ffmpeg's output"
// without a pipe; the thread's error when the reader cannot start. Nothing is left running.
VideoDecoder start_video_decoder(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                 const MediaFacts& facts, double x);
AudioDecoder start_audio_decoder(const std::filesystem::path& ffmpeg, const std::filesystem::path& media, uint32_t rate,
                                 double x, double speed);

}  // namespace larkspool
