/*
 * Turns settings.json into a Settings record and back. One table, settings_keys, holds a reader
 * and a writer for each key, and both read_settings_json and settings_json walk it, so a new key
 * needs its row there. Loading parses strictly, retries leniently when a field is repeated, then
 * normalises; saving normalises, builds the text and writes it under the settings writes lock. The
 * raw result of read_settings_json may still have empty choices, so callers go through
 * normalize_settings before relying on them.
 */
#include "core/rows/settings_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <exception>
#include <system_error>
#include <type_traits>

#include "core/files.h"
#include "core/log.h"
#include "core/rows/enum_words.h"
#include "core/rows/json_fields.h"

namespace larkspool {

namespace {

// The position of a word in its table is the enum value, so "gpu" at index 1 becomes
// TranscriptionDevice::Gpu. Reordering a table or its enum alone would silently change what
// existing files mean.
template <class E, size_t N>
E read_word(const JsonReader& r, const Json& v, const std::string_view (&words)[N]) {
  std::string w = r.string(v);
  for (size_t i = 0; i < N; ++i)
    if (words[i] == w) return static_cast<E>(i);
  std::string expected;
  for (size_t i = 0; i < N; ++i) {
    // Two words read as "expected `cpu` or `gpu`", three or more as "expected one of `system`,
    // `light`, `dark`".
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

// Takes no JsonReader because nothing here is an error: a value that is not an object gives no
// bindings, and one bad entry costs only itself.
std::map<std::string, std::vector<std::string>> read_bindings(const Json& v) {
  std::map<std::string, std::vector<std::string>> out;
  if (!v.is_object()) return out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it->is_array()) continue;
    std::vector<std::string> list;
    bool ok = true;
    for (const Json& k : *it) {
      // One item that is not a string drops the key's whole list, rather than keeping a shortened
      // one.
      if (!k.is_string()) {
        ok = false;
        break;
      }
      list.push_back(k.get<std::string>());
    }
    if (ok) out[it.key()] = std::move(list);
  }
  return out;
}

// One row a key of settings.json, in the file's order (a file written as an array follows it):
// how the key reads into the record and how it is written from it. A key missing from the
// file keeps the record's default.
struct SettingsKey {
  std::string_view name;
  // Plain function pointers, which lambdas without captures convert to; this lets the whole table
  // be constexpr.
  void (*read)(const JsonReader& r, const Json& v, Settings& s);
  Json (*write)(const Settings& s);
};

// The member pointer is a template argument because a lambda that captured it could not become a
// function pointer.
template <auto member>
constexpr SettingsKey flag(std::string_view name) {
  return {name, [](const JsonReader& r, const Json& v, Settings& s) { s.*member = r.boolean(v); },
          [](const Settings& s) { return Json(s.*member); }};
}

template <auto member, const auto& words>
constexpr SettingsKey choice(std::string_view name) {
  using E = std::remove_cvref_t<decltype(Settings{}.*member)>;
  return {name, [](const JsonReader& r, const Json& v, Settings& s) { s.*member = read_word<E>(r, v, words); },
          [](const Settings& s) { return Json(word(s.*member, words)); }};
}

// A choice that may be null: none, filled in by normalize_settings.
template <auto member, const auto& words>
constexpr SettingsKey optional_choice(std::string_view name) {
  using E = typename std::remove_cvref_t<decltype(Settings{}.*member)>::value_type;
  return {name,
          [](const JsonReader& r, const Json& v, Settings& s) {
            // A null leaves the member empty, and an empty member is written back as null, so the
            // state survives a round trip.
            if (!v.is_null()) s.*member = read_word<E>(r, v, words);
          },
          [](const Settings& s) { return s.*member ? Json(word(*(s.*member), words)) : Json(nullptr); }};
}

constexpr SettingsKey settings_keys[] = {
    choice<&Settings::device, device_words>("device"),
    choice<&Settings::theme, theme_words>("theme"),
    {"emote_providers",
     [](const JsonReader& r, const Json& v, Settings& s) {
       // Normalised already on reading, so even a record that skips normalize_settings has a clean
       // provider list if the key was present.
       s.emote_providers = normalize_emote_providers(read_providers(r, v));
     },
     [](const Settings& s) {
       Json providers = Json::array();
       for (const auto& e : s.emote_providers) providers.push_back(Json{{"id", e.id}, {"on", e.on}});
       return providers;
     }},
    {"video_height",
     [](const JsonReader& r, const Json& v, Settings& s) {
       if (v.is_null()) return;
       uint64_t h = r.u64(v);
       // Checked before the narrowing cast: 4294967296 would otherwise wrap to a height of 0.
       if (h > 0xFFFFFFFFull) r.fail(v, "invalid value: " + json_unexpected(v) + ", expected u32");
       s.video_height = static_cast<uint32_t>(h);
     },
     [](const Settings& s) { return json_or_null(s.video_height); }},
    choice<&Settings::clip_format, format_words>("clip_format"),
    optional_choice<&Settings::clip_codec, codec_words>("clip_codec"),
    optional_choice<&Settings::clip_quality, quality_words>("clip_quality"),
    {"key_bindings", [](const JsonReader&, const Json& v, Settings& s) { s.key_bindings = read_bindings(v); },
     [](const Settings& s) {
       Json bindings = Json::object();
       for (const auto& [k, v] : s.key_bindings) bindings[k] = v;
       return bindings;
     }},
    flag<&Settings::show_keys>("show_keys"),
    flag<&Settings::ask_for_annotations>("ask_for_annotations"),
    flag<&Settings::load_cast_pictures>("load_cast_pictures"),
    flag<&Settings::ask_before_downloading>("ask_before_downloading"),
    flag<&Settings::suggest_mov_for_resolve>("suggest_mov_for_resolve"),
    optional_choice<&Settings::use_wrenfeed, wrenfeed_words>("use_wrenfeed"),
    flag<&Settings::ask_to_use_wrenfeed>("ask_to_use_wrenfeed"),
};

// Where key_bindings stands among the keys, for a file written as an array.
constexpr size_t bindings_index = [] {
  size_t i = 0;
  while (settings_keys[i].name != "key_bindings") ++i;
  return i;
}();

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
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    if (f.value->contains(k)) {
      // Only the bindings object itself is lenient. A second "key_bindings" at the top level, or a
      // repeat in an object nested inside the bindings, still stops the parse.
      if (!f.bindings) {
        duplicate_elsewhere = true;
        return false;
      }
      f.value->erase(k);
    }
    f.key = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  struct Frame {
    // Points into the parent container. It stays valid because a parent gains no elements while a
    // child is open above it on the stack.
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
      // The size is taken before the push, so it is the index the new element will have.
      bindings = stack_.size() == 1 && f.value->size() == bindings_index;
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
  std::vector<std::string> names;
  // Array-form files are matched by position, so the names must be passed in table order.
  for (const SettingsKey& k : settings_keys) names.emplace_back(k.name);
  StructReader keys(r, v, "struct Settings", names);
  Settings out;
  for (const SettingsKey& k : settings_keys)
    if (const Json* p = keys.get(k.name)) k.read(r, *p, out);
  return out;
}

// For example, bttv on, an unknown id, then bttv off gives bttv on, followed by 7tv and ffz
// switched off.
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
  // The order matters: the format picks a missing codec, the codec picks a missing quality, and
  // only then does the codec decide the format. A codec that is present therefore overrides a
  // format that disagrees with it.
  if (!s.clip_codec) s.clip_codec = default_clip_codec(s.clip_format == ClipFormat::Mov);
  if (!s.clip_quality) s.clip_quality = default_clip_quality(*s.clip_codec);
  s.clip_format = is_editing_codec(*s.clip_codec) ? ClipFormat::Mov : ClipFormat::Mp4;
  // An explicit choice wins over the flag, which is then derived from it. With no choice, a flag
  // of false gives Never and true gives Ask.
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
    // Only a repeated field earns the second parse; other errors go straight to the caller.
    if (!e.text().starts_with("duplicate field")) throw;
    LenientBuilder b;
    bool ok = Json::sax_parse(bytes, &b);
    // Rethrows the first, strict error, so the log names the original problem.
    if (!ok || b.duplicate_elsewhere) throw;
    // The lenient tree comes without a JsonDoc, hence the null reader document. Wrong types still
    // throw here as in the strict pass.
    return read_settings_json(JsonReader(nullptr), b.root);
  }
}
}  // namespace

