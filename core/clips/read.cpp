/*
 * Reads clips, item trees, pieces and marks from the library database into records. One query
 * text, made of CLIP_COLUMNS, CLIP_JOIN and a where clause, serves the functions that answer whole
 * clips, and read_row takes its columns by number, so the two must change together. Item rows are
 * walked into a tree, the tree gives the pieces in play order, and the length of a clip on an
 * edit's bar is summed from those pieces. Stored times are flicks; Clip and Piece carry seconds,
 * while Item and PieceRow keep flicks. Struck lists and casts that cannot be parsed read as empty.
 */
#include "core/clips/read.h"

#include <filesystem>
#include <map>

#include "core/clips/spans.h"
#include "core/db/row.h"
#include "core/flicks.h"
#include "core/json.h"
#include "core/paths/components.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

namespace {

// The column list and first-piece join shared by every clip query; a clip without a piece
// or without a render row is not found through them. The first piece is the first item at
// the top (found in the index alone) when that is a piece, as it nearly always is; only a
// clip that starts with a group walks its tree, depth first with siblings by position, then id. A plain clip has that
// one piece and nothing else, with nothing struck, of its bar's own VOD.
constexpr std::string_view CLIP_COLUMNS =
    "c.id, i.vod_id, i.start, i.end, c.title, r.status, r.file_ext, r.error, c.shown, c.revision,\n"
    "     c.bar_of, b.whole_of, r.file_path, r.encoding, r.make,\n"
    "     coalesce((i.struck = '[]' OR json_array_length(i.struck) = 0) AND i.vod_id IS b.whole_of\n"
    "              AND NOT EXISTS (SELECT 1 FROM items p WHERE p.clip_id = c.id AND p.id <> i.id), 0)";
// The path pads its numbers with zeros so that text order equals number order: positions 2 and 10
// would otherwise sort as 10, 2. Each child's path begins with its parent's, which puts a group's
// contents before the group's next sibling. The bar owner is a left join, so a clip on no bar is
// still found.
constexpr std::string_view CLIP_JOIN =
    "JOIN items t ON t.id = (\n"
    "       SELECT id FROM items WHERE clip_id = c.id AND parent IS NULL ORDER BY position, id LIMIT 1)\n"
    "     JOIN items i ON i.id = CASE WHEN t.vod_id IS NOT NULL THEN t.id ELSE (\n"
    "         WITH RECURSIVE walk(id, vod_id, path) AS (\n"
    "           SELECT id, vod_id, printf('%010d.%015d', position, id) FROM items WHERE clip_id = c.id AND parent IS "
    "NULL\n"
    "           UNION ALL\n"
    "           SELECT u.id, u.vod_id, walk.path || '/' || printf('%010d.%015d', u.position, u.id)\n"
    "           FROM items u JOIN walk ON u.parent = walk.id\n"
    "         )\n"
    "         SELECT id FROM walk WHERE vod_id IS NOT NULL ORDER BY path LIMIT 1) END\n"
    "     JOIN renders r ON r.clip_id = c.id\n"
    "     LEFT JOIN clips b ON b.id = c.bar_of";

// The id in the answer depends on the kind: the VOD's id when the owner is a VOD's whole clip,
// otherwise the id of the owning clip itself.
ClipBar bar_of_columns(std::optional<int64_t> bar_of, std::optional<int64_t> owner_whole_of) {
  if (!bar_of) return {};
  if (owner_whole_of) return {ClipBar::Kind::Vod, *owner_whole_of};
  return {ClipBar::Kind::Edit, *bar_of};
}

}  // namespace

// The where text goes into the SQL as it stands; the callers here pass fixed text and bind any id
// as ?1.
std::string clip_query(std::string_view where) {
  std::string q = "SELECT ";
  q += CLIP_COLUMNS;
  q += " FROM clips c ";
  q += CLIP_JOIN;
  q += " ";
  q += where;
  return q;
}

