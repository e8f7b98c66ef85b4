/*
 * Turns the cast, activity, points of view and contexts into JSON texts for a VOD's
 * vod_annotations row, and reads them back. Each record has a writer and a reader that must agree
 * on key names, since a row written with one name is later read with the other.
 * store_vod_annotations takes texts that are already written, while load_vod_annotations does its
 * own parsing. The chat functions at the end work on the chat and vods tables and don't touch that
 * row.
 */
#include "core/annotations/stored.h"

#include "core/annotations/service.h"
#include "core/db/row.h"
#include "core/text.h"

namespace larkspool {

namespace {

// Empty optionals are left out, not written as null; aliases is written even when empty, as [].
Json cast_member_json(const CastMember& c) {
  Json o = Json::object();
  o["name"] = c.name;
  o["aliases"] = c.aliases;
  o["role"] = c.role;
  if (c.player) o["player"] = *c.player;
  if (c.account) o["account"] = account_json(*c.account);
  if (c.streamer) o["streamer"] = *c.streamer;
  return o;
}

Json activity_json(const Activity& a) {
  Json o = Json::object();
  o["start"] = a.start;
  o["end"] = a.end;
  o["kind"] = a.kind;
  if (a.name) o["name"] = *a.name;
  return o;
}

// Writes all its keys every time, because read_pov_row requires each of them.
Json pov_json(const Pov& p) {
  Json o = Json::object();
  o["player"] = p.player;
  o["account"] = account_json(p.account);
  Json video = Json::object();
  video["platform"] = p.video.platform;
  video["id"] = p.video.id;
  o["video"] = std::move(video);
  o["start"] = p.start;
  o["duration"] = p.duration;
  return o;
}

template <class T, class F>
Json list_json(const std::vector<T>& items, F&& one) {
  // Starts as an array so that an empty list is written as [] and not as null.
  Json out = Json::array();
  for (const T& item : items) out.push_back(one(item));
  return out;
}

// Readers of the stored texts: the records' own rules, positions from the parsed text.
std::string read_text(const JsonReader& r, const StructReader& s, std::string_view field) {
  // A missing member or one that isn't a string fails the read, unlike in the lenient readers
  // below.
  return r.string(s.require(field));
}

// Takes the texts as they stand, untrimmed; one element that isn't a string fails the whole list.
std::vector<std::string> read_texts(const JsonReader& r, const Json& v) {
  std::vector<std::string> out;
  for (const Json& e : r.array(v)) out.push_back(r.string(e));
  return out;
}

// A null pointer stands for an absent key. The number 5 and a blank text also give none, and " Ann
// " gives "Ann".
std::optional<std::string> lenient_player(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  // get_ref keeps the view on the string inside v; a view on a temporary copy would dangle.
  std::string_view t = trim_space(v->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> lenient_streamer(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  std::string_view t = trim_space(v->get_ref<const std::string&>());
  // is_id_slug trims its own view, so t is trimmed beforehand: the text returned is then the one
  // that was checked.
  if (!is_id_slug(t)) return std::nullopt;
  return std::string(t);
}

CastMember read_cast_member(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct CastMember", {"name", "aliases", "role", "player", "account", "streamer"});
  CastMember c;
  c.name = read_text(r, s, "name");
  if (const Json* a = s.get("aliases")) c.aliases = read_texts(r, *a);
  c.role = read_text(r, s, "role");
  c.player = lenient_player(s.get("player"));
  // An account that read_account refuses is dropped and the member is kept: a login of "a b"
  // leaves account empty.
  if (const Json* a = s.get("account")) c.account = read_account(*a);
  c.streamer = lenient_streamer(s.get("streamer"));
  return c;
}

Activity read_activity(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Activity", {"start", "end", "kind", "name"});
  Activity a;
  a.start = r.f64(s.require("start"));
  a.end = r.f64(s.require("end"));
  a.kind = read_text(r, s, "kind");
  a.name = r.opt_string(s.get("name"));
  return a;
}

// Strict about presence and type, but without read_account's rules: the platform and login come
// back exactly as stored.
Account read_stored_account(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Account", {"platform", "login"});
  return Account{read_text(r, s, "platform"), read_text(r, s, "login")};
}

Pov read_pov_row(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Pov", {"player", "account", "video", "start", "duration"});
  Pov p;
  p.player = read_text(r, s, "player");
  p.account = read_stored_account(r, s.require("account"));
  StructReader video(r, s.require("video"), "struct Video", {"platform", "id"});
  p.video = Video{read_text(r, video, "platform"), read_text(r, video, "id")};
  p.start = read_text(r, s, "start");
  p.duration = r.f64(s.require("duration"));
  return p;
}

// Reads a stored array with `one` for each element. decltype only names the element type and calls
// nothing. r holds doc's address, so doc has to live as long as r. A failure in one element ends
// the whole list.
template <class F>
auto read_list(const std::string& text, F&& one) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  std::vector<decltype(one(r, doc.root))> out;
  for (const Json& e : r.array(doc.root)) out.push_back(one(r, e));
  return out;
}

}  // namespace

Json account_json(const Account& a) {
  Json o = Json::object();
  o["platform"] = a.platform;
  o["login"] = a.login;
  return o;
}

std::string write_account_json(const Account& a) { return write_json(account_json(a)); }
std::string write_cast_json(const std::vector<CastMember>& cast) {
  return write_json(list_json(cast, cast_member_json));
}
std::string write_activity_json(const std::vector<Activity>& activity) {
  return write_json(list_json(activity, activity_json));
}
std::string write_povs_json(const std::vector<Pov>& povs) { return write_json(list_json(povs, pov_json)); }
std::string write_contexts_json(const std::vector<std::string>& contexts) { return write_json(Json(contexts)); }
// The key order of `produced` comes from the file, so sorting gives {"b":1,"a":2} and
// {"a":2,"b":1} the same stored text.
std::string write_produced_json(const Json& produced) { return write_json(with_sorted_keys(produced)); }

// Uses the same converters as the stored texts, so a key changed in one of them changes what the
// interface gets too.
Json vod_annotations_json(const VodAnnotations& a) {
  Json o = Json::object();
  o["cast"] = list_json(a.cast, cast_member_json);
  o["activity"] = list_json(a.activity, activity_json);
  o["povs"] = list_json(a.povs, pov_json);
  o["contexts"] = Json(a.contexts);
  return o;
}

void store_vod_annotations(const Library& lib, int64_t vod, const std::string& cast, const std::string& activity,
                           const std::optional<std::string>& produced, int64_t imported_at, const std::string& povs,
                           const std::string& contexts) {
  // REPLACE removes the old row before inserting, so a column not named here would get its default
  // and not keep its value. The arguments of bind_all must follow the column list: several are
  // strings, and a swap would still compile.
  lib.prepare(
         "INSERT OR REPLACE INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at, povs, "
         "contexts)\n"
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(vod, cast, activity, produced, imported_at, povs, contexts)
      .run();
}

std::optional<VodAnnotations> load_vod_annotations(const Library& lib, int64_t vod) {
  struct Stored {
    std::string cast, activity;
    // A NULL in either column leaves that list empty in the result.
    std::optional<std::string> povs, contexts;
  };
  auto stored = db::first_row(
      lib, "SELECT cast_members, activity, povs, contexts FROM vod_annotations WHERE vod_id = ?1",
      [](const db::Row& r) {
        // The numbers follow the order of the columns in the SELECT.
        return Stored{r.text(0), r.text(1), r.opt_text(2), r.opt_text(3)};
      },
      vod);
  // No row is kept apart from a row of empty lists, which gives a value with four empty vectors.
  if (!stored) return std::nullopt;
  VodAnnotations a;
  a.cast = read_list(stored->cast, read_cast_member);
  a.activity = read_list(stored->activity, read_activity);
  if (stored->povs) a.povs = read_list(*stored->povs, read_pov_row);
  if (stored->contexts) {
    // read_texts takes the whole array and not one element, so read_list doesn't fit here.
    JsonDoc doc = parse_json(*stored->contexts);
    JsonReader r(&doc);
    a.contexts = read_texts(r, doc.root);
  }
  return a;
}

// Deletes every chat row of the VOD, so it has to run before new messages are put in. The status
// in vods.chat stays as it was.
void clear_vod_chat(const Library& lib, int64_t vod) {
  lib.prepare("DELETE FROM chat WHERE vod_id = ?1").bind(1, vod).run();
  // Progress goes with the rows: a resume point left behind would stand for messages that are
  // gone.
  lib.prepare("UPDATE vods SET chat_resume = NULL, chat_slices = NULL WHERE id = ?1").bind(1, vod).run();
}

// Doesn't look at the chat rows, so the caller must have stored them all before the status is set.
void mark_vod_chat_done(const Library& lib, int64_t vod) {
  lib.prepare("UPDATE vods SET chat = 'done', chat_error = NULL, chat_resume = NULL, chat_slices = NULL WHERE id = ?1")
      .bind(1, vod)
      .run();
}

}  // namespace larkspool
