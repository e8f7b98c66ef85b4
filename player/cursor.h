#pragma once
// A picture cursor: one running picture decoder for one piece with the pictures it has made
// so far, oldest first. The play thread shows from one; the preview slot holds another that
// the preview thread reads ahead into. Cursors move between the two instead of new ffmpeg
// children being started. The cache is held to 96 MiB, but pictures not yet handed out are
// never dropped.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>

#include "player/decoder.h"
#include "player/picture.h"
#include "player/play_piece.h"

namespace larkspool {

inline constexpr size_t picture_cache_limit = 100'663'296;  // bytes

struct PictureCursor {
  PlayPiece piece;
  VideoDecoder decoder;
  std::deque<PictureRef> cache;
  MediaFacts facts;
  size_t handed_out = 0;  // pictures at the front already taken by the play thread
  size_t bytes = 0;
  double target = -std::numeric_limits<double>::infinity();  // read ahead up to this source time
  double keep_behind = 0.5;                                  // seconds of handed-out pictures kept behind the last one
};

PictureCursor fresh_cursor(PlayPiece piece, VideoDecoder decoder, const MediaFacts& facts);

// The index of the first cached picture within half a frame of `s`, when the cursor decodes
// the same piece with the same facts.
std::optional<size_t> find_cached_frame(const PictureCursor& cursor, const PlayPiece& piece, const MediaFacts& facts,
                                        double s);

// Drops handed-out pictures older than the keep-behind span, or while over the byte limit.
void trim_frame_cache(PictureCursor& cursor);

// Appends, counts its bytes, trims.
void cache_preview_frame(PictureCursor& cursor, PictureRef picture);

// A fresh cursor decoding the piece's source from source time `s`; none without a source or
// when ffmpeg did not start.
std::optional<PictureCursor> open_piece_decoder(const std::filesystem::path& ffmpeg, const PlayPiece& piece,
                                                const MediaFacts& facts, double s);

}  // namespace larkspool
