#pragma once
// The timeline's layers file, layers.json in the data folder: coloured layers of chat terms
// drawn over a VOD's timeline, the chat event kinds shown, and which mark sources show.
// - Reading never fails: a file that can't be read gives the defaults silently, one that
//   reads neither as a timeline nor as a bare list of layers gives them with one line on
//   standard error. A key given twice makes a reading fail. Records may come as objects or
//   as arrays of their values in key order, a chat kind as a string or a map's one key.
// - Writing goes through layers.tmp and a rename under the layers file lock (lock_order.h),
//   so a failed write leaves the old file; a failed rename leaves layers.tmp for the next
//   write to replace.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.h"
#include "core/json.h"
#include "core/paths/layout.h"
#include "core/rows/chat.h"

namespace larkspool {

struct Term {
  std::string text;
  std::optional<std::string> emote;
  bool operator==(const Term&) const = default;
};

struct Channel {
  std::string platform;
  std::string channel;
  bool operator==(const Channel&) const = default;
};

struct Layer {
  std::string id;
  std::string name;
  std::string color;
  std::vector<Term> terms;
  bool visible = false;
  std::optional<Channel> channel;
  bool operator==(const Layer&) const = default;
};

struct MarkSources {
  bool user = true;
  bool imported = true;
  bool operator==(const MarkSources&) const = default;
};

struct Timeline {
  std::vector<Layer> layers;
  std::vector<ChatKind> events;
  MarkSources marks;
  bool operator==(const Timeline&) const = default;
};

Layer make_layer(std::string_view id, std::string_view name, std::string_view color,
                 const std::vector<std::string_view>& terms, bool visible);
std::vector<Layer> default_layers();
Timeline default_timeline();

// Readers of the file's records; errors are the JSON reader's.
Term read_term(const JsonReader& r, const Json& v);
Channel read_channel(const JsonReader& r, const Json& v);
std::vector<Layer> read_layer_list(const JsonReader& r, const Json& v);
std::vector<ChatKind> read_event_kinds(const JsonReader& r, const Json& v);
MarkSources read_mark_sources(const JsonReader& r, const Json& v);
Timeline read_timeline(const JsonReader& r, const Json& v);
Json timeline_json(const Timeline& t);

Timeline load_timeline(const std::filesystem::path& file);
void save_timeline(const std::filesystem::path& file, const Timeline& t);

// The program-wide lock of layers file writes: one writer at a time uses layers.tmp.
struct LayersWrites {};
Guarded<LayersWrites>& layers_writes();

}  // namespace larkspool
