#include "apps/desktop/commands/player/player_state.h"

#include <mutex>

#include "player/play_clock.h"
#include "player/player.h"
#include "player/timeline.h"

namespace larkspool::desktop {

namespace {
// A record's number is taken and its values read under one lock, so that a record made on
// one thread while another is made elsewhere can't take the higher number with the older
// values: the page keeps the higher number.
std::mutex state_making;
uint64_t state_counter = 0;

larkspool::Json optional_number(const std::optional<double>& v) {
  return v ? larkspool::Json(*v) : larkspool::Json(nullptr);
}
}  // namespace

PlayerState player_state(larkspool::PlayerShared& player) {
  std::unique_lock making(state_making);
  PlayerState s;
  s.seq = ++state_counter;
  s.time = larkspool::position(player);
  s.playing = larkspool::is_playing(player);
  {
    auto clock = player.clock.lock();
    // Waiting for sound: the clock holds a fresh sound clock no device feeds yet.
    s.running = clock->playing && clock->running && clock->sound_state != larkspool::SoundClockState::fresh;
  }
  s.speed = player.clock.lock()->speed;
  s.shown = larkspool::shown_time(player);
  if (player.footage_mode) {
    double at = 0;
    bool playing = false;
    {
      auto clock = player.clock.lock();
      at = larkspool::position_locked(player, *clock);
      playing = clock->playing;
    }
    if (playing) {
      auto pieces = player.timeline.lock();
      if (auto i = larkspool::piece_under(*pieces, at)) s.waiting = !(*pieces)[*i].source;
    }
  }
  // The file's rate needs no order, and finding it may probe the file: outside the lock.
  making.unlock();
  s.fps = larkspool::fps_at(player, s.shown.value_or(s.time));
  return s;
}

larkspool::Json player_state_json(const PlayerState& s) {
  larkspool::Json j = larkspool::Json::object();
  j["seq"] = s.seq;
  j["time"] = s.time;
  j["playing"] = s.playing;
  j["running"] = s.running;
  j["speed"] = s.speed;
  j["shown"] = optional_number(s.shown);
  j["waiting"] = s.waiting;
  j["fps"] = optional_number(s.fps);
  return j;
}

void emit_player_time(const larkspool::EventSink& events, const PlayerState& state) {
  events(player_time_event, player_state_json(state));
}

}  // namespace larkspool::desktop
