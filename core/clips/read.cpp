#include "core/clips/read.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "core/clips/columns.h"
#include "core/clips/spans.h"
#include "core/flicks.h"
#include "core/json.h"
#include "core/paths/components.h"
#include "core/paths/paths.h"

namespace larkspool {
namespace fs = std::filesystem;
namespace col = clip_columns;

namespace {

constexpr double flicks = static_cast<double>(flicks_per_second);

std::string clip_query(std::string_view where) {
  std::string q = "SELECT ";
  q += CLIP_COLUMNS;
  q += " FROM clips c ";
  q += CLIP_JOIN;
  q += " ";
  q += where;
  return q;
}

ClipBar bar_of_columns(std::optional<int64_t> bar_of, std::optional<int64_t> owner_whole_of) {
  if (!bar_of) return {};
  if (owner_whole_of) return {ClipBar::Kind::Vod, *owner_whole_of};
  return {ClipBar::Kind::Edit, *bar_of};
}

std::vector<Clip> clips_of(const Library& lib, std::string_view where, int64_t arg, bool complete) {
  auto st = lib.prepare(clip_query(where));
  st.bind(1, arg);
  std::vector<Clip> out;
  while (st.step()) {
    Clip c = read_clip_row(lib, st);
    if (complete) complete_clip(lib, c);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

ClipStatus clip_status_of(std::string_view stored) {
  if (stored == "waiting") return ClipStatus::Waiting;
  if (stored == "cutting") return ClipStatus::Cutting;
  if (stored == "ready") return ClipStatus::Ready;
  return ClipStatus::Error;
}

std::optional<std::string> normalize_ext(std::optional<std::string_view> ext) {
  if (!ext) return std::nullopt;
  return clean_ext(*ext);
}

std::optional<std::string> clip_file_of(const Library& lib, int64_t clip, const std::optional<std::string>& file_ext,
                                        const std::optional<std::string>& file_path, std::optional<int64_t> make) {
  const fs::path& base = lib.folders().second;
  if (auto ext = normalize_ext(file_ext ? std::optional<std::string_view>(*file_ext) : std::nullopt))
    return path_text(clip_render_path(base, clip, make.value_or(0), *ext));
  if (!file_path) return std::nullopt;
  const auto& videos = lib.folders().videos;
  if (videos && is_within(*file_path, *videos)) return *file_path;
  auto name_ext = name_extension(file_name_of(*file_path));
  auto ext = name_ext ? clean_ext(std::string_view(*name_ext)) : std::nullopt;
  if (!ext) return std::nullopt;
  return path_text(clip_file_path(base, clip, *ext));
}

Clip read_clip_row(const Library& lib, const db::Statement& row) {
  Clip c;
  c.vod_id = col::i64(row, 1);
  c.start = static_cast<double>(col::i64(row, 2)) / flicks;
  auto end = col::opt_i64(row, 3);
  c.end = end ? static_cast<double>(*end) / flicks : 0.0;
  c.title = col::text(row, 4);
  c.status = clip_status_of(col::text(row, 5));
  auto file_ext = col::opt_text(row, 6);
  c.error = col::opt_text(row, 7);
  c.shown = col::flag(row, 8);
  c.revision = col::i64(row, 9);
  c.bar = bar_of_columns(col::opt_i64(row, 10), col::opt_i64(row, 11));
  auto file_path = col::opt_text(row, 12);
  c.encoding = read_render_encoding(col::opt_text(row, 13));
  auto make = col::opt_i64(row, 14);
  c.plain = col::flag(row, 15);
  c.id = col::i64(row, 0);
  c.file_path = clip_file_of(lib, c.id, file_ext, file_path, make);
  c.length = c.end - c.start;
  return c;
}

void complete_clip(const Library& lib, Clip& clip) {
  if (clip.bar.kind != ClipBar::Kind::Edit) return;
  double length = 0;
  for (const auto& p : clip_pieces(lib, clip.id))
    for (const auto& [s, e] : kept_spans(p.struck, p.start, p.end)) length += e - s;
  clip.length = length;
}

std::optional<Clip> get_clip(const Library& lib, int64_t clip) {
  auto found = clips_of(lib, "WHERE c.id = ?1", clip, true);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<Clip> bar_clips(const Library& lib, int64_t owner) {
  return clips_of(lib, "WHERE c.bar_of = ?1 ORDER BY c.bar_position, c.id", owner, true);
}

std::vector<Clip> vod_bar_clips(const Library& lib, int64_t vod) {
  return clips_of(lib, "WHERE c.bar_of = (SELECT id FROM clips WHERE whole_of = ?1) ORDER BY c.bar_position, c.id",
                  vod, false);
}

std::vector<int64_t> vods_without_pieces(const Library& lib) {
  auto st = lib.prepare("SELECT id FROM vods WHERE pieces <= 0 ORDER BY id");
  std::vector<int64_t> out;
  while (st.step()) out.push_back(col::i64(st, 0));
  return out;
}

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

std::string write_struck(const std::vector<FlickPair>& struck) {
  Json j = Json::array();
  for (const auto& [s, e] : struck) j.push_back(Json::array({s, e}));
  return write_json(j);
}

std::vector<Item> item_rows(const Library& lib, int64_t clip) {
  auto st = lib.prepare(
      "SELECT id, parent, position, vod_id, start, end, struck, title, origin FROM items\n"
      "             WHERE clip_id = ?1 ORDER BY position, id");
  st.bind(1, clip);
  std::vector<Item> rows;
  while (st.step()) {
    Item it;
    it.id = col::i64(st, 0);
    it.parent = col::opt_i64(st, 1);
    it.position = col::i64(st, 2);
    it.vod_id = col::opt_i64(st, 3);
    it.start = col::opt_i64(st, 4);
    it.end = col::opt_i64(st, 5);
    it.struck = parse_struck(col::text(st, 6));
    it.title = col::text(st, 7);
    it.origin = col::opt_i64(st, 8);
    rows.push_back(std::move(it));
  }
  return rows;
}

std::vector<Item> item_tree(const Library& lib, int64_t clip) {
  auto rows = item_rows(lib, clip);
  // Children of each group in list order; the walk goes down groups only.
  std::multimap<int64_t, size_t> children;
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].parent) children.emplace(*rows[k].parent, k);
  std::vector<Item> out;
  out.reserve(rows.size());
  std::vector<bool> seen(rows.size(), false);  // a parent loop cannot be reached from the top
  auto visit = [&](auto& self, size_t k) -> void {
    if (seen[k]) return;
    seen[k] = true;
    out.push_back(rows[k]);
    if (rows[k].vod_id) return;
    auto [b, e] = children.equal_range(rows[k].id);
    for (auto i = b; i != e; ++i) self(self, i->second);
  };
  for (size_t k = 0; k < rows.size(); ++k)
    if (!rows[k].parent) visit(visit, k);
  return out;
}

PieceRow read_piece_row(const db::Statement& row) {
  PieceRow p;
  p.id = col::i64(row, col::index_of(row, "id"));
  p.clip_id = col::i64(row, col::index_of(row, "clip_id"));
  p.vod_id = col::i64(row, col::index_of(row, "vod_id"));
  p.start = col::i64(row, col::index_of(row, "start"));
  p.end = col::opt_i64(row, col::index_of(row, "end"));
  p.struck = parse_struck(col::text(row, col::index_of(row, "struck")));
  p.title = col::text(row, col::index_of(row, "title"));
  p.origin = col::opt_i64(row, col::index_of(row, "origin"));
  return p;
}

std::optional<PieceRow> get_piece(const Library& lib, int64_t item) {
  std::string q = "SELECT ";
  q += PIECE_COLUMNS;
  q += " FROM items WHERE id = ?1 AND kind = 'piece'";
  auto st = lib.prepare(q);
  st.bind(1, item);
  if (!st.step()) return std::nullopt;
  return read_piece_row(st);
}

std::optional<double> vod_duration(const Library& lib, int64_t vod) {
  auto st = lib.prepare("SELECT duration FROM vods WHERE id = ?1");
  st.bind(1, vod);
  if (!st.step()) return std::nullopt;
  switch (sqlite3_column_type(st.raw(), 0)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return st.f64(0);
    default: (void)col::i64(st, 0);  // fails with the column's type
  }
  return std::nullopt;
}

std::vector<Piece> clip_pieces(const Library& lib, int64_t clip) {
  auto tree = item_tree(lib, clip);
  // Every item inside a top-level group maps to that outermost group.
  std::map<int64_t, PieceGroup> groups;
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
    {
      auto st = lib.prepare("SELECT title FROM vods WHERE id = ?1");
      st.bind(1, row->vod_id);
      if (st.step()) p.vod_title = col::text(st, 0);
    }
    if (row->end) {
      p.end = static_cast<double>(*row->end) / flicks;
    } else {
      p.end = vod_duration(lib, row->vod_id).value_or(0.0);
    }
    p.start = static_cast<double>(row->start) / flicks;
    for (const auto& [s, e] : row->struck)
      p.struck.emplace_back(static_cast<double>(s) / flicks, static_cast<double>(e) / flicks);
    if (auto g = groups.find(p.id); g != groups.end()) p.group = g->second;
    p.title = row->title;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> parse_people(const std::optional<std::string>& text) {
  if (!text) return {};
  std::vector<std::string> out;
  try {
    JsonDoc doc = parse_json(*text);
    if (!doc.root.is_array()) return {};
    for (const auto& v : doc.root) {
      if (!v.is_string()) return {};
      out.push_back(v.get<std::string>());
    }
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

MarkFields read_mark_tail(const db::Statement& row) {
  MarkFields f;
  if (auto end = col::opt_i64(row, 5)) f.end = static_cast<double>(*end) / flicks;
  f.category = col::opt_text(row, 6);
  f.note = col::opt_text(row, 7);
  f.source = col::text(row, 8);
  f.people = parse_people(col::opt_text(row, 9));
  f.icon = col::opt_text(row, 10);
  f.imported_as = col::opt_text(row, 11);
  return f;
}

Mark read_mark_row(const db::Statement& row) {
  Mark m;
  m.vod_id = col::i64(row, 1);
  m.kind = col::text(row, 2);
  m.at = col::i64(row, 3);
  m.text = col::opt_text(row, 4);
  m.fields = read_mark_tail(row);
  m.id = col::i64(row, 0);
  return m;
}

std::optional<int64_t> whole_clip_of(const Library& lib, int64_t vod) {
  auto st = lib.prepare("SELECT id FROM clips WHERE whole_of = ?1");
  st.bind(1, vod);
  if (!st.step()) return std::nullopt;
  return col::i64(st, 0);
}

std::vector<Mark> clip_marks(const Library& lib, int64_t clip) {
  std::string q = "SELECT id, vod_id, kind, at, text, ";
  q += MARK_COLUMNS;
  q += " FROM marks WHERE clip_id = ?1 ORDER BY at, id";
  auto st = lib.prepare(q);
  st.bind(1, clip);
  std::vector<Mark> out;
  while (st.step()) out.push_back(read_mark_row(st));
  return out;
}

std::optional<std::string> clip_title(const Library& lib, int64_t clip) {
  auto st = lib.prepare("SELECT title FROM clips WHERE id = ?1");
  st.bind(1, clip);
  if (!st.step()) return std::nullopt;
  return col::text(st, 0);
}

std::optional<bool> clip_on_bar(const Library& lib, int64_t clip) {
  auto st = lib.prepare("SELECT bar_of IS NOT NULL FROM clips WHERE id = ?1");
  st.bind(1, clip);
  if (!st.step()) return std::nullopt;
  return col::flag(st, 0);
}

std::optional<int64_t> item_clip(const Library& lib, int64_t item) {
  auto st = lib.prepare("SELECT clip_id FROM items WHERE id = ?1");
  st.bind(1, item);
  if (!st.step()) return std::nullopt;
  return col::i64(st, 0);
}

}  // namespace larkspool
