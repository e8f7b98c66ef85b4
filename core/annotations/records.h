/*
 * Plain records that an annotations file is read into, and from which the stored lists are
 * written. They hold their data by value and check nothing themselves: the rules for an account
 * and for an id sit in the two functions declared at the end. An optional member stays empty when
 * the file gives nothing usable for it.
 */
#pragma once
// (Stand-in until the annotations file's own records land: same names and fields.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/rows/words.h"

namespace larkspool {

struct AnnotatedSegment {
  double start = 0, end = 0;
  std::string text;
  std::vector<Word> words;
  std::optional<std::string> speaker;
};
struct Chapter {
  double start = 0;
  std::string title;
  std::optional<std::string> icon;
};
struct Highlight {
  double start = 0, end = 0;
  std::string title, kind, why;
  std::vector<std::string> cast;
};
// Built by position as Account{platform, login}. Both are strings, so a swap of the two would
// still compile.
struct Account {
  std::string platform, login;
};
struct CastMember {
  std::string name;
  std::vector<std::string> aliases;
  std::string role;
  std::optional<std::string> player;
  std::optional<Account> account;
  std::optional<std::string> streamer;
};
struct Activity {
  double start = 0, end = 0;
  std::string kind;
  std::optional<std::string> name;
};
struct Video {
  std::string platform, id;
};
struct Pov {
  std::string player;
  Account account;
  Video video;
  // Text, unlike the numeric start of a chapter or an activity, and read and written as a string.
  std::string start;
  double duration = 0;
};
struct Source {
  std::string platform, id;
  std::optional<std::string> channel, title;
  double duration = 0;
  std::optional<std::string> recorded_at;
};
struct Transcript {
  std::vector<AnnotatedSegment> segments;
};
struct AnnotationsFile {
  std::string format;
  uint32_t version = 1;
  Source source;
  std::optional<Json> produced;
  Transcript transcript;
  std::vector<Chapter> chapters;
  std::vector<Highlight> highlights;
  std::vector<CastMember> cast;
  std::vector<Activity> activity;
  std::vector<Pov> povs;
  std::vector<std::string> contexts;
};

std::optional<Account> read_account(const Json& v);
bool is_id_slug(std::string_view s);

}  // namespace larkspool
