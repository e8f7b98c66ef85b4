/*
 * Works out which pieces of an edit have video for the parts that play. Cover is judged by running
 * plan_footage over the kept spans, which also touches the footage it picks, so asking renews the
 * age of those sections. The hole flag set by pieces_with_holes is what plan_piece_footage later
 * reads, so pieces must go through the first before the second.
 */
#include "apps/desktop/footage/piece_footage.h"

#include <algorithm>
#include <system_error>

#include "apps/desktop/footage/footage.h"
#include "core/clips/read.h"
#include "core/clips/repoint.h"
#include "core/clips/spans.h"
#include "core/rows/vod_rows.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

constexpr double reach_slack = 0.000001;

bool span_is_covered(AppState& state, const larkspool::Library& lib, int64_t vod, double a, double b) {
  double reach = a;
  for (const FootageSection& s : plan_footage(state, lib, vod, a, b)) {
    // The plan is in time order, so one pass finds a gap: for 0 to 10, sections 0-4 and 5-10 fail
    // at the second, as 5 lies past the reach of 4.
    if (s.start > reach + reach_slack) return false;
    reach = std::max(reach, s.end);
  }
  return reach >= b - reach_slack;
}

// A piece whose recorded file went from a folder that is still there; a missing folder (a
// drive not mounted) is no loss.
bool media_is_lost(const larkspool::Library& lib, int64_t vod_id) {
  bool gone = false;
  try {
    gone = larkspool::vod_is_gone(lib, vod_id);
  } catch (const std::exception&) {
  }
  if (gone) return true;
  std::optional<larkspool::Vod> vod;
  try {
    vod = larkspool::get_vod(lib, vod_id);
  } catch (const std::exception&) {
    return false;
  }
  if (!vod || !vod->source_path) return false;
  std::error_code ec;
  fs::path file(*vod->source_path);
  if (fs::exists(file, ec)) return false;
  return fs::is_directory(file.parent_path(), ec);
}

}  // namespace

bool piece_is_covered(AppState& state, const larkspool::Library& lib, const larkspool::Piece& piece) {
  for (const auto& [a, b] : larkspool::kept_spans(piece.struck, piece.start, piece.end))
    if (!span_is_covered(state, lib, piece.vod_id, a, b)) return false;
  return true;
}

std::vector<larkspool::Piece> pieces_with_holes(AppState& state, const larkspool::Library& lib, int64_t clip) {
  std::vector<larkspool::Piece> pieces = larkspool::clip_pieces(lib, clip);
  // Loss is checked first, so pieces whose media is not lost cost no planning.
  for (larkspool::Piece& p : pieces) p.hole = media_is_lost(lib, p.vod_id) && !piece_is_covered(state, lib, p);
  return pieces;
}

std::vector<FootageNeed> plan_piece_footage(AppState& state, const larkspool::Library& lib,
                                            const std::vector<larkspool::Piece>& pieces) {
  std::vector<FootageNeed> need;
  // Asks for the whole piece, struck parts included, even when a single kept span lacks cover.
  for (const larkspool::Piece& p : pieces)
    if (!p.hole && !piece_is_covered(state, lib, p)) need.push_back({p.vod_id, p.start, p.end});
  return need;
}

}  // namespace larkspool::desktop
