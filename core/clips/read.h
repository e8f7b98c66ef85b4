#pragma once
// Reading clips, their item trees, pieces and marks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"
#include "core/db/row.h"

namespace larkspool {

ClipStatus clip_status_of(std::string_view stored);
// The bar from clips.bar_of and the bar owner's whole_of.
ClipBar clip_bar_of(std::optional<int64_t> bar_of, std::optional<int64_t> owner_whole_of);
// The rendered file of a clip from its render row's extension, path and make.
std::optional<std::string> clip_file_of(const Library& lib, int64_t clip, const std::optional<std::string>& file_ext,
                                        const std::optional<std::string>& file_path, std::optional<int64_t> make);

// Sets the length of a clip on an edit's bar from its pieces' kept spans.
void complete_clip(const Library& lib, Clip& clip);

// "SELECT {clip columns} FROM clips c {first-piece join} {where}": the one clip query, and
// its row reader (without completion: length is end minus start).
std::string clip_query(std::string_view where);
Clip read_clip_row(const Library& lib, const db::Row& row);

std::optional<Clip> get_clip(const Library& lib, int64_t clip);
// Every clip on the owner's bar, hidden ones too, in bar order.
std::vector<Clip> bar_clips(const Library& lib, int64_t owner);
// The clips on a VOD's bar, in bar order.
std::vector<Clip> vod_bar_clips(const Library& lib, int64_t vod);
// The same clips as bar_clips and vod_bar_clips, each handed over as it is read, for a long
// bar that is written out rather than kept. `each` is called with a clip it may change.
void each_bar_clip(const Library& lib, int64_t owner, const std::function<void(Clip&)>& each);
void each_vod_bar_clip(const Library& lib, int64_t vod, const std::function<void(Clip&)>& each);
// The ids of the shown clips of those same bars (the owner's, a VOD's), in bar order,
// without reading the clips themselves.
std::vector<int64_t> shown_bar_clip_ids(const Library& lib, int64_t owner);
std::vector<int64_t> shown_vod_bar_clip_ids(const Library& lib, int64_t vod);
// How many clips each of those hands over at most, to size a listing's text.
int64_t count_bar_clips(const Library& lib, int64_t owner);
int64_t count_vod_bar_clips(const Library& lib, int64_t vod);
// VODs that no item plays any more, ascending.
std::vector<int64_t> vods_without_pieces(const Library& lib);
// Clips on a bar whose render waits or is being cut, by id (not completed).
std::vector<Clip> bar_clips_to_cut(const Library& lib);

// Item tree and pieces.
std::vector<FlickPair> parse_struck(std::string_view text);
std::string write_struck(const std::vector<FlickPair>& struck);
// The clip's item rows as stored, ordered by position, then id (not walked).
std::vector<Item> item_rows(const Library& lib, int64_t clip);
// The rows in tree order: depth first from the top, siblings by position, then id.
std::vector<Item> item_tree(const Library& lib, int64_t clip);
std::vector<Piece> clip_pieces(const Library& lib, int64_t clip);
// The columns every PieceRow query names, and the reader of such a row (by column name).
inline constexpr std::string_view PIECE_COLUMNS = "id, clip_id, vod_id, start, end, struck, title, origin";
PieceRow read_piece_row(const db::Row& row);
std::optional<PieceRow> get_piece(const Library& lib, int64_t item);
// The pieces of the edits in the library order (a VOD's whole clip is no edit), in row order.
std::vector<PieceRow> listed_edit_pieces(const Library& lib);
std::optional<double> vod_duration(const Library& lib, int64_t vod);
// A VOD's title; none when the VOD row is missing.
std::optional<std::string> vod_title(const Library& lib, int64_t vod);

// Marks.
// A stored cast list: its names, or none when the text is not a JSON array of strings.
std::vector<std::string> parse_people(const std::optional<std::string>& text);
void parse_people_into(std::optional<std::string_view> text, std::vector<std::string>& out);
// Whether a stored cast is in the form we write, ["a","b"] with nothing escaped: its text is
// then the compact JSON of its names as it stands.
bool is_plain_people(std::string_view text);
std::optional<int64_t> whole_clip_of(const Library& lib, int64_t vod);
std::vector<Mark> clip_marks(const Library& lib, int64_t clip);
// The mark columns after id, vod_id, kind, at and text, and their reader (columns 5 to 11).
inline constexpr std::string_view MARK_COLUMNS = "end_at, category, note, source, people, icon, imported_as";
MarkFields read_mark_tail(const db::Row& row);
// The same into fields reused from row to row.
void read_mark_tail_into(const db::Row& row, MarkFields& fields);

// One-row lookups.
std::optional<std::string> clip_title(const Library& lib, int64_t clip);
std::optional<bool> clip_on_bar(const Library& lib, int64_t clip);
std::optional<int64_t> item_clip(const Library& lib, int64_t item);

}  // namespace larkspool
