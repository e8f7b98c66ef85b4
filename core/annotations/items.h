#pragma once
// The item records of an annotations file (transcript lines with their words, chapters,
// highlights, cast, activity, other points of view, context ids) and their readers from a
// parsed value. The strict readers refuse a whole list at its first bad element, in the JSON
// reader's words (JsonError without a position); the lenient ones never refuse, they drop
// what they cannot use. Objects are read member by member in ascending byte order of their
// keys, so of two bad members the one that sorts first is reported.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/rows/words.h"  // Word: a line's timed words, as the transcript stores them

namespace larkspool {

// One line of the transcript.
struct AnnotatedSegment {
  double start = 0;
  double end = 0;
  std::string text;
  std::vector<Word> words;
  std::optional<std::string> speaker;
  bool operator==(const AnnotatedSegment&) const = default;
};

// A chapter of the VOD (a render's chapters are clips' Chapter).
struct AnnotatedChapter {
  double start = 0;
  std::string title;
  std::optional<std::string> icon;
  bool operator==(const AnnotatedChapter&) const = default;
};

struct Highlight {
  double start = 0;
  double end = 0;
  std::string title;
  std::string kind;  // any text
  std::string why;
  std::vector<std::string> cast;  // names of the people in it
  bool operator==(const Highlight&) const = default;
};

// An account on a streaming site: platform "kick", "twitch" or "youtube" and a login.
struct Account {
  std::string platform;
  std::string login;  // a YouTube login keeps its leading "@"
  bool operator==(const Account&) const = default;
};

struct CastMember {
  std::string name;
  std::vector<std::string> aliases;
  std::string role;  // any text
  std::optional<std::string> player;
  std::optional<Account> account;
  std::optional<std::string> streamer;  // an id slug
  bool operator==(const CastMember&) const = default;
};

// A stretch of activity of some kind.
struct Activity {
  double start = 0;
  double end = 0;
  std::string kind;  // any text
  std::optional<std::string> name;
  bool operator==(const Activity&) const = default;
};

// A VOD on a streaming site.
struct Video {
  std::string platform;  // "kick", "twitch" or "youtube"
  std::string id;        // ASCII letters, digits, "-" and "_"
  bool operator==(const Video&) const = default;
};

// Another point of view: another player's VOD, when it started and how long it is.
struct Pov {
  std::string player;
  Account account;
  Video video;
  std::string start;  // an RFC 3339 time, kept as its trimmed text
  double duration = 0;
  bool operator==(const Pov&) const = default;
};

// 1 to 64 bytes of lower-case ASCII letters, digits, "-" and "_", the first a letter or digit.
bool is_id_slug(std::string_view text);

// Strict readers: the list under its key, or a JsonError with the reader's text.
AnnotatedSegment read_segment(const Json& v);
std::vector<AnnotatedSegment> read_segment_list(const Json& v);
std::vector<Word> read_word_list(const Json& v);
std::vector<AnnotatedChapter> read_chapter_list(const Json& v);
std::vector<Highlight> read_highlight_list(const Json& v);
std::vector<CastMember> read_cast_list(const Json& v);
std::vector<Activity> read_activity_list(const Json& v);

// Lenient readers: none, or an empty list, for what they cannot use; they never throw.
std::optional<Account> read_account(const Json& v);
std::optional<Pov> read_pov(const Json& v);
std::vector<Pov> read_pov_list(const Json& v);
// Distinct id slugs, trimmed, in the order they first appear.
std::vector<std::string> read_context_list(const Json& v);

}  // namespace larkspool