namespace {

// Tries the sources in order. A usable file_ext wins, with the path built from the clip and its
// make, a missing make counting as 0. Otherwise the stored path decides, and the answer is none
// when that gives no usable extension either.
std::optional<std::string> file_of(const Library& lib, const ClipRenderTexts& renders, int64_t clip,
                                   std::optional<std::string_view> file_ext,
                                   const std::optional<std::string>& file_path, std::optional<int64_t> make) {
  if (file_ext)
    if (auto ext = clean_ext(*file_ext)) return renders.render(clip, make.value_or(0), *ext);
  if (!file_path) return std::nullopt;
  const fs::path& base = lib.folders().storage;
  const auto& videos = lib.folders().videos;
  // A file inside the videos folder is answered under its stored path. For any other stored path
  // only the extension is taken, and folder and name are built anew from the storage folder and
  // the clip's id.
  if (videos && is_within(*file_path, *videos)) return *file_path;
  auto name_ext = name_extension(file_name_of(*file_path));
  auto ext = name_ext ? clean_ext(std::string_view(*name_ext)) : std::nullopt;
  if (!ext) return std::nullopt;
  return path_text(clip_file_path(base, clip, *ext));
}

// The numbers are the positions in CLIP_COLUMNS, so a column added in the middle shifts every one
// after it.
Clip read_row(const Library& lib, const ClipRenderTexts& renders, const db::Row& row) {
  Clip c;
  c.id = row.i64(0);
  c.vod_id = row.i64(1);
  c.start = seconds_from_flicks(row.i64(2));
  c.end = seconds_from_flicks(row.opt_i64(3).value_or(0));
  c.title = row.text(4);
  c.status = clip_status_of(row.view(5));
  // The extension is a view and not a copy, so it is used up by file_of before this returns.
  auto file_ext = row.opt_view(6);
  c.error = row.opt_text(7);
  c.shown = row.flag(8);
  c.revision = row.i64(9);
  c.bar = bar_of_columns(row.opt_i64(10), row.opt_i64(11));
  auto file_path = row.opt_text(12);
  c.encoding = read_render_encoding(row.opt_view(13));
  auto make = row.opt_i64(14);
  c.plain = row.flag(15);
  c.file_path = file_of(lib, renders, c.id, file_ext, file_path, make);
  // This is the span of the first piece alone; complete_clip replaces it for a clip on an edit's
  // bar.
  c.length = c.end - c.start;
  return c;
}

void each_clip_of(const Library& lib, std::string_view where, int64_t arg, bool complete,
                  const std::function<void(Clip&)>& each) {
  auto st = lib.prepare_kept(clip_query(where));
  st.bind(1, arg);
  db::Row row(st);
  // Built once for the whole listing rather than once per row.
  const ClipRenderTexts renders(lib.folders().storage);
  while (st.step()) {
    Clip c = read_row(lib, renders, row);
    if (complete) complete_clip(lib, c);
    // The query is still being stepped while the callback runs, so the callback should not change
    // the rows this query reads.
    each(c);
  }
}

std::vector<Clip> clips_of(const Library& lib, std::string_view where, int64_t arg, bool complete) {
  std::vector<Clip> out;
  // Each clip is local to its row, so it can be moved out instead of copied.
  each_clip_of(lib, where, arg, complete, [&](Clip& c) { out.push_back(std::move(c)); });
  return out;
}

// The id settles equal bar positions, which keeps the order the same from one read to the next.
constexpr std::string_view OWNER_BAR = "WHERE c.bar_of = ?1 ORDER BY c.bar_position, c.id";
// A VOD's bar hangs on its whole clip. For a VOD without one the subquery is null, which equals
// nothing, so the list is empty.
constexpr std::string_view VOD_BAR =
    "WHERE c.bar_of = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY c.bar_position, c.id";

}  // namespace

Clip read_clip_row(const Library& lib, const db::Row& row) {
  return read_row(lib, ClipRenderTexts(lib.folders().storage), row);
}

ClipBar clip_bar_of(std::optional<int64_t> bar_of, std::optional<int64_t> owner_whole_of) {
  return bar_of_columns(bar_of, owner_whole_of);
}

