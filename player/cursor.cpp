/*
 * Keeps a cursor's cached pictures, their byte total and the count handed out in step. New
 * pictures join at the back, and each addition trims from the front, lowering both totals with
 * every picture dropped. Lookups leave the cursor unchanged, and a newly opened one starts with an
 * empty cache.
 */
#include "player/cursor.h"

#include <cmath>

namespace larkspool {

PictureCursor fresh_cursor(PlayPiece piece, VideoDecoder decoder, const MediaFacts& facts) {
  PictureCursor c;
  c.piece = std::move(piece);
  c.decoder = std::move(decoder);
  c.facts = facts;
  return c;
}

std::optional<size_t> find_cached_frame(const PictureCursor& cursor, const PlayPiece& piece, const MediaFacts& facts,
                                        double s) {
  if (!same_piece(cursor.piece, piece) || !(cursor.facts == facts) || cursor.cache.empty()) return std::nullopt;
  // At 25 fps this is 0.02 s, so a picture at 1.00 answers for 1.01 but not for 1.03.
  const double half = 0.5 / cursor.facts.fps;
  for (size_t i = 0; i < cursor.cache.size(); ++i)
    if (std::abs(cursor.cache[i]->time - s) < half) return i;
  return std::nullopt;
}

void trim_frame_cache(PictureCursor& c) {
  const size_t k = c.handed_out;
  if (k == 0) return;
  // Fixed before the loop, as dropping pictures shifts the indexes. With the last handed-out
  // picture at 10.0 and 0.5 kept, those before about 9.5 go.
  const double r = c.cache[k - 1]->time - c.keep_behind - 1e-6;
  for (size_t n = 0; n < k && !c.cache.empty(); ++n) {
    const PictureRef& front = c.cache.front();
    if (!(front->time < r || c.bytes > picture_cache_limit)) break;
    c.bytes -= front->data.size();
    c.cache.pop_front();
    --c.handed_out;
  }
}

void cache_preview_frame(PictureCursor& cursor, PictureRef picture) {
  cursor.bytes += picture->data.size();
  cursor.cache.push_back(std::move(picture));
  trim_frame_cache(cursor);
}

std::optional<PictureCursor> open_piece_decoder(const std::filesystem::path& ffmpeg, const PlayPiece& piece,
                                                const MediaFacts& facts, double s) {
  if (!piece.source) return std::nullopt;
  try {
    return fresh_cursor(piece, start_video_decoder(ffmpeg, *piece.source, facts, s), facts);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace larkspool
