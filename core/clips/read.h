#pragma once
// Reading clips, their item trees, pieces and marks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

// The column list and first-piece join shared by every clip query; a clip without a piece
// or without a render row is not found through them.
inline constexpr std::string_view CLIP_COLUMNS =
    "c.id, i.vod_id, i.start, i.end, c.title, r.status, r.file_ext, r.error, c.shown, c.revision,\n"
    "     c.bar_of, (SELECT whole_of FROM clips b WHERE b.id = c.bar_of), r.file_path, r.encoding, r.make,\n"
    "     coalesce((SELECT count(*) = 1 AND max(json_array_length(p.struck)) = 0\n"
    "                      AND max(p.vod_id) IS (SELECT whole_of FROM clips b WHERE b.id = c.bar_of)\n"
    "               FROM items p WHERE p.clip_id = c.id), 0)";
inline constexpr std::string_view CLIP_JOIN =
    "JOIN items i ON i.id = (\n"
    "       WITH RECURSIVE walk(id, vod_id, path) AS (\n"
    "         SELECT id, vod_id, printf('%010d.%015d', position, id) FROM items WHERE clip_id = c.id AND parent IS NULL\n"
    "         UNION ALL\n"
    "         SELECT t.id, t.vod_id, walk.path || '/' || printf('%010d.%015d', t.position, t.id)\n"
    "         FROM items t JOIN walk ON t.parent = walk.id\n"
    "       )\n"
    "       SELECT id FROM walk WHERE vod_id IS NOT NULL ORDER BY path LIMIT 1)\n"
    "     JOIN renders r ON r.clip_id = c.id";

// The columns every PieceRow query names.
inline constexpr std::string_view PIECE_COLUMNS = "id, clip_id, vod_id, start, end, struck, title, origin";
// The mark columns after id, vod_id, kind, at and text.
inline constexpr std::string_view MARK_COLUMNS = "end_at, category, note, source, people, icon, imported_as";

ClipStatus clip_status_of(std::string_view stored);
// A stored extension counts when it is 1 to 10 ASCII letters or digits; lower-cased.
std::optional<std::string> normalize_ext(std::optional<std::string_view> ext);
// The rendered file of a clip from its render row's extension, path and make.
std::optional<std::string> clip_file_of(const Library& lib, int64_t clip, const std::optional<std::string>& file_ext,
                                        const std::optional<std::string>& file_path, std::optional<int64_t> make);

// A Clip from a row of CLIP_COLUMNS, without completion (length is end minus start).
Clip read_clip_row(const Library& lib, const db::Statement& row);
// Sets the length of a clip on an edit's bar from its pieces' kept spans.
void complete_clip(const Library& lib, Clip& clip);

std::optional<Clip> get_clip(const Library& lib, int64_t clip);
// Every clip on the owner's bar, hidden ones too, in bar order.
std::vector<Clip> bar_clips(const Library& lib, int64_t owner);
// The clips on a VOD's bar, in bar order.
std::vector<Clip> vod_bar_clips(const Library& lib, int64_t vod);
// VODs that no item plays any more, ascending.
std::vector<int64_t> vods_without_pieces(const Library& lib);

// Item tree and pieces.
std::vector<FlickPair> parse_struck(std::string_view text);
std::string write_struck(const std::vector<FlickPair>& struck);
// The clip's item rows as stored, ordered by position, then id (not walked).
std::vector<Item> item_rows(const Library& lib, int64_t clip);
// The rows in tree order: depth first from the top, siblings by position, then id.
std::vector<Item> item_tree(const Library& lib, int64_t clip);
std::vector<Piece> clip_pieces(const Library& lib, int64_t clip);
PieceRow read_piece_row(const db::Statement& row);  // by column name
std::optional<PieceRow> get_piece(const Library& lib, int64_t item);
std::optional<double> vod_duration(const Library& lib, int64_t vod);

// Marks.
std::vector<std::string> parse_people(const std::optional<std::string>& text);
MarkFields read_mark_tail(const db::Statement& row);  // columns 5 to 11
Mark read_mark_row(const db::Statement& row);
std::optional<int64_t> whole_clip_of(const Library& lib, int64_t vod);
std::vector<Mark> clip_marks(const Library& lib, int64_t clip);

// One-row lookups.
std::optional<std::string> clip_title(const Library& lib, int64_t clip);
std::optional<bool> clip_on_bar(const Library& lib, int64_t clip);
std::optional<int64_t> item_clip(const Library& lib, int64_t item);

}  // namespace larkspool
