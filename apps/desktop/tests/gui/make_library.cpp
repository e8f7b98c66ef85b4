// Libraries for the GUI tests.
//   make_library FILE VERSION   a library file as an older program left it
//   make_library --seed FOLDER  a current library in the data folder, filled from the JSON on
//                               standard input; prints {"vods": [ids]}
// The seed: {"vods": [{"title", "duration", "channel", "lines": [[start, end, text]],
// "chat": [[time, author, text]], "stretches": [[start, end or null, status]],
// "chapters": [[start, title, icon or null]], "highlights": [[start, end, title, kind, why,
// [cast names]]], "marks": [[kind, start, text or null]]}]}; chapters and highlights go in as
// an annotations import leaves them, marks as the user's own.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string_view>

#include "core/annotations/imported_marks.h"
#include "core/clips/write.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/db/migrations.h"
#include "core/db/open.h"
#include "core/flicks.h"
#include "core/json.h"
#include "tests/support/library.h"

namespace {

int old_library(const char* file, std::string_view v) {
  int version = 0;
  std::from_chars(v.data(), v.data() + v.size(), version);
  larkspool::Library lib = larkspool::open_database_file(file);
  larkspool::db::apply_migrations_up_to(lib, version);
  lib.exec(
      "INSERT INTO vods (platform, platform_id, url, title, status, added_at) "
      "VALUES ('twitch', '1', 'https://www.twitch.tv/videos/1', 'First stream', 'done', 1)");
  return 0;
}

int seeded_library(const char* folder) {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  larkspool::JsonDoc doc = larkspool::parse_json(text);
  larkspool::JsonReader r(&doc);
  larkspool::testing::TestLibrary library(larkspool::LibraryFolders{folder, folder, std::nullopt});
  larkspool::Json ids = larkspool::Json::array();
  // One transaction: a long transcript seeds in seconds, not minutes.
  larkspool::Transaction tx(library.lib);
  for (const auto& v : doc.root.at("vods")) {
    larkspool::testing::VodSpec spec;
    if (v.contains("title")) spec.title = r.string(v["title"]);
    if (v.contains("duration")) spec.duration = r.f64(v["duration"]);
    if (v.contains("channel")) spec.channel = r.string(v["channel"]);
    int64_t id = library.add_listed_vod(spec);
    for (const auto& l : v.value("lines", larkspool::Json::array()))
      library.add_line(id, r.f64(l.at(0)), r.f64(l.at(1)), r.string(l.at(2)));
    for (const auto& c : v.value("chat", larkspool::Json::array()))
      library.add_chat(id, r.f64(c.at(0)), r.string(c.at(1)), r.string(c.at(2)));
    for (const auto& s : v.value("stretches", larkspool::Json::array())) {
      std::optional<double> end = s.at(1).is_null() ? std::nullopt : std::optional(r.f64(s.at(1)));
      library.add_stretch(id, r.f64(s.at(0)), end, r.string(s.at(2)));
    }
    std::vector<larkspool::AnnotatedChapter> chapters;
    for (const auto& c : v.value("chapters", larkspool::Json::array())) {
      larkspool::AnnotatedChapter chapter{r.f64(c.at(0)), r.string(c.at(1)), std::nullopt};
      if (c.size() > 2 && !c.at(2).is_null()) chapter.icon = r.string(c.at(2));
      chapters.push_back(std::move(chapter));
    }
    std::vector<larkspool::Highlight> highlights;
    for (const auto& h : v.value("highlights", larkspool::Json::array())) {
      larkspool::Highlight highlight{r.f64(h.at(0)),    r.f64(h.at(1)),    r.string(h.at(2)),
                                     r.string(h.at(3)), r.string(h.at(4)), {}};
      for (const auto& name : h.at(5)) highlight.cast.push_back(r.string(name));
      highlights.push_back(std::move(highlight));
    }
    if (!chapters.empty() || !highlights.empty())
      larkspool::add_imported_marks(library.lib, library.whole_clip(id), std::nullopt, chapters, highlights, id,
                                    *larkspool::system_clock());
    for (const auto& m : v.value("marks", larkspool::Json::array())) {
      std::optional<std::string> text = m.at(2).is_null() ? std::nullopt : std::optional(r.string(m.at(2)));
      larkspool::MarkToInsert mark{id, r.string(m.at(0)), larkspool::flicks_from_seconds(r.f64(m.at(1))), text, {}};
      larkspool::insert_mark_row(library.lib, library.whole_clip(id), mark, *larkspool::system_clock());
    }
    ids.push_back(id);
  }
  tx.commit();
  std::cout << larkspool::write_json(larkspool::Json{{"vods", ids}}) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string_view(argv[1]) == "--seed") return seeded_library(argv[2]);
    if (argc == 3) return old_library(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: make_library FILE VERSION | make_library --seed FOLDER < seed.json\n");
  return 2;
}
