#include "core/rows/settings_file.h"

#include <cerrno>
#include <cstdio>

#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <system_error>

#include "core/files.h"
#include "core/log.h"
#include "core/rows/enum_words.h"
#include "core/rows/json_fields.h"

namespace larkspool {

namespace {

constexpr const char* keys[] = {"device",         "theme",          "emote_providers",
                                "video_height",   "clip_format",    "clip_codec",
                                "clip_quality",   "key_bindings",   "show_keys",
                                "ask_for_annotations", "load_cast_pictures", "ask_before_downloading",
                                "suggest_mov_for_resolve", "use_wrenfeed", "ask_to_use_wrenfeed"};

template <class E, size_t N>
E read_word(const JsonReader& r, const Json& v, const std::string_view (&words)[N]) {
  std::string w = r.string(v);
  for (size_t i = 0; i < N; ++i)
    if (words[i] == w) return static_cast<E>(i);
  std::string expected;
  for (size_t i = 0; i < N; ++i) {
    if (i) expected += i + 1 == N ? (N == 2 ? " or " : ", ") : ", ";
    expected += "`" + std::string(words[i]) + "`";
  }
  r.fail(v, "unknown variant `" + w + "`, expected " + (N > 2 ? "one of " : "") + expected);
}

constexpr std::string_view device_words[] = {"cpu", "gpu"};
constexpr std::string_view theme_words[] = {"system", "light", "dark"};
constexpr std::string_view format_words[] = {"mp4", "mov"};
constexpr std::string_view codec_words[] = {"h264", "h265", "dnxhr", "prores"};
constexpr std::string_view quality_words[] = {"proxy", "standard", "high"};
constexpr std::string_view wrenfeed_words[] = {"ask", "always", "never"};

template <class E, size_t N>
std::string word(E e, const std::string_view (&words)[N]) {
  return std::string(enum_word(e, words));
}

std::vector<EmoteProvider> read_providers(const JsonReader& r, const Json& v) {
  std::vector<EmoteProvider> out;
  for (const Json& e : r.array(v)) {
    StructReader s(r, e, "struct EmoteProvider", {"id", "on"});
    out.push_back({r.string(s.require("id")), r.boolean(s.require("on"))});
  }
  return out;
}

std::map<std::string, std::vector<std::string>> read_bindings(const Json& v) {
  std::map<std::string, std::vector<std::string>> out;
  if (!v.is_object()) return out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it->is_array()) continue;
    std::vector<std::string> list;
    bool ok = true;
    for (const Json& k : *it) {
      if (!k.is_string()) { ok = false; break; }
      list.push_back(k.get<std::string>());
    }
    if (ok) out[it.key()] = std::move(list);
  }
  return out;
}

// A parse that lets a key repeat inside key_bindings (the last value wins) and nowhere else.
class LenientBuilder : public nlohmann::json_sax<Json> {
public:
  Json root;
  bool duplicate_elsewhere = false;

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(v); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { stack_.pop_back(); return true; }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { stack_.pop_back(); return true; }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    if (f.value->contains(k)) {
      if (!f.bindings) { duplicate_elsewhere = true; return false; }
      f.value->erase(k);
    }
    f.key = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  struct Frame {
    Json* value;
    std::string key;
    bool bindings;
  };
  std::vector<Frame> stack_;

  // Where the next value goes, and whether an object there is the key bindings.
  Json* slot(bool& bindings) {
    bindings = false;
    if (stack_.empty()) return &root;
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      bindings = stack_.size() == 1 && f.value->size() == 7;
      f.value->push_back(nullptr);
      return &f.value->back();
    }
    bindings = stack_.size() == 1 && f.key == "key_bindings";
    return &(*f.value)[f.key];
  }
  bool put(Json v) {
    bool b;
    *slot(b) = std::move(v);
    return true;
  }
  bool open(Json v) {
    bool b;
    Json* p = slot(b);
    *p = std::move(v);
    stack_.push_back({p, "", b});
    return true;
  }
};

}  // namespace

Settings read_settings_json(const JsonReader& r, const Json& v) {
  StructReader s(r, v, "struct Settings",
                 std::vector<std::string>(std::begin(keys), std::end(keys)));
  Settings out;
  auto get = [&](const char* k) -> const Json* { return s.get(k); };
  if (auto* p = get("device")) out.device = read_word<TranscriptionDevice>(r, *p, device_words);
  if (auto* p = get("theme")) out.theme = read_word<Theme>(r, *p, theme_words);
  if (auto* p = get("emote_providers")) out.emote_providers = normalize_emote_providers(read_providers(r, *p));
  if (auto* p = get("video_height"); p && !p->is_null()) {
    uint64_t h = r.u64(*p);
    if (h > 0xFFFFFFFFull) r.fail(*p, "invalid value: " + json_unexpected(*p) + ", expected u32");
    out.video_height = static_cast<uint32_t>(h);
  }
  if (auto* p = get("clip_format")) out.clip_format = read_word<ClipFormat>(r, *p, format_words);
  if (auto* p = get("clip_codec"); p && !p->is_null()) out.clip_codec = read_word<ClipCodec>(r, *p, codec_words);
  if (auto* p = get("clip_quality"); p && !p->is_null())
    out.clip_quality = read_word<ClipQuality>(r, *p, quality_words);
  if (auto* p = get("key_bindings")) out.key_bindings = read_bindings(*p);
  if (auto* p = get("show_keys")) out.show_keys = r.boolean(*p);
  if (auto* p = get("ask_for_annotations")) out.ask_for_annotations = r.boolean(*p);
  if (auto* p = get("load_cast_pictures")) out.load_cast_pictures = r.boolean(*p);
  if (auto* p = get("ask_before_downloading")) out.ask_before_downloading = r.boolean(*p);
  if (auto* p = get("suggest_mov_for_resolve")) out.suggest_mov_for_resolve = r.boolean(*p);
  if (auto* p = get("use_wrenfeed"); p && !p->is_null())
    out.use_wrenfeed = read_word<WrenfeedUse>(r, *p, wrenfeed_words);
  if (auto* p = get("ask_to_use_wrenfeed")) out.ask_to_use_wrenfeed = r.boolean(*p);
  return out;
}

