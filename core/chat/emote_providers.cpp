/*
 * Gathers the emotes of a VOD's channel and the global ones into one list that holds each name
 * once. The providers asked for are narrowed to those that serve the site, and each gives two
 * tasks, its channel set and its global set. The tasks run in parallel through the file cache,
 * which calls a provider's fetcher when it needs new data. The read functions turn the JSON into
 * WordEmotes and pass over entries they cannot use.
 */
#include "core/chat/emote_providers.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "core/chat/channel_identity.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/sites/sites.h"
#include "core/thread.h"

namespace larkspool {

namespace {

using ChannelFetcher = std::vector<WordEmote> (*)(const ChatNet&, const EmoteChannel&);
using GlobalFetcher = std::vector<WordEmote> (*)(const ChatNet&);

std::optional<Json> provider_answer(const ChatNet& net, std::string_view host, const std::string& path) {
  return fetch_json_or_none(net, "https://" + std::string(host) + path);
}

// The pointer leads into the answer, so the answer must outlive it. A missing answer, a missing
// path and a value that is no array all give null, which the readers take as an empty set.
const Json* array_at(const std::optional<Json>& answer, std::string_view pointer) {
  const Json* v = answer ? json_at(*answer, pointer) : nullptr;
  return v && v->is_array() ? v : nullptr;
}

bool is_true(const Json& v, std::string_view key) {
  const Json* flag = json_at(v, key);
  return flag && flag->is_boolean() && flag->get<bool>();
}

void read_seventv(const Json* emotes, std::vector<WordEmote>& out) {
  if (!emotes) return;
  for (const Json& e : *emotes) {
    const Json* name = json_at(e, "/name");
    const Json* host = json_at(e, "/data/host/url");
    if (!e.is_object() || !name || !name->is_string() || !host || !host->is_string()) continue;
    auto url = absolute_https_url(host->get<std::string>());
    if (!url) continue;
    const Json* flags = json_at(e, "/flags");
    // The lowest bit marks an overlay: flags 1 and 3 have it, 2 does not. The sign is checked
    // before the unsigned read.
    const bool overlay = flags && flags->is_number_integer() &&
                         (flags->is_number_unsigned() || flags->get<int64_t>() >= 0) && (flags->get<uint64_t>() & 1);
    out.push_back({name->get<std::string>(), *url + "/1x.webp", overlay});
  }
}

std::vector<WordEmote> seventv_channel_set(const ChatNet& net, const EmoteChannel& channel) {
  std::vector<WordEmote> out;
  // The temporary answer lives until the end of this whole statement, so the pointer into it is
  // good while read_seventv runs.
  read_seventv(array_at(provider_answer(net, kSevenTvApiHost, "/v3/users/" + channel.platform + "/" + channel.id),
                        "/emote_set/emotes"),
               out);
  return out;
}

std::vector<WordEmote> seventv_global_set(const ChatNet& net) {
  std::vector<WordEmote> out;
  read_seventv(array_at(provider_answer(net, kSevenTvApiHost, "/v3/emote-sets/global"), "/emotes"), out);
  return out;
}

void read_bttv(const Json* emotes, std::vector<WordEmote>& out) {
  if (!emotes) return;
  for (const Json& e : *emotes) {
    // Modifiers are left out here, while read_ffz keeps them as overlays.
    if (!e.is_object() || is_true(e, "/modifier")) continue;
    const Json* id = json_at(e, "/id");
    const Json* code = json_at(e, "/code");
    if (!id || !id->is_string() || !code || !code->is_string()) continue;
    const std::string& text = id->get_ref<const std::string&>();
    // The id goes into the link as it stands, so it must be ASCII letters and digits alone; "a/b"
    // or an empty id drops the emote.
    bool plain = !text.empty();
    for (char c : text) plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!plain) continue;
    out.push_back(
        {code->get<std::string>(), "https://" + std::string(kBttvImageHost) + "/emote/" + text + "/1x", false});
  }
}

std::vector<WordEmote> bttv_channel_set(const ChatNet& net, const EmoteChannel& channel) {
  auto answer = provider_answer(net, kBttvApiHost, "/3/cached/users/twitch/" + channel.id);
  std::vector<WordEmote> out;
  read_bttv(array_at(answer, "/channelEmotes"), out);
  read_bttv(array_at(answer, "/sharedEmotes"), out);
  return out;
}

std::vector<WordEmote> bttv_global_set(const ChatNet& net) {
  std::vector<WordEmote> out;
  read_bttv(array_at(provider_answer(net, kBttvApiHost, "/3/cached/emotes/global"), ""), out);
  return out;
}

// The emoticons of the sets in "sets" (in the byte order of their keys) that `allowed` lets in.
template <class Allowed>
std::vector<WordEmote> read_ffz(const std::optional<Json>& answer, Allowed&& allowed) {
  std::vector<WordEmote> out;
  const Json* sets = answer ? json_at(*answer, "/sets") : nullptr;
  if (!sets || !sets->is_object()) return out;
  std::vector<std::string> keys;
  for (auto it = sets->begin(); it != sets->end(); ++it) keys.push_back(it.key());
  // The order decides which emote wins when two sets share a name, since the merge keeps the
  // first. As text, "10" comes before "9".
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    const Json* emoticons = json_at(sets->at(key), "/emoticons");
    if (!allowed(key) || !emoticons || !emoticons->is_array()) continue;
    for (const Json& e : *emoticons) {
      const Json* name = json_at(e, "/name");
      const Json* link = json_at(e, "/urls/1");
      if (!e.is_object() || !name || !name->is_string() || !link || !link->is_string()) continue;
      auto url = absolute_https_url(link->get<std::string>());
      if (url) out.push_back({name->get<std::string>(), *url, is_true(e, "/modifier")});
    }
  }
  return out;
}