Settings load_settings(const std::filesystem::path& path) {
  std::string bytes;
  try {
    auto got = read_file_if_exists(path);
    // A missing file is the ordinary first-run case and is not logged.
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
  // Needed after a good parse too, since the file may leave out or null the codec, quality and
  // Wrenfeed choice.
  normalize_settings(s);
  return s;
}

Json settings_json(const Settings& s) {
  Json j = Json::object();
  for (const SettingsKey& k : settings_keys) j[std::string(k.name)] = k.write(s);
  return j;
}

// A function-local static is built on the first call, once even with several threads, so all
// callers share one lock.
Guarded<SettingsWrites>& settings_writes() {
  static Guarded<SettingsWrites> writes{LockRank::settings_writes};
  return writes;
}

// Takes the record by value, so normalising leaves the caller's copy unchanged.
void save_settings(const std::filesystem::path& path, Settings s) {
  normalize_settings(s);
  std::string text = write_json_pretty(settings_json(s));
  std::filesystem::path tmp = path;
  // Replaces the extension: settings.json goes through settings.tmp. The name is the same for each
  // save, so two writers at once would overwrite each other's temporary file; the lock prevents
  // that. The text is built beforehand to keep the lock short.
  tmp.replace_extension(".tmp");
  run_unpoisoned(settings_writes(), [&](SettingsWrites&) { write_file_atomic_via(path, text, tmp); });
}

Settings reset_settings(const std::filesystem::path& path) {
  // ENOENT means there was nothing to delete, which is already the wanted state.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw os_error(errno, "delete " + display_path(path));
  return load_settings(path);
}

}  // namespace larkspool
