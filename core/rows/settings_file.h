#pragma once
// The user's preferences: settings.json in the data folder, read anew by every user.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clip_encoding.h"
#include "core/guarded.h"
#include "core/json.h"

namespace larkspool {

enum class TranscriptionDevice { Cpu, Gpu };
enum class Theme { System, Light, Dark };
enum class ClipFormat { Mp4, Mov };
// Wrenfeed is the annotations service (core/annotations/service.h) by its name to the user;
// a VOD's Wrenfeed is its annotations file from there.
enum class WrenfeedUse { Ask, Always, Never };

struct EmoteProvider {
  std::string id;
  bool on = false;
  bool operator==(const EmoteProvider&) const = default;
};

struct Settings {
  TranscriptionDevice device = TranscriptionDevice::Cpu;
  Theme theme = Theme::System;
  std::vector<EmoteProvider> emote_providers;
  std::optional<uint32_t> video_height;
  ClipFormat clip_format = ClipFormat::Mp4;
  std::optional<ClipCodec> clip_codec;
  std::optional<ClipQuality> clip_quality;
  std::map<std::string, std::vector<std::string>> key_bindings;
  bool show_keys = false;
  bool ask_for_annotations = true;
  bool load_cast_pictures = true;
  bool ask_before_downloading = true;
  bool suggest_mov_for_resolve = true;
  std::optional<WrenfeedUse> use_wrenfeed;
  bool ask_to_use_wrenfeed = true;
  bool operator==(const Settings&) const = default;
};

// Every problem ends in the defaults: a file that can't be read silently, a file that
// doesn't read as settings with one line on standard error.
Settings load_settings(const std::filesystem::path& path);
Settings default_settings();

// The record from a JSON value (object, or an array in key order); errors are the reader's.
// The result is not yet normalised.
Settings read_settings_json(const JsonReader& r, const Json& v);
// Keeps the first entry of each known provider in the user's order, then adds the missing
// ones switched off.
std::vector<EmoteProvider> normalize_emote_providers(const std::vector<EmoteProvider>& list);
// Fills the codec, quality and Wrenfeed choice and makes the format and the asking flag agree.
void normalize_settings(Settings& s);
// The fifteen keys in order.
Json settings_json(const Settings& s);
// The program-wide lock of settings writes (core/lock_order.h). What it guards is on disk:
// one writer at a time uses the ".tmp" sibling of a settings file.
struct SettingsWrites {};
Guarded<SettingsWrites>& settings_writes();

// Normalises and writes the file pretty-printed through its sibling ".tmp", holding the
// settings writes lock.
void save_settings(const std::filesystem::path& path, Settings s);
// Deletes the file (a missing one is no error) and answers what then reads: the defaults.
Settings reset_settings(const std::filesystem::path& path);

}  // namespace larkspool
