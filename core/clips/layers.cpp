/*
 * Turns the timeline settings into JSON and back, and loads and saves them as a file. The readers
 * nest, from the timeline down through its layers to their terms, and throw at the first bad
 * record; load_timeline alone catches this and falls back to the defaults. Saving runs the other
 * way, from timeline_json to an atomic write under the lock that layers_writes hands out.
 */
#include "core/clips/layers.h"

#include <cstdio>

#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace larkspool {

// The terms are plain text without an emote, and the layer is bound to no channel.
Layer make_layer(std::string_view id, std::string_view name, std::string_view color,
                 const std::vector<std::string_view>& terms, bool visible) {
  Layer l{std::string(id), std::string(name), std::string(color), {}, visible, std::nullopt};
  for (auto t : terms) l.terms.push_back({std::string(t), std::nullopt});
  return l;
}

std::vector<Layer> default_layers() {
  return {make_layer("laughter", "Laughter", "#f59e0b", {"KEKW", "LUL", "OMEGALUL", "LMAO", "LOL", "ICANT"}, true),
          make_layer("hype", "Hype", "#ec4899", {"Pog", "PogChamp", "POGGERS", "PogU", "W"}, false),
          make_layer("clip", "Clip it", "#ef4444", {"clip", "clipped", "clip it"}, false)};
}

// No event kinds are shown, while both mark sources are, through the defaults of MarkSources.
Timeline default_timeline() { return {default_layers(), {}, {}}; }

Term read_term(const JsonReader& r, const Json& v) {
  // The order of the keys is part of the file format here and in the other readers, because a
  // record may also come as an array of values in this order.
  StructReader s(r, v, "struct Term", {"text", "emote"});
  return {r.string(s.require("text")), r.opt_string(s.nullable("emote"))};
}

Channel read_channel(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Channel", {"platform", "channel"});
  return {r.string(s.require("platform")), r.string(s.require("channel"))};
}

namespace {

Layer read_layer(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Layer", {"id", "name", "color", "terms", "visible", "channel"});
  Layer l;
  l.id = r.string(s.require("id"));
  l.name = r.string(s.require("name"));
  l.color = r.string(s.require("color"));
  for (const Json& t : r.array(s.require("terms"))) l.terms.push_back(read_term(r, t));
  l.visible = r.boolean(s.require("visible"));
  // A null channel leaves the layer without one, which is also how layer_json writes that case.
  if (const Json* c = s.nullable("channel"); c && !c->is_null()) l.channel = read_channel(r, *c);
  return l;
}

Json layer_json(const Layer& l) {
  Json terms = Json::array();
  // A term without an emote is written with a null, so the key is there in every term.
  for (const auto& t : l.terms) terms.push_back(Json{{"text", t.text}, {"emote", t.emote ? Json(*t.emote) : Json()}});
  Json channel;
  if (l.channel) channel = Json{{"platform", l.channel->platform}, {"channel", l.channel->channel}};
  return Json{{"id", l.id},     {"name", l.name},       {"color", l.color},
              {"terms", terms}, {"visible", l.visible}, {"channel", channel}};
}

}  // namespace

std::vector<Layer> read_layer_list(const JsonReader& r, const Json& v) {
  std::vector<Layer> out;
  for (const Json& l : r.array(v)) out.push_back(read_layer(r, l));
  return out;
}

std::vector<ChatKind> read_event_kinds(const JsonReader& r, const Json& v) {
  std::vector<ChatKind> out;
  for (const Json& k : r.array(v)) out.push_back(read_chat_kind(r, k));
  return out;
}

MarkSources read_mark_sources(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct MarkSources", {"user", "imported"});
  // Both sources start as shown, so a key left out of the file keeps its source visible.
  MarkSources m;
  if (const Json* u = s.get("user")) m.user = r.boolean(*u);
  if (const Json* i = s.get("imported")) m.imported = r.boolean(*i);
  return m;
}

Timeline read_timeline(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Timeline", {"layers", "events", "marks"});
  Timeline t;
  t.layers = read_layer_list(r, s.require("layers"));
  // Only the layers are required. Without the other two keys no event kinds are shown and the
  // marks keep their defaults.
  if (const Json* e = s.get("events")) t.events = read_event_kinds(r, *e);
  if (const Json* m = s.get("marks")) t.marks = read_mark_sources(r, *m);
  return t;
}

Json timeline_json(const Timeline& t) {
  Json layers = Json::array();
  for (const auto& l : t.layers) layers.push_back(layer_json(l));
  Json events = Json::array();
  for (ChatKind k : t.events) events.push_back(std::string(chat_kind_name(k)));
  return Json{
      {"layers", layers}, {"events", events}, {"marks", Json{{"user", t.marks.user}, {"imported", t.marks.imported}}}};
}

// Tries the full timeline first, then a bare list of layers, then gives the defaults.
Timeline load_timeline(const std::filesystem::path& file) {
  std::optional<std::string> bytes;
  try {
    bytes = read_file_if_exists(file);
  } catch (const std::exception&) {
  }
  if (!bytes || !is_valid_utf8(*bytes)) return default_timeline();  // not text: as unreadable
  try {
    JsonDoc doc = parse_json(*bytes);
    JsonReader r(&doc);
    try {
      return read_timeline(r, doc.root);
    } catch (const Error&) {
      // When this attempt fails too, its error goes to the outer handler, so the logged message is
      // about the bare list and not about the timeline form.
      return {read_layer_list(r, doc.root), {}, {}};  // the bare list of layers
    }
  } catch (const Error& e) {
    log_line(display_path(file) + ": unreadable, using the default layers: " + e.message());
    return default_timeline();
  }
}

void save_timeline(const std::filesystem::path& file, const Timeline& t) {
  // The text is made before the lock is taken, so the lock covers just the file work and a failed
  // conversion touches no file.
  std::string text = write_json_pretty(timeline_json(t));
  std::filesystem::path temp = file;
  // layers.json gives layers.tmp beside it. The name is the same for every writer, so two writes
  // at once would spoil each other without the lock.
  temp.replace_extension(".tmp");
  run_unpoisoned(layers_writes(),
                 [&](LayersWrites&) { write_file_atomic_via(file, text, temp, FailedMove::keep_temp); });
}

// The guarded struct is empty: the lock protects the files on disk, not data in memory. It is
// created on the first call.
Guarded<LayersWrites>& layers_writes() {
  static Guarded<LayersWrites> writes{LockRank::layers_writes};
  return writes;
}

}  // namespace larkspool
