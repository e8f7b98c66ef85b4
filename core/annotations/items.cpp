/*
 * Reads the items of an annotations file from parsed JSON in two manners. The strict readers give
 * RecordReader a table of keys, walk the members present by their index in that table and then
 * call finish(), letting errors pass up through the enclosing list. The lenient ones test types by
 * hand and answer none or leave an element out. The two meet in the cast reader, where some fields
 * are lenient inside a strict record. Because branches go by table position, a table and its
 * branches have to change together.
 */
#include "core/annotations/items.h"

#include <cmath>

#include "core/text.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

using Presence = RecordReader::Presence;
// From here on a bare `optional` is this Presence value; the standard type needs its std:: prefix.
constexpr Presence required = Presence::required, optional = Presence::optional;

// The records are read from a parsed value: their errors carry no position.

std::vector<std::string> read_text_list(const Json& v) {
  std::vector<std::string> out;
  for (const Json& e : plain_reader.array(v)) out.push_back(plain_reader.string(e));
  return out;
}

// `read` runs on the elements in list order, and what it throws leaves this function at once, so
// no partial list gets out.
template <class T, class Read>
std::vector<T> read_list(const Json& v, Read read) {
  const Json& list = plain_reader.array(v);
  std::vector<T> out;
  out.reserve(list.size());
  for (const Json& e : list) out.push_back(read(e));
  return out;
}

Word read_word(const Json& v) {
  RecordReader rec(plain_reader, v, "struct Word", {{"text", required}, {"start", required}, {"end", required}});
  Word w;
  // k is the position in the key table: 0 is text, 1 is start and 2 is end. The last branch takes
  // whatever remains, so a fourth key without a branch of its own would overwrite `end`.
  for (const auto& [k, m] : rec.present()) {
    if (k == 0) w.text = plain_reader.string(*m);
    else if (k == 1) w.start = plain_reader.f64(*m);
    else w.end = plain_reader.f64(*m);
  }
  // Whatever finish() raises comes after all present members have been read, so a bad value in one
  // of them is reported first.
  rec.finish();
  return w;
}

}  // namespace

// Checks types, not sense: a negative start or an end before the start gets through, and
// replace_transcript deals with it.
AnnotatedSegment read_segment(const Json& v) {
  RecordReader rec(
      plain_reader, v, "struct AnnotatedSegment",
      {{"start", required}, {"end", required}, {"text", required}, {"words", optional}, {"speaker", optional}});
  AnnotatedSegment s;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0:
        s.start = plain_reader.f64(*m);
        break;
      case 1:
        s.end = plain_reader.f64(*m);
        break;
      case 2:
        s.text = plain_reader.string(*m);
        break;
      case 3:
        // The word list is strict as well, so one bad word refuses the line and with it the whole
        // transcript.
        s.words = read_word_list(*m);
        break;
      default:
        s.speaker = plain_reader.opt_string(m);
    }
  }
  rec.finish();
  return s;
}

namespace {

// The icon is kept as the file's raw text; chapter_icon judges it only when the mark is made.
AnnotatedChapter read_chapter(const Json& v) {
  RecordReader rec(plain_reader, v, "struct Chapter", {{"start", required}, {"title", required}, {"icon", optional}});
  AnnotatedChapter c;
  for (const auto& [k, m] : rec.present()) {
    if (k == 0) c.start = plain_reader.f64(*m);
    else if (k == 1) c.title = plain_reader.string(*m);
    else c.icon = plain_reader.opt_string(m);
  }
  rec.finish();
  return c;
}

// Without a "why" the field stays an empty string, which becomes no note at all when the mark is
// made.
Highlight read_highlight(const Json& v) {
  RecordReader rec(plain_reader, v, "struct Highlight",
                   {{"start", required},
                    {"end", required},
                    {"title", required},
                    {"kind", required},
                    {"why", optional},
                    {"cast", optional}});
  Highlight h;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0:
        h.start = plain_reader.f64(*m);
        break;
      case 1:
        h.end = plain_reader.f64(*m);
        break;
      case 2:
        h.title = plain_reader.string(*m);
        break;
      case 3:
        h.kind = plain_reader.string(*m);
        break;
      case 4:
        h.why = plain_reader.string(*m);
        break;
      default:
        h.cast = read_text_list(*m);
    }
  }
  rec.finish();
  return h;
}

// A wrong type or a blank text gives none instead of an error.
std::optional<std::string> lenient_player(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  std::string_view t = trim_space(v.get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Trims but doesn't lower the case: " foo " becomes "foo", while "Foo" is dropped.
std::optional<std::string> lenient_slug(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  std::string_view t = trim_space(v.get_ref<const std::string&>());
  if (!is_id_slug(t)) return std::nullopt;
  return std::string(t);
}

// Name, aliases and role are strict; player, account and streamer are lenient. A number as the
// player leaves a member without one, but a number as the name refuses the whole cast.
CastMember read_cast_member(const Json& v) {
  RecordReader rec(plain_reader, v, "struct CastMember",
                   {{"name", required},
                    {"aliases", optional},
                    {"role", required},
                    {"player", optional},
                    {"account", optional},
                    {"streamer", optional}});
  CastMember c;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0:
        c.name = plain_reader.string(*m);
        break;
      case 1:
        c.aliases = read_text_list(*m);
        break;
      case 2:
        c.role = plain_reader.string(*m);
        break;
      case 3:
        c.player = lenient_player(*m);
        break;
      case 4:
        c.account = read_account(*m);
        break;
      default:
        c.streamer = lenient_slug(*m);
    }
  }
  rec.finish();
  return c;
}