// Any text other than the three names, an unknown one included, reads as Error.
ClipStatus clip_status_of(std::string_view stored) {
  if (stored == "waiting") return ClipStatus::Waiting;
  if (stored == "cutting") return ClipStatus::Cutting;
  if (stored == "ready") return ClipStatus::Ready;
  return ClipStatus::Error;
}

std::optional<std::string> clip_file_of(const Library& lib, int64_t clip, const std::optional<std::string>& file_ext,
                                        const std::optional<std::string>& file_path, std::optional<int64_t> make) {
  std::optional<std::string_view> ext;
  if (file_ext) ext = *file_ext;
  return file_of(lib, ClipRenderTexts(lib.folders().storage), clip, ext, file_path, make);
}

// Clips on a VOD's bar or on no bar keep end minus start. For an edit's bar, pieces of 100 to 200
// with 120 to 150 struck and of 0 to 10 give 70 plus 10, so 80.
void complete_clip(const Library& lib, Clip& clip) {
  if (clip.bar.kind != ClipBar::Kind::Edit) return;
  double length = 0;
  for (const auto& p : clip_pieces(lib, clip.id))
    for (const auto& [s, e] : kept_spans(p.struck, p.start, p.end)) length += e - s;
  clip.length = length;
}

// None also for a clip that exists but has no piece or no render row, because the join leaves it
// out.
std::optional<Clip> get_clip(const Library& lib, int64_t clip) {
  auto found = clips_of(lib, "WHERE c.id = ?1", clip, true);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<Clip> bar_clips(const Library& lib, int64_t owner) { return clips_of(lib, OWNER_BAR, owner, true); }

// Not completed, since complete_clip would return at once for a clip on a VOD's bar.
std::vector<Clip> vod_bar_clips(const Library& lib, int64_t vod) { return clips_of(lib, VOD_BAR, vod, false); }

void each_bar_clip(const Library& lib, int64_t owner, const std::function<void(Clip&)>& each) {
  each_clip_of(lib, OWNER_BAR, owner, true, each);
}

void each_vod_bar_clip(const Library& lib, int64_t vod, const std::function<void(Clip&)>& each) {
  each_clip_of(lib, VOD_BAR, vod, false, each);
}

namespace {
// Shown is tested while reading, so the where text can be the very constant the full listings use,
// with the same order.
std::vector<int64_t> shown_ids_of(const Library& lib, std::string_view where, int64_t arg) {
  // The same join as the clips themselves, so a clip they leave out is left out here too.
  std::string q = "SELECT c.id, c.shown FROM clips c ";
  q += CLIP_JOIN;
  q += " ";
  q += where;
  std::vector<int64_t> out;
  auto st = lib.prepare(q);
  st.bind(1, arg);
  db::Row row(st);
  while (st.step())
    if (row.flag(1)) out.push_back(row.i64(0));
  return out;
}
}  // namespace

std::vector<int64_t> shown_bar_clip_ids(const Library& lib, int64_t owner) { return shown_ids_of(lib, OWNER_BAR, owner); }

std::vector<int64_t> shown_vod_bar_clip_ids(const Library& lib, int64_t vod) { return shown_ids_of(lib, VOD_BAR, vod); }

namespace {
int64_t count_of(const Library& lib, std::string_view sql, int64_t arg) {
  return db::first_kept_row(
             lib, sql, [](const db::Row& r) { return r.i64(0); }, arg)
      .value_or(0);
}
}  // namespace

// Counts without the first-piece join, so a clip that lacks a piece or a render row is counted
// here though the listings leave it out.
int64_t count_bar_clips(const Library& lib, int64_t owner) {
  return count_of(lib, "SELECT count(*) FROM clips WHERE bar_of = ?1", owner);
}

int64_t count_vod_bar_clips(const Library& lib, int64_t vod) {
  return count_of(lib, "SELECT count(*) FROM clips WHERE bar_of = (SELECT id FROM clips WHERE whole_of = ?1)", vod);
}

std::vector<int64_t> vods_without_pieces(const Library& lib) {
  // Goes by the count stored in the VOD's row and does not look through the items.
  return db::all_rows(lib, "SELECT id FROM vods WHERE pieces <= 0 ORDER BY id",
                      [](const db::Row& r) { return r.i64(0); });
}

// All or nothing: one bad entry empties the whole list, so [[0,5],[7]] gives no pairs and the
// piece counts as having nothing struck. Whether a pair runs forward or overlaps another is not
// checked here.
std::vector<FlickPair> parse_struck(std::string_view text) {
  std::vector<FlickPair> out;
  try {
    JsonDoc doc = parse_json(text);
    if (!doc.root.is_array()) return {};
    for (const auto& pair : doc.root) {
      if (!pair.is_array() || pair.size() != 2) return {};
      int64_t v[2];
      for (int k = 0; k < 2; ++k) {
        const auto& n = pair[k];
        // The JSON library also calls unsigned numbers integers, so they are split off and held to
        // the int64 range before the cast. A fraction, even 1.0, falls through to the failure.
        if (n.is_number_integer() && !n.is_number_unsigned()) {
          v[k] = n.get<int64_t>();
        } else if (n.is_number_unsigned() && n.get<uint64_t>() <= uint64_t(INT64_MAX)) {
          v[k] = static_cast<int64_t>(n.get<uint64_t>());
        } else {
          return {};
        }
      }
      out.emplace_back(v[0], v[1]);
    }
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

// An empty list becomes an empty array, which the plain test in CLIP_COLUMNS takes as nothing
// struck.
std::string write_struck(const std::vector<FlickPair>& struck) {
  Json j = Json::array();
  for (const auto& [s, e] : struck) j.push_back(Json::array({s, e}));
  return write_json(j);
}

std::vector<Item> item_rows(const Library& lib, int64_t clip) {
  return db::all_rows(
      lib,
      "SELECT id, parent, position, vod_id, start, end, struck, title, origin FROM items\n"
      "             WHERE clip_id = ?1 ORDER BY position, id",
      [](const db::Row& r) {
        // The values fill Item by position, so its fields, the SELECT and these numbers must keep
        // one order. A row without a vod_id is a group.
        return Item{
            r.i64(0),  r.opt_i64(1), r.i64(2), r.opt_i64(3), r.opt_i64(4), r.opt_i64(5), parse_struck(r.text(6)),
            r.text(7), r.opt_i64(8)};
      },
      clip);
}

std::vector<Item> item_tree(const Library& lib, int64_t clip) {
  auto rows = item_rows(lib, clip);
  // Children of each group in list order; the walk goes down groups only.
  std::multimap<int64_t, size_t> children;
  // A multimap keeps equal keys in the order they were added, and the rows come by position, then
  // id, so each group's children stay in list order.
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].parent) children.emplace(*rows[k].parent, k);
  std::vector<Item> out;
  out.reserve(rows.size());
  std::vector<bool> seen(rows.size(), false);  // a parent loop cannot be reached from the top
  auto visit = [&](auto& self, size_t k) -> void {
    if (seen[k]) return;
    seen[k] = true;
    out.push_back(rows[k]);
    // A piece ends the walk, so rows hung under a piece are left out, as are rows whose parent is
    // not among this clip's rows.
    if (rows[k].vod_id) return;
    auto [b, e] = children.equal_range(rows[k].id);
    for (auto i = b; i != e; ++i) self(self, i->second);
  };
  for (size_t k = 0; k < rows.size(); ++k)
    if (!rows[k].parent) visit(visit, k);
  return out;
}

// Struck and times stay in flicks here. A missing end means the piece runs to the end of its VOD,
// which clip_pieces fills in.
PieceRow read_piece_row(const db::Row& row) {
  return PieceRow{row.i64("id"),     row.i64("clip_id"),   row.i64("vod_id"),
                  row.i64("start"),  row.opt_i64("end"),   parse_struck(row.text("struck")),
                  row.text("title"), row.opt_i64("origin")};
}

// The id of a group gives none, just as an unknown id does.
std::optional<PieceRow> get_piece(const Library& lib, int64_t item) {
  return db::first_row(lib, "SELECT " + std::string(PIECE_COLUMNS) + " FROM items WHERE id = ?1 AND kind = 'piece'",
                       read_piece_row, item);
}

// Folds two cases into none: no such VOD, and a VOD whose duration is not stored.
std::optional<double> vod_duration(const Library& lib, int64_t vod) {
  return db::first_row(
             lib, "SELECT duration FROM vods WHERE id = ?1", [](const db::Row& r) { return r.opt_f64(0); }, vod)
      .value_or(std::nullopt);
}

std::optional<std::string> vod_title(const Library& lib, int64_t vod) {
  return db::first_row(
      lib, "SELECT title FROM vods WHERE id = ?1", [](const db::Row& r) { return r.text(0); }, vod);
}

std::vector<Piece> clip_pieces(const Library& lib, int64_t clip) {
  auto tree = item_tree(lib, clip);
  // Every item inside a top-level group maps to that outermost group.
  std::map<int64_t, PieceGroup> groups;
  // Relies on tree order, where a parent comes before its children. With group 1 holding group 2
  // holding piece 3, group 2 is mapped to group 1 first, and piece 3 then finds group 1 through
  // it. A piece at the top gets no group.
  for (const auto& it : tree) {
    if (!it.parent) {
      if (!it.vod_id) groups[it.id] = PieceGroup{it.id, it.title};
    } else if (auto g = groups.find(*it.parent); g != groups.end()) {
      groups[it.id] = g->second;
    }
  }
  std::vector<Piece> out;
  for (const auto& it : tree) {
    if (!it.vod_id) continue;
    auto row = get_piece(lib, it.id);
    if (!row) continue;
    Piece p;
    p.id = row->id;
    p.edit_id = row->clip_id;
    p.vod_id = row->vod_id;
    p.vod_title = vod_title(lib, row->vod_id);
    if (row->end) {
      p.end = seconds_from_flicks(*row->end);
    } else {
      // An open end takes the VOD's duration; when that is unknown the end is 0.
      p.end = vod_duration(lib, row->vod_id).value_or(0.0);
    }
    p.start = seconds_from_flicks(row->start);
    p.struck = struck_seconds(row->struck);
    if (auto g = groups.find(p.id); g != groups.end()) p.group = g->second;
    p.title = row->title;
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

// The stored cast as written by us: ["a","b"] with nothing to unescape. Its names are taken
// as they stand (the text is UTF-8 already), which is what the full reading would make of it.
bool split_plain_people(std::string_view t, std::vector<std::string>* out) {
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  size_t i = 1;
  // An empty list is plain and adds no names.
  if (i == t.size() - 1) return true;
  while (true) {
    if (t[i] != '"') return false;
    size_t start = ++i;
    while (i < t.size() && t[i] != '"') {
      unsigned char c = static_cast<unsigned char>(t[i]);
      // A backslash would need unescaping and a raw control character is not valid JSON, so both
      // are left to the full parser.
      if (c < 0x20 || c == '\\') return false;
      ++i;
    }
    // The closing quote must come before the final bracket; this also stops text whose last name
    // is never closed.
    if (i >= t.size() - 1) return false;
    if (out) out->emplace_back(t.substr(start, i - start));
    ++i;
    if (i == t.size() - 1) return true;
    // Only a bare comma may follow a name. A space after the comma fails at the next quote test,
    // so ["a", "b"] goes to the full parser.
    if (t[i] != ',') return false;
    ++i;
  }
}

}  // namespace

// Fills a list the caller can reuse from row to row, and clears it first so that no name from the
// row before stays.
void parse_people_into(std::optional<std::string_view> text, std::vector<std::string>& out) {
  out.clear();
  if (!text) return;
  if (split_plain_people(*text, &out)) return;
  // The plain reading may have added names before it gave up; without this they would appear
  // twice.
  out.clear();
  try {
    JsonDoc doc = parse_json(*text);
    if (!doc.root.is_array()) return;
    for (const auto& v : doc.root) {
      if (!v.is_string()) {
        // One entry that is not a string drops the whole cast, so ["a",3] gives no names.
        out.clear();
        return;
      }
      out.push_back(v.get<std::string>());
    }
  } catch (const std::exception&) {
    out.clear();
  }
}

bool is_plain_people(std::string_view text) { return split_plain_people(text, nullptr); }

std::vector<std::string> parse_people(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  parse_people_into(text ? std::optional<std::string_view>(*text) : std::nullopt, out);
  return out;
}

std::optional<int64_t> whole_clip_of(const Library& lib, int64_t vod) {
  return db::first_row(
      lib, "SELECT id FROM clips WHERE whole_of = ?1", [](const db::Row& r) { return r.i64(0); }, vod);
}

std::vector<Mark> clip_marks(const Library& lib, int64_t clip) {
  return db::all_rows(
      lib,
      "SELECT id, vod_id, kind, at, text, " + std::string(MARK_COLUMNS) +
          " FROM marks WHERE clip_id = ?1 ORDER BY at, id",
      [](const db::Row& r) {
        // Exactly five columns must come before MARK_COLUMNS, because read_mark_tail counts from
        // column 5.
        MarkFields f = read_mark_tail(r);
        return Mark{r.i64(0), r.i64(1), r.text(2), r.i64(3), r.opt_text(4), std::move(f)};
      },
      clip);
}

// Must set every field on every call, as the record may still hold the row before.
void read_mark_tail_into(const db::Row& r, MarkFields& f) {
  f.end.reset();
  // The end becomes seconds here, while the mark's own at stays in flicks; code that compares the
  // two has to convert one.
  if (auto at = r.opt_i64(5)) f.end = seconds_from_flicks(*at);
  assign_text(f.category, r.opt_view(6));
  assign_text(f.note, r.opt_view(7));
  f.source.assign(r.view(8));
  parse_people_into(r.opt_view(9), f.people);
  assign_text(f.icon, r.opt_view(10));
  assign_text(f.imported_as, r.opt_view(11));
}

MarkFields read_mark_tail(const db::Row& r) {
  MarkFields f;
  read_mark_tail_into(r, f);
  return f;
}

std::optional<std::string> clip_title(const Library& lib, int64_t clip) {
  return db::first_row(
      lib, "SELECT title FROM clips WHERE id = ?1", [](const db::Row& r) { return r.text(0); }, clip);
}

// None means there is no such clip; false means the clip exists but is on no bar.
std::optional<bool> clip_on_bar(const Library& lib, int64_t clip) {
  return db::first_row(
      lib, "SELECT bar_of IS NOT NULL FROM clips WHERE id = ?1", [](const db::Row& r) { return r.flag(0); }, clip);
}

std::optional<int64_t> item_clip(const Library& lib, int64_t item) {
  return db::first_row(
      lib, "SELECT clip_id FROM items WHERE id = ?1", [](const db::Row& r) { return r.i64(0); }, item);
}

// Goes through the shared join, so a waiting clip without a piece is not listed.
std::vector<Clip> bar_clips_to_cut(const Library& lib) {
  return db::all_rows(lib,
                      clip_query("WHERE c.bar_of IS NOT NULL AND r.status IN ('waiting', 'cutting') ORDER BY c.id"),
                      [&](const db::Row& r) { return read_clip_row(lib, r); });
}

// Reads the rows in one query instead of walking each edit's tree, so they come without groups and
// not in play order.
std::vector<PieceRow> listed_edit_pieces(const Library& lib) {
  return db::all_rows(lib,
                      "SELECT " + std::string(PIECE_COLUMNS) +
                          " FROM items WHERE kind = 'piece'\n"
                          "AND clip_id IN (SELECT id FROM clips WHERE position IS NOT NULL AND whole_of IS NULL)",
                      read_piece_row);
}

}  // namespace larkspool
