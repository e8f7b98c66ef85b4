/*
 * Decides for one emote set whether its file, a new fetch or an old copy is used. A fresh file
 * wins before the failure memory is looked at. After that a recent failure, or one that happens
 * now, falls back to the saved list whatever its age, while a successful fetch clears the failure
 * and replaces the file. Reading is strict, so a file is taken whole or not at all.
 */
#include "core/chat/emote_cache.h"

#include <cstdio>

#include "core/chat/channel_identity.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"

namespace larkspool {

namespace {

void log_failure(const std::filesystem::path& path, const Error& e) {
  log_line(display_path(path) + ": " + e.message() + "; using the copy from before, if any");
}

std::vector<WordEmote> saved_or_none(const std::filesystem::path& path) {
  auto cached = load_emote_cache(path);
  return cached ? std::move(cached->emotes) : std::vector<WordEmote>{};
}

}  // namespace

std::optional<CachedEmotes> load_emote_cache(const std::filesystem::path& path) {
  try {
    auto text = read_file_if_exists(path);
    if (!text) return std::nullopt;
    Json v = parse_json(*text).root;
    const Json* fetched = json_at(v, "/fetched_at");
    const Json* emotes = json_at(v, "/emotes");
    // The sign is checked first because a negative number read as uint64_t would turn into a huge
    // time.
    if (!fetched || !fetched->is_number_integer() || (!fetched->is_number_unsigned() && fetched->get<int64_t>() < 0) ||
        !emotes || !emotes->is_array())
      return std::nullopt;
    CachedEmotes out{fetched->get<uint64_t>(), {}};
    for (const Json& e : *emotes) {
      const Json* name = json_at(e, "/name");
      const Json* url = json_at(e, "/url");
      const Json* overlay = json_at(e, "/overlay");
      // One bad entry rejects the whole file; a missing overlay is allowed and reads as false.
      if (!e.is_object() || !name || !name->is_string() || !url || !url->is_string() ||
          (overlay && !overlay->is_boolean()))
        return std::nullopt;
      out.emotes.push_back({name->get<std::string>(), url->get<std::string>(), overlay && overlay->get<bool>()});
    }
    return out;
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string write_emote_cache(const CachedEmotes& cached) {
  Json emotes = Json::array();
  for (const WordEmote& e : cached.emotes) emotes.push_back({{"name", e.name}, {"url", e.url}, {"overlay", e.overlay}});
  return write_json({{"fetched_at", cached.fetched_at}, {"emotes", emotes}});
}

std::vector<WordEmote> cached_emote_set(const ChatNet& net, const std::filesystem::path& path,
                                        const EmoteFetch& fetch) {
  const int64_t now = unix_seconds(*net.clock);
  // The test for a future time has to come before the unsigned subtraction, which would wrap. An
  // age of 86399 s is fresh, 86400 s is not.
  if (auto cached = load_emote_cache(path)) {
    // A clock before 1970, or a fetch time in the future, counts as fresh.
    if (now < 0 || cached->fetched_at > uint64_t(now) || uint64_t(now) - cached->fetched_at < emote_cache_max_age)
      return std::move(cached->emotes);
  }
  if (net.unreachable->recently(path, *net.clock)) {
    log_failure(path, Error("couldn't be reached a moment ago"));
    return saved_or_none(path);
  }
  std::vector<WordEmote> emotes;
  try {
    emotes = fetch();
  } catch (const std::exception& e) {
    net.unreachable->note(path, true, net.clock->now());
    log_failure(path, as_error(e));
    return saved_or_none(path);
  }
  // An empty list is a success too: it is saved and served for a day like any other.
  net.unreachable->note(path, false, net.clock->now());
  // The time is the one read before the fetch, and a clock before 1970 is stored as 0.
  save_beside(path, write_emote_cache({uint64_t(std::max<int64_t>(now, 0)), emotes}));
  return emotes;
}

}  // namespace larkspool
