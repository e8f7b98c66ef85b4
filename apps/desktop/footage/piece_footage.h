#pragma once
// What an edit's pieces can be made from: which pieces are holes (their media is lost and no
// footage covers them, so they render as silence), and which footage must still be
// downloaded before the edit can be rendered. The caller holds the library's lock.
#include <cstdint>
#include <vector>

#include "apps/desktop/app_state.h"
#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool::desktop {

// A stretch of a VOD, in seconds, whose footage is still to be downloaded.
struct FootageNeed {
  int64_t vod_id = 0;
  double start = 0, end = 0;
  bool operator==(const FootageNeed&) const = default;
};

// Whether local media or footage covers every played part of the piece.
bool piece_is_covered(AppState& state, const larkspool::Library& lib, const larkspool::Piece& piece);
// The clip's pieces in play order, each with its hole flag. Throws when they cannot be read;
// a VOD that cannot be read counts as no hole.
std::vector<larkspool::Piece> pieces_with_holes(AppState& state, const larkspool::Library& lib, int64_t clip);
// In play order, every piece that is not a hole and is not wholly covered yet.
std::vector<FootageNeed> plan_piece_footage(AppState& state, const larkspool::Library& lib,
                                            const std::vector<larkspool::Piece>& pieces);

}  // namespace larkspool::desktop
