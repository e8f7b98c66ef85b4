/*
 * Reads rows of `vods` into Vod records and writes changes back a few columns at a time. The full
 * readers select VOD_COLUMNS and pass each row to read_vod_into, which parses the stretches
 * column, has summarize_stretches derive the transcription state from it, and fills in the plain
 * fields. The extension and etag helpers decide which file a row names, whether it is audio, and
 * whether newer annotations were found. The setters are single UPDATEs by id whose NULLs the
 * readers give a meaning to; set_vod_file may also rename a file on disk.
 */
#include "core/rows/vod_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/paths/paths.h"
#include "core/rows/enum_words.h"
#include "core/text.h"

namespace larkspool {

// The subqueries are tied to the outer row by `vods.id`, so an alias for `vods` would break them.
// json_group_array gives "[]" rather than NULL for a VOD without stretches, so that column can be
// read as plain text.
const std::string_view VOD_COLUMNS =
    "id, platform, platform_id, url, title, channel, channel_login, channel_url, duration, thumbnail, published, "
    "started_at, added_at,\n"
    "     note, thumb, source_path, video_ext, received_ext, chat, chat_error, annotations, annotations_version, "
    "annotations_imported,\n"
    "     EXISTS (SELECT 1 FROM segments WHERE segments.vod_id = vods.id) AS has_segments,\n"
    "     EXISTS (SELECT 1 FROM clips WHERE clips.whole_of = vods.id) AS listed,\n"
    "     (SELECT json_group_array(json_array(s.id, s.vod_id, s.start, s.end, s.status, s.progress, s.reached, "
    "s.error, s.model))\n"
    "      FROM stretches s WHERE s.vod_id = vods.id) AS stretches";

namespace {
// The positions of VOD_COLUMNS, in its order: rows are read by position, not by name.
enum Col : int {
  // A column added to or moved in VOD_COLUMNS needs the same change here, or the fields after it
  // are read from the wrong column.
  c_id,
  c_platform,
  c_platform_id,
  c_url,
  c_title,
  c_channel,
  c_channel_login,
  c_channel_url,
  c_duration,
  c_thumbnail,
  c_published,
  c_started_at,
  c_added_at,
  c_note,
  c_thumb,
  c_source_path,
  c_video_ext,
  c_received_ext,
  c_chat,
  c_chat_error,
  c_annotations,
  c_annotations_version,
  c_annotations_imported,
  // From here on the values come from the subqueries, not from columns of `vods`.
  c_has_segments,
  c_listed,
  c_stretches
};
}  // namespace

// The match is exact, case included. A stretch whose model is "imported" is thus never what makes
// a VOD outdated.
bool is_current_model(std::string_view m) {
  return m == "imported" || m == "parakeet-tdt-0.6b-v3-fp16" || m == "parakeet-tdt-0.6b-v3-int8wo";
}

namespace {
// The words stand in the order of the enumerators in the header. Rows hold these words, so
// renaming one leaves the rows already written unmatched.
constexpr std::string_view chat_state_words[] = {"pending", "done", "none", "failed"};
constexpr std::string_view annotations_state_words[] = {"unknown", "none", "available"};
constexpr std::string_view transcribed_state_words[] = {"none", "some", "all"};
}  // namespace

std::string_view chat_state_word(ChatState s) { return enum_word(s, chat_state_words); }

// set_vod_chat_state stores Pending as NULL, so a missing word has to come back as Pending.
ChatState parse_chat_state(std::optional<std::string_view> w) {
  return enum_of_word(w.value_or(""), chat_state_words, ChatState::Pending);
}

std::string_view annotations_state_word(AnnotationsState s) { return enum_word(s, annotations_state_words); }

AnnotationsState parse_annotations_state(std::optional<std::string_view> w) {
  return enum_of_word(w.value_or(""), annotations_state_words, AnnotationsState::Unknown);
}

std::string_view transcribed_state_word(TranscribedState s) { return enum_word(s, transcribed_state_words); }

namespace {
void read_vod_into(const db::Row& row, const fs::path& second, Vod& v, std::vector<Stretch>& stretches);
}  // namespace

std::optional<Vod> get_vod(const Library& lib, int64_t id) {
  auto st = lib.prepare("SELECT " + std::string(VOD_COLUMNS) + " FROM vods WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return read_vod_row(db::Row(st), lib.folders().storage);
}

std::vector<Vod> list_vod_rows(const Library& lib) {
  // A record is large: each is read where it stays, in room made once for every VOD, rather
  // than moved as the list grows.
  std::vector<Vod> out;
  out.reserve(
      size_t(db::first_row(lib, "SELECT count(*) FROM vods", [](const db::Row& r) { return r.i64(0); }).value_or(0)));
  // `o.position IS NULL` is 0 for a listed VOD and 1 for the others, which puts the listed ones
  // first; SQLite would otherwise sort the NULL positions to the front.
  auto st = lib.prepare("SELECT " + std::string(VOD_COLUMNS) +
                        " FROM vods LEFT JOIN vod_order o ON o.vod_id = vods.id\n"
                        "             ORDER BY o.position IS NULL, o.position, id DESC");
  const db::Row row(st);
  const fs::path& storage = lib.folders().storage;
  std::vector<Stretch> stretches;
  while (st.step()) read_vod_into(row, storage, out.emplace_back(), stretches);
  return out;
}

// The inner join leaves out VODs without a place in vod_order. The record handed to `each` is
// overwritten by the next row, so a callback that wants to keep it must copy it.
void each_listed_vod(const Library& lib, const std::function<void(Vod&)>& each) {
  const fs::path& second = lib.folders().storage;
  auto st = lib.prepare("SELECT " + std::string(VOD_COLUMNS) +
                        " FROM vods JOIN vod_order o ON o.vod_id = vods.id ORDER BY o.position, id DESC");
  const db::Row row(st);
  // One record from row to row: its texts keep their room.
  Vod v;
  std::vector<Stretch> stretches;
  while (st.step()) {
    read_vod_into(row, second, v, stretches);
    each(v);
  }
}

// Counts places in vod_order without joining `vods`, so it equals the rows of each_listed_vod as
// long as each place belongs to one existing VOD.
int64_t count_listed_vods(const Library& lib) {
  return db::first_kept_row(lib, "SELECT count(*) FROM vod_order", [](const db::Row& r) { return r.i64(0); })
      .value_or(0);
}

std::vector<VodFileFacts> list_vod_file_facts(const Library& lib) {
  const fs::path& second = lib.folders().storage;
  return db::all_rows(
      lib,
      "SELECT id, platform, platform_id, source_path, received_ext, channel_login, channel_url FROM vods ORDER BY id",
      [&](const db::Row& r) {
        // The positions here are those of this query's own column list, not those of Col.
        VodFileFacts f;
        f.id = r.i64(0);
        f.platform = r.text(1);
        f.platform_id = r.text(2);
        // The same choice as in read_vod_into: a received file wins over the stored source_path.
        // The two must agree, or the facts would name another file than the record does.
        if (auto ext = clean_ext(r.opt_text(4))) f.source_path = path_text(received_file_path(second, f.id, *ext));
        else f.source_path = r.opt_text(3);
        f.channel_login = r.opt_text(5);
        f.channel_url = r.opt_text(6);
        return f;
      });
}

// Turns stretches into sorted ranges of seconds that don't overlap. A done stretch counts whole,
// to infinity when it has no end; any other counts as far as it has reached. Done stretches 0–100
// and 100.3–200 become 0–200, since the gap is within half a second, while one starting at 101
// would stay apart.
std::vector<std::pair<double, double>> transcribed_ranges(const std::vector<Stretch>& stretches) {
  std::vector<std::pair<double, double>> taken;
  for (const Stretch& s : stretches) {
    std::pair<double, double> c;
    if (s.status == StretchStatus::Done) c = {s.start, s.end.value_or(std::numeric_limits<double>::infinity())};
    else if (s.reached) c = {s.start, *s.reached};
    else continue;
    // Drops empty ranges, such as a stretch whose reached point is still its start.
    if (c.second > c.first) taken.push_back(c);
  }
  // The merge below compares only with the last merged range, so it needs the ranges in order of
  // start.
  std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<double, double>> merged;
  for (const auto& p : taken) {
    // The larger end is kept because a range may lie inside the one before: 0–100 followed by
    // 10–50 must stay 0–100.
    if (!merged.empty() && p.first <= merged.back().second + 0.5)
      merged.back().second = std::max(merged.back().second, p.second);
    else merged.push_back(p);
  }
  return merged;
}

// Picks the one stretch that speaks for the VOD: work under way first, then waiting, then paused,
// then the last failure. With none of these, the status comes from how much is transcribed.
StretchSummary summarize_stretches(const std::vector<Stretch>& stretches, std::optional<double> duration,
                                   bool has_segments) {
  StretchSummary out;
  // The open stretches are those not done, looked at in their order where they are.
  auto is_open = [](const Stretch& s) { return s.status != StretchStatus::Done; };
  size_t open = 0;
  for (const Stretch& s : stretches) open += is_open(s);

  // The order of the stretches decides, not that of the statuses in the braces: the first open
  // stretch with any of them is taken.
  auto first_of = [&](std::initializer_list<StretchStatus> ss) -> const Stretch* {
    for (const Stretch& s : stretches)
      if (is_open(s))
        for (StretchStatus w : ss)
          if (s.status == w) return &s;
    return nullptr;
  };
  const Stretch* current = first_of({StretchStatus::Downloading, StretchStatus::Transcribing});
  if (!current) current = first_of({StretchStatus::Queued, StretchStatus::Ready});
  if (!current) current = first_of({StretchStatus::Paused});
  if (!current)
    for (const Stretch& s : stretches)
      if (s.status == StretchStatus::Error) current = &s;  // the last one

  auto ranges = transcribed_ranges(stretches);
  if (!ranges.empty()) {
    // With a duration of 3600, a first range of 0.3–3599.6 is All and 0–3000 is Some. Without a
    // duration only an open-ended done stretch reaches the limit. The first range is enough to
    // look at, since a later one means there is a gap of more than half a second.
    double limit = duration ? *duration - 0.5 : std::numeric_limits<double>::infinity();
    const auto& f = ranges.front();
    out.transcribed = f.first <= 0.5 && f.second >= limit ? TranscribedState::All : TranscribedState::Some;
  }

  if (current) {
    out.stretch = current->id;
    out.status = current->status;
    out.progress = current->progress;
    // An error left on a stretch in another status is not passed on.
    if (current->status == StretchStatus::Error) out.error = current->error;
  } else if (out.transcribed == TranscribedState::All) {
    out.status = StretchStatus::Done;
    out.progress = 1.0;
  } else {
    // A partly transcribed VOD with no open stretch also lands here: its status is None and only
    // `transcribed` says Some.
    out.status = StretchStatus::None;
    out.progress = 0.0;
  }
  // `current` is itself an open stretch, so this can't go below zero. Three open stretches with
  // one transcribing give 2 waiting.
  out.waiting = open - (current ? 1 : 0);

  // The transcript is outdated when a stretch that contributes to it has no model or one that is
  // not current. Without segments there is no text to be outdated.
  if (!stretches.empty() && has_segments) {
    for (const Stretch& s : stretches) {
      bool counts;
      if (s.status == StretchStatus::Done) {
        // A done stretch lying wholly inside an open one is not counted: done 0–100 with an old
        // model and queued 0–200 does not mark the VOD as outdated.
        bool contained = false;
        for (const Stretch& p : stretches) {
          if (!is_open(p) || s.start < p.start) continue;
          // A missing end means up to the end of the VOD, so an open-ended stretch fits only
          // inside another open-ended one.
          if (s.end ? (!p.end || *s.end <= *p.end) : !p.end) {
            contained = true;
            break;
          }
        }
        counts = !contained;
      } else {
        // An unfinished stretch counts only once it has got past its start.
        counts = s.reached && *s.reached > s.start;
      }
      if (counts && (!s.model || !is_current_model(*s.model))) {
        out.outdated = true;
        break;
      }
    }
  }
  return out;
}

Vod read_vod_row(const db::Row& row, const fs::path& second) {
  Vod v;
  std::vector<Stretch> stretches;
  read_vod_into(row, second, v, stretches);
  return v;
}

namespace {
// Every field is set, so a record can be read into again; `stretches` is room for the
// VOD's stretches, reused from row to row.
void read_vod_into(const db::Row& row, const fs::path& second, Vod& v, std::vector<Stretch>& stretches) {
  // The id is set before anything else because the received file's path below is built from it.
  v.id = row.i64(c_id);
  auto video_ext = clean_ext(row.opt_view(c_video_ext));
  auto received_ext = clean_ext(row.opt_view(c_received_ext));

  // The name the media type is told by: the received file's, the source file's, or the
  // video's. Only its last extension counts, and a stored one is a short word: "v.mp4"
  // stands for the name of either file the program stored.
  std::string stored_name;
  // Points into v.source_path or stored_name, so neither may change until the media type is looked
  // up further down.
  const std::string* media = nullptr;
  if (received_ext) {
    v.source_path = path_text(received_file_path(second, v.id, *received_ext));
    media = &(stored_name = "v." + *received_ext);
  } else {
    assign_text(v.source_path, row.opt_view(c_source_path));
    if (v.source_path) media = &*v.source_path;
    else if (video_ext) media = &(stored_name = "v." + *video_ext);
  }

  // Read ahead of the other plain fields because the summary below needs it to tell All from Some.
  v.duration = row.opt_f64(c_duration);
  try {
    read_stretches_json_into(row.view(c_stretches), stretches);
  } catch (const JsonError& e) {
    // Names the column, which the JSON error alone would not tell.
    throw Error("conversion failure in column stretches: " + e.message());
  }
  bool has_segments = row.i64(c_has_segments) != 0;
  // Assigns only the StretchSummary part of the record; the other fields are left as they are.
  static_cast<StretchSummary&>(v) = summarize_stretches(stretches, v.duration, has_segments);

  v.platform.assign(row.view(c_platform));
  v.platform_id.assign(row.view(c_platform_id));
  v.url.assign(row.view(c_url));
  v.title.assign(row.view(c_title));
  assign_text(v.channel, row.opt_view(c_channel));
  assign_text(v.channel_login, row.opt_view(c_channel_login));
  assign_text(v.channel_url, row.opt_view(c_channel_url));
  assign_text(v.thumbnail, row.opt_view(c_thumbnail));
  assign_text(v.published, row.opt_view(c_published));
  assign_text(v.started_at, row.opt_view(c_started_at));
  v.added_at = row.i64(c_added_at);
  assign_text(v.note, row.opt_view(c_note));
  assign_text(v.thumb, row.opt_view(c_thumb));

  // Stays false when the row names no file or the extension is not in the table.
  v.audio_only = false;
  if (media) {
    auto type = media_type_of_name(*media);
    v.audio_only = type && type->starts_with("audio/");
  }
  v.chat = parse_chat_state(row.opt_view(c_chat));
  assign_text(v.chat_error, row.opt_view(c_chat_error));
  v.listed = row.i64(c_listed) != 0;
  v.annotations = parse_annotations_state(row.opt_view(c_annotations));
  auto found = row.opt_view(c_annotations_version);
  auto imported = row.opt_view(c_annotations_imported);
  // Both versions must be known: a VOD whose annotations were not imported is not reported as
  // having newer ones.
  v.annotations_newer = found && imported && !same_etag(*found, *imported);
  // These two flags say what the row records; the disk is not looked at.
  v.received = received_ext.has_value();
  v.media = video_ext.has_value();
  // No column holds this; clearing it keeps a value set by a callback from passing to the next
  // row.
  v.partial = false;
}
}  // namespace

std::optional<std::string> last_extension(const fs::path& file) {
  std::string name = file.filename().string();
  // The dot search would find the second dot of ".." and take the empty text after it for an
  // extension.
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

namespace {
// Changes A–Z only, whatever the locale, so the bytes of UTF-8 characters pass through untouched.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
}  // namespace

// Extensions match in any case. A type starting with "audio/" is what makes read_vod_into set
// audio_only, so a new entry here also affects that flag.
std::optional<std::string_view> media_type_of_name(std::string_view file) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"mp4", "video/mp4"},       {"m4v", "video/mp4"},       {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
      {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"}, {"ts", "video/mp2t"},        {"flv", "video/x-flv"},
      {"mp3", "audio/mpeg"},      {"m4a", "audio/mp4"},       {"aac", "audio/mp4"},        {"wav", "audio/wav"},
      {"flac", "audio/flac"},     {"ogg", "audio/ogg"},       {"opus", "audio/ogg"},
  };
  // The file name's last extension, as last_extension finds it (the table's words are ASCII:
  // a text that is not UTF-8 matches none of them).
  size_t slash = file.rfind('/');
  std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  for (const auto& [e, t] : table)
    if (ascii_equal_nocase(e, ext)) return t;
  return std::nullopt;
}

// native() lends the path's own text without a copy, which relies on paths being held as plain
// char, as on POSIX.
std::optional<std::string_view> media_type_of(const fs::path& file) { return media_type_of_name(file.native()); }

namespace {
// Reduces an etag to its bare text, as a view into the caller's string: W/"5f-A1" becomes 5f-A1.
// The weak mark goes first because it stands outside the quotes.
std::string_view etag_core(std::string_view text) {
  std::string_view s = trim_ascii_space(text);
  if (s.size() >= 2 && s.starts_with("W/")) s.remove_prefix(2);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}
}  // namespace

std::string normalize_etag(std::string_view text) { return ascii_lower(std::string(etag_core(text))); }

// Gives the answer that comparing two normalize_etag results would, without building the strings.
// A weak and a strong etag with the same text count as equal.
bool same_etag(std::string_view a, std::string_view b) { return ascii_equal_nocase(etag_core(a), etag_core(b)); }

// As with the other setters here, an id without a row matches nothing and leaves the table
// unchanged.
void set_vod_note(const Library& lib, int64_t id, const std::optional<std::string>& note) {
  lib.prepare("UPDATE vods SET note = ?2 WHERE id = ?1").bind(1, id).bind(2, note).run();
}

void set_vod_thumb(const Library& lib, int64_t id, std::string_view file) {
  lib.prepare("UPDATE vods SET thumb = ?2 WHERE id = ?1").bind(1, id).bind(2, file).run();
}

// The stored value wins and only a NULL is filled: a stored login stays whatever is given.
// refresh_channel_identity has the coalesce arguments the other way round.
void fill_channel_identity(const Library& lib, int64_t id, const std::optional<std::string>& login,
                           const std::optional<std::string>& url) {
  lib.prepare(
         "UPDATE vods SET channel_login = coalesce(channel_login, ?2), channel_url = coalesce(channel_url, ?3) WHERE "
         "id = ?1")
      .bind(1, id)
      .bind(2, login)
      .bind(3, url)
      .run();
}

void refresh_channel_identity(const Library& lib, int64_t id, const std::optional<std::string>& login,
                              const std::optional<std::string>& url) {
  lib.prepare(
         "UPDATE vods SET channel_login = coalesce(?2, channel_login), channel_url = coalesce(?3, channel_url) "
         "WHERE id = ?1")
      .bind(1, id)
      .bind(2, login)
      .bind(3, url)
      .run();
}

void set_vod_frame_rate(const Library& lib, int64_t id, std::optional<std::pair<uint32_t, uint32_t>> rate) {
  auto st = lib.prepare("UPDATE vods SET fps_num = ?2, fps_den = ?3 WHERE id = ?1");
  st.bind(1, id);
  // Without a rate both parameters stay unbound, which SQLite reads as NULL, so the two columns
  // are cleared together.
  if (rate) st.bind(2, int64_t{rate->first}).bind(3, int64_t{rate->second});
  st.run();
}

// While received_ext is set, readers build the file's path from it and the id, and `path` is only
// stored beside it. The values are bound in the order of the parameter numbers, not of the SET
// list.
void set_vod_received_file(const Library& lib, int64_t id, std::string_view ext, std::string_view path) {
  lib.prepare("UPDATE vods SET source_path = ?3, received_ext = ?2 WHERE id = ?1").bind_all(id, ext, path).run();
}

// Clearing received_ext is what makes the new path count, since readers prefer the received file
// to source_path.
void set_vod_source_file(const Library& lib, int64_t id, std::string_view file) {
  lib.prepare("UPDATE vods SET source_path = ?2, received_ext = NULL WHERE id = ?1").bind_all(id, file).run();
}

void set_vod_chat_state(const Library& lib, int64_t id, ChatState state, const std::optional<std::string>& error) {
  auto st = lib.prepare("UPDATE vods SET chat = ?2, chat_error = ?3 WHERE id = ?1");
  st.bind(1, id);
  if (state == ChatState::Pending) st.bind(2, std::nullopt);
  else st.bind(2, chat_state_word(state));
  // The error is written on each call, so one from an earlier state does not outlast it.
  st.bind(3, error).run();
}

namespace {
enum class FileColumn { Audio, Media };

// Checks that the file is where the library would put it, gives it a lower-case extension, then
// records extension and path together. No file clears both columns.
void set_vod_file(const Library& lib, int64_t id, const std::optional<std::string>& file, FileColumn which) {
  const char* sql = which == FileColumn::Audio ? "UPDATE vods SET audio_ext = ?2, audio_path = ?3 WHERE id = ?1"
                                               : "UPDATE vods SET video_ext = ?2, media_path = ?3 WHERE id = ?1";
  auto store = [&](const std::optional<std::string>& ext, const std::optional<std::string>& path) {
    lib.prepare(sql).bind(1, id).bind(2, ext).bind(3, path).run();
  };
  if (!file) return store(std::nullopt, std::nullopt);
  // When the audio is the VOD's own source file there is no extracted file to record, so the
  // columns are cleared.
  if (which == FileColumn::Audio && vod_source_file(lib, id) == *file) return store(std::nullopt, std::nullopt);
  auto ext = last_extension(fs::path(*file));
  if (!ext) throw Error(*file + " has no extension");
  const fs::path& second = lib.folders().storage;
  fs::path expected = which == FileColumn::Audio ? work_file_path(second, id, *ext) : media_file_path(second, id, *ext);
  // Compares the paths as written, without asking the disk: another spelling of the same place,
  // such as one through a symbolic link, is refused.
  if (fs::path(*file) != expected)
    throw Error(*file + " isn't where the library keeps it (" + path_text(expected) + ")");
  std::string lower = ascii_lower(*ext);
  if (lower == *ext) return store(*ext, *file);
  // Readers name the file from the cleaned (lower-case) extension: move it to that name.
  fs::path target = expected.parent_path() / (id_text(id) + "." + lower);
  std::error_code ec;
  // A file that is not there is no error: the lower-case name is recorded all the same.
  if (fs::exists(expected, ec)) {
    // The rename comes before the UPDATE, so when it fails the row still holds what it held.
    fs::rename(expected, target, ec);
    if (ec) throw os_error(ec.value(), "rename " + path_text(expected) + " to " + path_text(target));
  }
  store(lower, path_text(target));
}
}  // namespace

void set_vod_audio_file(const Library& lib, int64_t id, const std::optional<std::string>& file) {
  set_vod_file(lib, id, file, FileColumn::Audio);
}

void set_vod_media_file(const Library& lib, int64_t id, const std::optional<std::string>& file) {
  set_vod_file(lib, id, file, FileColumn::Media);
}

}  // namespace larkspool
