/*
 * Turns decoded pictures into byte answers, a header first and the pixels after it. Each command
 * copies a shared reference out of the slot, and that reference keeps the picture or player alive
 * if the slot changes meanwhile. The scaled answers write zeros for the size, which fitted()
 * overwrites once the fitted size is known. Previews keep one decoder cursor per player in
 * `preview`, reused while the asked time hits its cache and replaced when it misses.
 */
#include "apps/desktop/commands/player/pictures.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "apps/desktop/commands/player/scaling.h"
#include "apps/desktop/runtime.h"
#include "player/cursor.h"
#include "player/media_info.h"
#include "player/play_clock.h"
#include "player/player.h"
#include "player/yuv.h"

namespace larkspool::desktop {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the picture headers are written as the machine lays them out");

// A preview whose decoder gives no first picture in this time is answered empty, so a
// stalled file never holds the scrub (and the preview thread) for ever.
constexpr std::chrono::seconds first_preview_picture{20};

template <class T>
void put(std::string& out, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  out.append(bytes, sizeof(T));
}

// Clamps where a plain cast would wrap: an asked width of 4294967296 becomes 4294967295, not 0.
uint32_t side(uint64_t asked) { return uint32_t(std::min<uint64_t>(asked, UINT32_MAX)); }

larkspool::PictureRef current(AppState& state) {
  auto open = state.open_player.open.lock();
  return open->player ? larkspool::current_picture(*open->player->shared) : nullptr;
}

// The answer's pixels: fitted into the box, after the header the caller wrote.
void fitted(const larkspool::DecodedPicture& p, uint64_t width, uint64_t height, std::string& header_then_pixels,
            size_t size_at) {
  auto [w, h] = fit_picture(p.width, p.height, side(width), side(height));
  std::memcpy(header_then_pixels.data() + size_at, &w, 4);
  std::memcpy(header_then_pixels.data() + size_at + 4, &h, 4);
  scale_picture(p, w, h, header_then_pixels);
}

struct Preview {
  larkspool::PictureRef picture;
  double time = 0;  // on the document's timeline
  bool exact = false;
};

std::optional<Preview> find_preview(larkspool::PlayerShared& player, double asked) {
  if (player.closing) return std::nullopt;
  const double t = larkspool::snap_to_frame(player, asked);
  larkspool::PlayPiece piece;
  {
    auto pieces = player.timeline.lock();
    auto i = larkspool::piece_under(*pieces, t);
    if (!i) return std::nullopt;
    piece = (*pieces)[*i];
  }
  if (!piece.source) return std::nullopt;
  std::optional<larkspool::MediaFacts> facts = larkspool::picture_facts(larkspool::media_info(player, *piece.source));
  if (!facts) return std::nullopt;
  // From timeline to file time: with the piece starting at 10 and its in point at 30, t = 12 gives
  // 32, and on_timeline turns 32 back into 12.
  const double st = t - piece.start + piece.in_point;
  const double half = 0.5 / facts->fps;
  auto on_timeline = [&](const larkspool::PictureRef& p) { return piece.start + p->time - piece.in_point; };

  // Held through the wait for a first picture, so previews of one player run one after another and
  // a second can wait as long as the first does.
  auto slot = player.preview.lock();
  if (slot->cursor) {
    if (auto hit = larkspool::find_cached_frame(*slot->cursor, piece, *facts, st)) {
      larkspool::PictureRef p = slot->cursor->cache[*hit];
      // The target only moves forward on a hit, so scrubbing back within the cache doesn't pull it
      // back.
      slot->cursor->target = std::max(slot->cursor->target, p->time + 0.5);
      ++slot->wakes;
      player.preview_wake.notify_all();
      return Preview{p, on_timeline(p), true};
    }
    slot->cursor.reset();
  }
  std::optional<larkspool::PictureCursor> fresh = larkspool::open_piece_decoder(player.ffmpeg, piece, *facts, st);
  if (!fresh) return std::nullopt;
  std::optional<larkspool::PictureRef> first = fresh->decoder.recv_for(first_preview_picture);
  // No value and an empty reference both count as no picture; the old cursor is gone by now, so
  // the next preview has to open a decoder again.
  if (!first || !*first) return std::nullopt;
  larkspool::PictureRef p = *first;
  larkspool::cache_preview_frame(*fresh, p);
  fresh->target = p->time + 0.5;
  // The first picture as it comes, exact or not: the scrub answers at once.
  const bool exact = std::abs(p->time - st) < half;
  // The player may have begun closing during the wait: the picture is still answered, but no
  // decoder is left behind in the slot.
  if (!player.closing) slot->cursor = std::move(fresh);
  ++slot->wakes;
  player.preview_wake.notify_all();
  return Preview{p, on_timeline(p), exact};
}

}  // namespace

Bytes cmd_player_still(AppState& state) {
  larkspool::PictureRef p = current(state);
  if (!p) return {};
  std::vector<uint8_t> rgb;
  larkspool::yuv420_to_rgb(*p, rgb);
  Bytes out;
  out.data.reserve(8 + rgb.size());
  put<uint32_t>(out.data, p->width);
  put<uint32_t>(out.data, p->height);
  out.data.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  return out;
}

Bytes cmd_player_frame(AppState& state, std::optional<uint64_t> since, uint64_t width, uint64_t height) {
  larkspool::PictureRef p = current(state);
  // A picture with a zero side stops here, because scaling subtracts 1 from the source size and
  // would wrap.
  if (!p || (since && *since == p->id) || p->width == 0 || p->height == 0) return {};
  Bytes out;
  put<uint32_t>(out.data, 0);
  put<uint32_t>(out.data, 0);
  put<uint64_t>(out.data, p->id);
  fitted(*p, width, height, out.data, 0);
  return out;
}

Bytes cmd_player_preview(AppState& state, Doc doc, double time, uint64_t width, uint64_t height) {
  std::shared_ptr<larkspool::PlayerShared> player;
  {
    auto open = state.open_player.open.lock();
    if (!open->player || open->showing != doc) return {};
    player = open->player->shared;
  }
  return TaskRuntime::get().blocking([&]() -> Bytes {
    std::optional<Preview> found = find_preview(*player, time);
    if (!found || found->picture->width == 0 || found->picture->height == 0) return {};
    Bytes out;
    // The header is 20 bytes (4 + 4 + 8 + 4), so the pixels begin at offset 20, whereas
    // cmd_player_frame's begin at 16.
    put<uint32_t>(out.data, 0);
    put<uint32_t>(out.data, 0);
    put<double>(out.data, found->time);
    put<uint32_t>(out.data, found->exact ? 1 : 0);
    fitted(*found->picture, width, height, out.data, 0);
    return out;
  });
}

}  // namespace larkspool::desktop
