// The library as the interface lists it: the VODs' records, the order of VODs and edits,
// the names the from: filter offers and the file types the program takes. Readers use the
// readers' connection and never take the library's lock.
#include <string>
#include <vector>

#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/server/http_text.h"
#include "core/clips/library_order.h"
#include "core/rows/vod_json.h"
#include "core/rows/vod_rows.h"
#include "core/search/suggestions.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace {
// Runs f on the blocking pool with the readers' connection. The Library reference is good only
// inside f, so f must return values that stand on their own.
template <class F>
auto on_readers(AppState& state, F&& f) {
  return TaskRuntime::get().blocking(
      [&] { return larkspool::run_unpoisoned(state.read_library, [&](Library& lib) { return f(lib); }); });
}
}  // namespace

JsonText cmd_list_vods_text(AppState& state) {
  return on_readers(state, [&](Library& lib) {
    ListingPartials partials(lib.folders().storage, &state.part_files_seen);
    larkspool::JsonWriter w;
    // Room for each record up front: growing a long answer costs more than writing it.
    w.reserve(size_t(larkspool::count_listed_vods(lib)) * 1024 + 2);
    w.open_array();
    larkspool::each_listed_vod(lib, [&](larkspool::Vod& v) {
      v.partial = partials.of(v);
      larkspool::write_vod_json(w, v);
    });
    w.close_array();
    return JsonText{w.take()};
  });
}

Json cmd_library_order(AppState& state) {
  return on_readers(state, [&](Library& lib) {
    Json out = Json::array();
    for (const auto& item : larkspool::library_order(lib))
      out.push_back(Json{{"kind", item.kind == larkspool::LibraryItem::Kind::Vod ? "vod" : "edit"}, {"id", item.id}});
    return out;
  });
}

// The counterpart of cmd_library_order, but through the writers' connection. The list is converted
// before the lock is taken, which keeps the hold short.
void cmd_reorder_library(AppState& state, std::vector<Doc> items) {
  std::vector<larkspool::LibraryItem> order;
  for (const Doc& d : items)
    order.push_back(
        {d.kind == Doc::Kind::vod ? larkspool::LibraryItem::Kind::Vod : larkspool::LibraryItem::Kind::Edit, d.id});
  larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { larkspool::set_library_order(lib, order); });
}

// Channels come first, marked as streamers, then chat authors fill the places left up to the
// limit.
Json cmd_author_suggestions(AppState& state, std::string prefix, std::optional<int64_t> vod_id) {
  constexpr int64_t limit = 8;
  const std::string low(larkspool::trim_space(prefix));
  // The two strings bound a range that stands for the prefix. In byte order, "an" up to "an" plus
  // the highest code point takes in "anna" but not "ao".
  const std::string high = low + "\xF4\x8F\xBF\xBF";  // U+10FFFF
  struct Name {
    std::string name;
    bool streamer;
    int64_t messages;
  };
  std::vector<Name> list = on_readers(state, [&](Library& lib) {
    std::vector<Name> found;
    // Names that differ only in ASCII case count as one. The pointer leads into found, so it must
    // not be kept across a push_back.
    auto known = [&](const std::string& name) -> Name* {
      for (auto& n : found)
        if (larkspool::ascii_equal_nocase(n.name, name)) return &n;
      return nullptr;
    };
    // Channels start with 0 messages; the count is filled in below if the same name turns up among
    // the authors.
    for (auto& c : larkspool::channels_in_range(lib, low, high, vod_id, limit))
      if (!known(c)) found.push_back({std::move(c), true, 0});
    for (auto& a : larkspool::chat_authors_in_range(lib, low, high, vod_id, limit)) {
      // An author already listed as a channel only adds the count and takes no new place, so the
      // loop goes on even when the list is full. With 3 channels and 8 authors, one of them a
      // channel, 5 authors are added and 2 left out.
      if (Name* n = known(a.name)) n->messages = a.messages;
      else if (int64_t(found.size()) < limit) found.push_back({std::move(a.name), false, a.messages});
    }
    return found;
  });
  Json out = Json::array();
  for (const auto& n : list) out.push_back(Json{{"name", n.name}, {"streamer", n.streamer}, {"messages", n.messages}});
  return out;
}

Json cmd_media_extensions() {
  Json out = Json::array();
  for (auto ext : accepted_extensions) out.push_back(std::string(ext));
  return out;
}

}  // namespace larkspool::desktop
