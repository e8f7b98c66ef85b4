/*
 * Reads and writes the small records kept in the library's folders and answers questions about
 * tools and storage. Settings and playable formats go straight between the command and their file,
 * while the kept choices live in memory under a mutex and are written out at each real change.
 * Work that may take long, such as walking folders or asking ffmpeg, goes through the task
 * runtime's blocking call, and the command waits for its answer.
 */
#include "apps/desktop/commands/settings/settings.h"

#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/files.h"
#include "core/media/encode.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/settings_file.h"
#include "core/sites/playable.h"
#include "core/text.h"
#include "shell/args.h"

namespace larkspool::desktop {

namespace texts = larkspool::desktop_texts;

namespace {

// Gives a bad value found inside a command the same error type and wording as an argument the
// shell could not read.
[[noreturn]] void refuse_argument(std::string_view command, std::string_view key, const std::string& why) {
  throw larkspool::shell::ArgumentError(larkspool::shell::invalid_args_text(command, key, why));
}

// The settings file keeps key lists of texts only; the lenient reading of an existing file
// skips others, but a change that sends one is refused.
void check_key_bindings(const Json& settings) {
  // Settings without key bindings, or that are no object at all, pass here and are left to
  // `read_settings_json`.
  if (!settings.is_object() || !settings.contains("key_bindings")) return;
  const Json& b = settings["key_bindings"];
  larkspool::JsonReader r;
  if (!b.is_object()) r.invalid_type(b, "a map");
  for (const Json& list : b) {
    r.array(list);
    for (const Json& key : list) r.string(key);
  }
}

}  // namespace

std::string cmd_data_dir(AppState& state) { return larkspool::path_text(state.folders.data); }

void cmd_open_data_dir(AppState& state, larkspool::shell::AppHandle app) {
  std::string folder = cmd_data_dir(state);
  TaskRuntime::get().blocking([&] { app.open_with_default_program(folder); });
}

Json cmd_get_settings(AppState& state) {
  return larkspool::settings_json(larkspool::load_settings(larkspool::settings_file(state.folders)));
}

void cmd_set_settings(AppState& state, Json settings) {
  larkspool::Settings s;
  try {
    // Must come before the lenient reading, which would drop a bad key without a word. Nothing is
    // saved until both have passed.
    check_key_bindings(settings);
    s = larkspool::read_settings_json(larkspool::JsonReader(), settings);
  } catch (const larkspool::JsonError& e) {
    refuse_argument("set_settings", "settings", e.text());
  }
  // Outside the try, so a failure to write the file is not reported as a bad argument.
  larkspool::save_settings(larkspool::settings_file(state.folders), std::move(s));
}

Json cmd_reset_settings(AppState& state) {
  return larkspool::settings_json(larkspool::reset_settings(larkspool::settings_file(state.folders)));
}

std::string kept_choices_text(const std::map<std::string, std::string>& entries) {
  Json j = Json::object();
  for (const auto& [k, v] : entries) j[k] = v;
  return larkspool::write_json_pretty(j);
}

Json cmd_kept_choices(KeptChoices& choices) {
  std::lock_guard held(choices.mutex);
  Json j = Json::object();
  for (const auto& [k, v] : choices.entries) j[k] = v;
  return j;
}

void cmd_keep_choice(KeptChoices& choices, std::string key, std::string value) {
  // Held until the file is written, so two changes cannot write in the wrong order and leave the
  // older text on disk.
  std::lock_guard held(choices.mutex);
  auto refuse = [&] {
    throw larkspool::Error(
        larkspool::fill_text(texts::choice_refused, {std::to_string(value.size()), std::to_string(key.size())}));
  };
  // Sizes are bytes, not characters, and a key or value exactly at its limit still passes.
  if (key.size() > kMaxChoiceKey || value.size() > kMaxChoiceValue) refuse();
  auto it = choices.entries.find(key);
  // An unchanged value costs no write.
  if (it != choices.entries.end() && it->second == value) return;
  // Only a new key can overfill the map; when it holds kMaxChoices entries, those already there
  // can still change.
  if (it == choices.entries.end() && choices.entries.size() >= kMaxChoices) refuse();
  choices.entries[key] = value;
  fs::path tmp = choices.file;
  // The temporary file lies beside the real one: choices.json is written by way of choices.tmp.
  tmp.replace_extension(".tmp");
  larkspool::write_file_atomic_via(choices.file, kept_choices_text(choices.entries), tmp);
}

Json cmd_missing_clip_codecs(AppState& state) {
  fs::path tools = larkspool::tools_folder(state.folders);
  return TaskRuntime::get().blocking([&] {
    Json missing = Json::array();
    auto ffmpeg = larkspool::find_ffmpeg(tools);
    // With no ffmpeg there is nothing to test, so no codec is called missing.
    if (!ffmpeg) return Json{{"missing", missing}, {"own", true}};
    // A failed probe also leaves the list empty: a codec is named only when the encoder list was
    // read and lacks what it needs.
    if (auto encoders = larkspool::probe_encoders(*ffmpeg)) {
      using larkspool::ClipCodec;
      static constexpr std::pair<ClipCodec, std::string_view> codecs[] = {{ClipCodec::H264, "h264"},
                                                                          {ClipCodec::H265, "h265"},
                                                                          {ClipCodec::Dnxhr, "dnxhr"},
                                                                          {ClipCodec::Prores, "prores"}};
      for (auto [codec, name] : codecs)
        if (larkspool::encoders_missing(*encoders, codec, true)) missing.push_back(name);
    }
    return Json{{"missing", missing}, {"own", larkspool::is_managed_ffmpeg(tools, *ffmpeg)}};
  });
}

void cmd_set_playable(AppState& state, larkspool::Playable playable) {
  larkspool::save_playable(larkspool::playable_file(state.folders), playable);
}

uint64_t cmd_media_size(AppState& state) {
  return TaskRuntime::get().blocking([&] { return larkspool::folder_size(larkspool::media_folder(state.folders)); });
}

uint64_t cmd_cache_size(AppState& state) {
  return TaskRuntime::get().blocking([&] {
    uint64_t total = 0;
    // The same folders that `cmd_clear_cache` deletes, so the size shown is what a clearing would
    // take away.
    for (const fs::path& folder : larkspool::cache_folders(state.folders)) total += larkspool::folder_size(folder);
    return total;
  });
}

}  // namespace larkspool::desktop