std::vector<WordEmote> ffz_channel_set(const ChatNet& net, const EmoteChannel& channel) {
  return read_ffz(provider_answer(net, kFfzApiHost, "/v1/room/id/" + channel.id),
                  [](const std::string&) { return true; });
}

std::vector<WordEmote> ffz_global_set(const ChatNet& net) {
  auto answer = provider_answer(net, kFfzApiHost, "/v1/set/global");
  // Set numbers become text to match the keys of "sets": a default of 3 lets in "3". Without
  // default_sets nothing is let in.
  std::unordered_set<std::string> allowed;
  if (const Json* defaults = array_at(answer, "/default_sets"))
    for (const Json& d : *defaults)
      if (d.is_number_unsigned() || (d.is_number_integer() && d.get<int64_t>() >= 0))
        allowed.insert(std::to_string(d.get<uint64_t>()));
  return read_ffz(answer, [&](const std::string& key) { return allowed.contains(key); });
}

// One provider as a row of the table. Where wide is false, the channel fetcher does not put the
// channel's platform in its path, so an id from another site could name the wrong channel.
struct EmoteSource {
  std::string_view id;
  bool wide;  // indexes the channels of more sites than Twitch
  ChannelFetcher channel_set;
  GlobalFetcher global_set;
};
constexpr EmoteSource sources[] = {
    {"7tv", true, seventv_channel_set, seventv_global_set},
    {"bttv", false, bttv_channel_set, bttv_global_set},
    {"ffz", false, ffz_channel_set, ffz_global_set},
};

// The id becomes part of the channel file's name, so "/" and "." are refused, and an empty id as
// well.
bool is_platform_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

struct SetTask {
  std::filesystem::path path;
  EmoteFetch fetch;
  std::vector<WordEmote> emotes;
};

// One thread per set; a set whose thread cannot start is fetched here.
void fetch_sets(const ChatNet& net, std::vector<SetTask>& tasks) {
  // Each thread writes only its own task, and the task list does not change before the joins, so
  // the references stay good without a lock.
  std::vector<std::thread> threads;
  for (SetTask& task : tasks) {
    auto run = [&net, &task] {
      try {
        task.emotes = cached_emote_set(net, task.path, task.fetch);
      } catch (...) {
        // An exception must not get out: it would end the process from a thread, and on the
        // fallback path it would unwind past threads not yet joined.
        task.emotes.clear();
      }
    };
    try {
      threads.push_back(start_thread("emote-set", run));
    } catch (const std::system_error&) {
      run();
    }
  }
  for (std::thread& t : threads) t.join();
}

std::mutex& emote_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::optional<std::string> absolute_https_url(std::string_view text) {
  if (text.size() > 7 && text.starts_with("https://")) return std::string(text);
  if (text.size() >= 2 && text.starts_with("//")) return "https://" + std::string(text.substr(2));
  return std::nullopt;
}

std::vector<WordEmote> fetch_channel_emotes(const ChatNet& net, const Vod& vod, const std::filesystem::path& folder,
                                            const std::vector<std::string>& providers) {
  const Site* site = site_for(vod.platform);
  const EmoteReach reach = site ? site->emotes : EmoteReach::none;
  std::vector<const EmoteSource*> chosen;
  for (const std::string& id : providers)
    for (const EmoteSource& source : sources)
      if (source.id == id &&
          (reach == EmoteReach::all_providers || (reach == EmoteReach::wide_providers && source.wide)))
        chosen.push_back(&source);
  if (reach == EmoteReach::none || !is_platform_id(vod.platform_id) || chosen.empty()) return {};

  // Held through the fetches: a second call waits and can then use the files the first one saved,
  // and no two calls write one file at the same time.
  std::lock_guard held(emote_lock());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw os_error(ec.value(), "create " + display_path(folder));
  // The set files are named by the channel, so this has to succeed first. An exception from it
  // ends the call, unlike the failure of a single set.
  const EmoteChannel channel = find_channel(net, vod, folder);

  // A provider named twice gives one task per set: two threads must not write one file.
  std::vector<SetTask> tasks;
  auto add = [&](std::filesystem::path path, EmoteFetch fetch) {
    for (const SetTask& t : tasks)
      if (t.path == path) return;
    tasks.push_back({std::move(path), std::move(fetch), {}});
  };
  // Capturing the channel by reference works because fetch_sets joins its threads before the
  // channel goes out of scope.
  for (const EmoteSource* s : chosen)
    add(folder / (channel.platform + "-" + channel.id + "." + std::string(s->id) + ".json"),
        [&net, &channel, s] { return s->channel_set(net, channel); });
  for (const EmoteSource* s : chosen)
    add(folder / ("global-" + vod.platform + "." + std::string(s->id) + ".json"),
        [&net, s] { return s->global_set(net); });
  fetch_sets(net, tasks);

  // With "7tv" and then "ffz" the order is 7tv channel, ffz channel, 7tv global, ffz global. The
  // first emote of a name stays, so a channel's emote wins over a global one.
  std::vector<WordEmote> merged;
  std::unordered_set<std::string> names;
  for (SetTask& task : tasks)
    for (WordEmote& e : task.emotes)
      if (names.insert(e.name).second) merged.push_back(std::move(e));
  return merged;
}

}  // namespace larkspool