std::vector<EmoteProvider> normalize_emote_providers(const std::vector<EmoteProvider>& list) {
  static constexpr std::string_view known[] = {"7tv", "bttv", "ffz"};
  std::vector<EmoteProvider> out;
  auto has = [&](std::string_view id) {
    for (const auto& e : out)
      if (e.id == id) return true;
    return false;
  };
  for (const auto& e : list) {
    bool ok = false;
    for (auto k : known) ok = ok || e.id == k;
    if (ok && !has(e.id)) out.push_back(e);
  }
  for (auto k : known)
    if (!has(k)) out.push_back({std::string(k), false});
  return out;
}

void normalize_settings(Settings& s) {
  s.emote_providers = normalize_emote_providers(s.emote_providers);
  if (!s.clip_codec) s.clip_codec = default_clip_codec(s.clip_format == ClipFormat::Mov);
  if (!s.clip_quality) s.clip_quality = default_clip_quality(*s.clip_codec);
  s.clip_format = is_editing_codec(*s.clip_codec) ? ClipFormat::Mov : ClipFormat::Mp4;
  if (!s.use_wrenfeed) s.use_wrenfeed = s.ask_to_use_wrenfeed ? WrenfeedUse::Ask : WrenfeedUse::Never;
  s.ask_to_use_wrenfeed = *s.use_wrenfeed == WrenfeedUse::Ask;
}

Settings default_settings() {
  Settings s;
  normalize_settings(s);
  return s;
}

namespace {
Settings parse_settings(const std::string& bytes) {
  try {
    JsonDoc doc = parse_json(bytes);
    return read_settings_json(JsonReader(&doc), doc.root);
  } catch (const JsonError& e) {
    if (!e.text().starts_with("duplicate field")) throw;
    LenientBuilder b;
    bool ok = Json::sax_parse(bytes, &b);
    if (!ok || b.duplicate_elsewhere) throw;
    return read_settings_json(JsonReader(nullptr), b.root);
  }
}
}  // namespace

Settings load_settings(const std::filesystem::path& path) {
  std::string bytes;
  try {
    auto got = read_file_if_exists(path);
    if (!got) return default_settings();
    bytes = std::move(*got);
  } catch (const std::exception&) {
    return default_settings();
  }
  Settings s;
  try {
    s = parse_settings(bytes);
  } catch (const Error& e) {
    log_line(display_path(path) + ": unreadable, using the defaults: " + e.message());
    return default_settings();
  }
  normalize_settings(s);
  return s;
}

Json settings_json(const Settings& s) {
  Json j = Json::object();
  j["device"] = word(s.device, device_words);
  j["theme"] = word(s.theme, theme_words);
  Json providers = Json::array();
  for (const auto& e : s.emote_providers) providers.push_back(Json{{"id", e.id}, {"on", e.on}});
  j["emote_providers"] = std::move(providers);
  j["video_height"] = json_or_null(s.video_height);
  j["clip_format"] = word(s.clip_format, format_words);
  j["clip_codec"] = s.clip_codec ? Json(word(*s.clip_codec, codec_words)) : Json(nullptr);
  j["clip_quality"] = s.clip_quality ? Json(word(*s.clip_quality, quality_words)) : Json(nullptr);
  Json bindings = Json::object();
  for (const auto& [k, v] : s.key_bindings) bindings[k] = v;
  j["key_bindings"] = std::move(bindings);
  j["show_keys"] = s.show_keys;
  j["ask_for_annotations"] = s.ask_for_annotations;
  j["load_cast_pictures"] = s.load_cast_pictures;
  j["ask_before_downloading"] = s.ask_before_downloading;
  j["suggest_mov_for_resolve"] = s.suggest_mov_for_resolve;
  j["use_wrenfeed"] = s.use_wrenfeed ? Json(word(*s.use_wrenfeed, wrenfeed_words)) : Json(nullptr);
  j["ask_to_use_wrenfeed"] = s.ask_to_use_wrenfeed;
  return j;
}

Guarded<SettingsWrites>& settings_writes() {
  static Guarded<SettingsWrites> writes{LockRank::settings_writes};
  return writes;
}

void save_settings(const std::filesystem::path& path, Settings s) {
  normalize_settings(s);
  std::string text = write_json_pretty(settings_json(s));
  std::filesystem::path tmp = path;
  tmp.replace_extension(".tmp");
  run_unpoisoned(settings_writes(), [&](SettingsWrites&) { write_file_atomic_via(path, text, tmp); });
}

Settings reset_settings(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw os_error(errno, "delete " + display_path(path));
  return load_settings(path);
}

}  // namespace larkspool