Activity read_activity(const Json& v) {
  RecordReader rec(plain_reader, v, "struct Activity",
                   {{"start", required}, {"end", required}, {"kind", required}, {"name", optional}});
  Activity a;
  for (const auto& [k, m] : rec.present()) {
    switch (k) {
      case 0:
        a.start = plain_reader.f64(*m);
        break;
      case 1:
        a.end = plain_reader.f64(*m);
        break;
      case 2:
        a.kind = plain_reader.string(*m);
        break;
      default:
        a.name = plain_reader.opt_string(m);
    }
  }
  rec.finish();
  return a;
}

bool is_site(std::string_view platform) { return platform == "kick" || platform == "twitch" || platform == "youtube"; }

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The member's text when the object has it as a string.
const std::string* string_member(const Json& object, std::string_view key) {
  // A missing member and one of another type both answer null. The pointer leads into `object`
  // itself, so it holds only while that value lives unchanged.
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

bool is_id_slug(std::string_view t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  // The loop allows "-" and "_" anywhere, so the first character needs its own test: "a_b" passes
  // and "_ab" doesn't. The empty text was refused above, which makes t[0] valid.
  return (t[0] >= 'a' && t[0] <= 'z') || (t[0] >= '0' && t[0] <= '9');
}

std::vector<AnnotatedSegment> read_segment_list(const Json& v) { return read_list<AnnotatedSegment>(v, read_segment); }
std::vector<Word> read_word_list(const Json& v) { return read_list<Word>(v, read_word); }
std::vector<AnnotatedChapter> read_chapter_list(const Json& v) { return read_list<AnnotatedChapter>(v, read_chapter); }
std::vector<Highlight> read_highlight_list(const Json& v) { return read_list<Highlight>(v, read_highlight); }
std::vector<CastMember> read_cast_list(const Json& v) { return read_list<CastMember>(v, read_cast_member); }
std::vector<Activity> read_activity_list(const Json& v) { return read_list<Activity>(v, read_activity); }

std::optional<Account> read_account(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const std::string* platform = string_member(v, "platform");
  const std::string* login = string_member(v, "login");
  if (!platform || !login) return std::nullopt;
  // The platform is lowered to match is_site, so " Twitch " becomes "twitch". The login keeps its
  // case.
  Account a{unicode_lower(trim_space(*platform)), std::string(trim_space(*login))};
  if (!is_site(a.platform)) return std::nullopt;
  std::string_view checked = a.login;
  // Only the view being checked loses the "@"; the stored login keeps it. On the other sites an
  // "@" fails the loop below.
  if (a.platform == "youtube" && checked.starts_with('@')) checked.remove_prefix(1);
  bool other_than_dot = false;
  for (char c : checked) {
    if (!is_ascii_alnum(c) && c != '.' && c != '_' && c != '-') return std::nullopt;
    other_than_dot = other_than_dot || c != '.';
  }
  // Refuses a login of nothing but dots, and an empty one too, including a YouTube login that is
  // just "@", since the loop then never sets the flag.
  if (!other_than_dot) return std::nullopt;
  return a;
}

// All or nothing: one missing or unusable member drops the whole point of view. The account's
// platform and the video's are checked separately and not compared.
std::optional<Pov> read_pov(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const std::string* player = string_member(v, "player");
  if (!player) return std::nullopt;
  auto account_at = v.find("account");
  if (account_at == v.end()) return std::nullopt;
  std::optional<Account> account = read_account(*account_at);
  if (!account) return std::nullopt;
  auto video = v.find("video");
  if (video == v.end() || !video->is_object()) return std::nullopt;
  const std::string* platform = string_member(*video, "platform");
  const std::string* id = string_member(*video, "id");
  const std::string* start = string_member(v, "start");
  auto duration = v.find("duration");
  // The test against end() has to stand before the type test, which dereferences the iterator.
  if (!platform || !id || !start || duration == v.end() || !duration->is_number()) return std::nullopt;

  Pov p{std::string(trim_space(*player)),
        std::move(*account),
        {unicode_lower(trim_space(*platform)), std::string(trim_space(*id))},
        std::string(trim_space(*start)),
        duration->get<double>()};
  // The checks run on the trimmed values, so an id of spaces counts as empty.
  if (p.player.empty() || !is_site(p.video.platform) || p.video.id.empty()) return std::nullopt;
  for (char c : p.video.id)
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return std::nullopt;
  // Parsing serves only as a test here; the text itself is what is kept.
  if (!parse_rfc3339(p.start)) return std::nullopt;
  // Written as a negated comparison so that NaN fails it as well; isfinite then stops infinity.
  if (!(p.duration > 0) || !std::isfinite(p.duration)) return std::nullopt;
  return p;
}

// An unusable element is left out and its neighbours stay; anything but an array gives an empty
// list.
std::vector<Pov> read_pov_list(const Json& v) {
  std::vector<Pov> out;
  if (!v.is_array()) return out;
  for (const Json& e : v)
    if (auto p = read_pov(e)) out.push_back(std::move(*p));
  return out;
}

std::vector<std::string> read_context_list(const Json& v) {
  std::vector<std::string> out;
  if (!v.is_array()) return out;
  for (const Json& e : v) {
    if (!e.is_string()) continue;
    std::string_view t = trim_space(e.get_ref<const std::string&>());
    if (!is_id_slug(t)) continue;
    // Compared after trimming, so ["b", " a ", "b", 5] gives "b" and "a": the second "b" is a
    // repeat and the number was skipped.
    bool seen = false;
    for (const std::string& kept : out) seen = seen || kept == t;
    if (!seen) out.emplace_back(t);
  }
  return out;
}

}  // namespace larkspool
