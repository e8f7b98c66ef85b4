#pragma once
// The player's shared record: one state behind a counted handle held by the player's owner
// and by its threads "play", "sound" and "preview". Each group sits behind its own lock.
// Lock order: core/lock_order.h (the player's own locks). The picture sink is called with its
// own lock held and no other lock of the player, so a sink may read the player's state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/guarded.h"
#include "core/media/probe.h"
#include "player/cursor.h"
#include "player/media_info.h"
#include "player/picture.h"
#include "player/play_piece.h"
#include "player/sound/sound_clock.h"

namespace larkspool {

// What the clock's sound-clock handle is: a fresh one no device feeds yet (reads 0), the
// sound output's own, or none (elapsed time is the monotonic clock's).
enum class SoundClockState : uint8_t { fresh = 0, live = 1, none = 2 };

struct PlayClock {
  Clock::Mono anchor{};
  std::shared_ptr<SoundClock> sound;  // with fresh and live
  uint32_t sound_rate = 1;            // divisor of the sound clock's frames
  SoundClockState sound_state = SoundClockState::none;
  double base = 0;          // the playhead at `anchor`
  uint64_t generation = 0;  // raised by every re-anchoring that voids the threads' work
  double speed = 1.0;
  bool playing = false, ended = false, has_sound = false, running = false;
  uint64_t wakes = 0;  // the clock condition's counter
};

enum class SinkEvent : uint8_t { PictureChanged = 0, Ended = 1, ClockStarted = 2 };

class PictureSink {
public:
  virtual ~PictureSink() = default;
  virtual void notify(SinkEvent event) = 0;
};

struct PreviewSlot {
  std::optional<PictureCursor> cursor;
  uint64_t wakes = 0;  // the preview condition's counter
};

struct PlayerShared {
  PlayerShared(std::filesystem::path ffmpeg, std::vector<PlayPiece> pieces, std::shared_ptr<const Clock> time);

  const std::filesystem::path ffmpeg;
  const std::shared_ptr<const Clock> time;  // monotonic time and the timed waits

  Guarded<PreviewSlot> preview;
  std::condition_variable preview_wake;
  Guarded<std::vector<PlayPiece>> timeline;
  Guarded<MediaCache> media;
  Guarded<PlayClock> clock;
  std::condition_variable clock_wake;
  Guarded<PictureRef> picture;           // the current picture
  Guarded<std::optional<double>> shown;  // timeline time of the picture on screen
  Guarded<std::unique_ptr<PictureSink>> sink;
  // The volume cell the sound output's callback reads; the sound thread swaps in its own.
  Guarded<std::shared_ptr<std::atomic<float>>> volume;

  // Set under the clock lock, read without it.
  std::atomic<bool> closing{false};
  std::atomic<bool> footage_mode{false};

  // Kept by the play thread: pictures shown, pictures dropped as late, when the last one was
  // shown, and whether it has a decoder running.
  std::atomic<uint64_t> shown_pictures{0}, late_pictures{0};
  Guarded<std::optional<Clock::Mono>> last_shown_at;
  std::atomic<bool> decoding{false};
};

// Raises the clock condition's counter (under the clock lock the caller holds) and wakes
// every waiter.
void wake_clock(PlayerShared& shared, PlayClock& clock);

// Calls the installed sink, if any, holding only the sink's lock.
void notify_sink(PlayerShared& shared, SinkEvent event);

}  // namespace larkspool
