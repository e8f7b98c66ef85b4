/*
 * Lists the emotes a chat uses and serves their pictures. The names come either from the stored
 * messages or from the providers' lists for the VOD's channel. A picture is looked up on disk
 * first and fetched only when no readable copy is there. Library locks are held just for the
 * database reads, never during a fetch.
 */
#include "apps/desktop/commands/chat/chats.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/chat/emote_picture.h"
#include "core/chat/emote_providers.h"
#include "core/chat/messages.h"
#include "core/files.h"
#include "core/process/tools.h"
#include "core/random.h"
#include "core/rows/chat.h"
#include "core/rows/vod_rows.h"
#include "core/sha256.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

Json cmd_chat_emotes(AppState& state, int64_t vod_id) {
  std::map<std::string, std::string> first_url;  // by name, in byte order
  {
    auto lib = state.read_library.lock();
    // emplace keeps the entry already there, so a name met again with another address doesn't
    // replace the first one.
    for (const std::string& parts : larkspool::chat_parts_with_emotes(*lib, vod_id))
      for (const auto& part : larkspool::read_chat_parts(parts))
        if (const auto* e = std::get_if<larkspool::ChatEmote>(&part)) first_url.emplace(e->name, e->url);
  }
  Json out = Json::array();
  for (const auto& [name, url] : first_url) out.push_back(Json::array({name, url}));
  return out;
}

Json cmd_chat_word_emotes(AppState& state, int64_t vod_id, std::vector<std::string> providers) {
  Json out = Json::array();
  if (providers.empty()) return out;
  std::optional<larkspool::Vod> vod;
  {
    // The lock ends with this block, before the providers are asked, so a slow network doesn't
    // hold up other readers.
    auto lib = state.read_library.lock();
    vod = larkspool::get_vod(*lib, vod_id);
  }
  if (!vod) return out;
  for (const auto& e :
       larkspool::fetch_channel_emotes(state.chat_net, *vod, larkspool::emote_lists_folder(state.folders), providers))
    out.push_back(Json{{"name", e.name}, {"url", e.url}, {"overlay", e.overlay}});
  return out;
}

Bytes cmd_emote(AppState& state, std::string url) {
  // The link is checked before the disk or the network is touched, so only addresses that pass are
  // fetched.
  if (!larkspool::is_emote_picture_link(url)) throw larkspool::Error(std::string(larkspool::chat_texts::not_an_emote));
  auto digest = larkspool::sha256(url);
  // The first 16 bytes of the digest give a name of 32 hex characters, which is a valid file name
  // whatever the address contains.
  std::string key = larkspool::to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), 16));
  fs::path folder = larkspool::emotes_folder(state.folders);
  // The type isn't known from the address, so each extension is tried. The list must cover what
  // image_type can return, or a kept picture would be fetched again every time.
  for (const char* ext : {"jpg", "png", "webp", "gif"}) {
    try {
      if (auto bytes = larkspool::read_file_if_exists(folder / (key + "." + ext))) return Bytes{std::move(*bytes)};
    } catch (const std::exception&) {
      // An unreadable copy is fetched again.
    }
  }
  std::string picture = larkspool::fetch_emote_picture(state.chat_net, url);
  // The type is taken from the bytes, and a reply that is no image throws before anything is
  // written, so it is never kept.
  auto kind = larkspool::image_type(picture);
  if (!kind) throw larkspool::Error(std::string(larkspool::chat_texts::emote_not_an_image));
  fs::create_directories(folder);
  // A temporary of its own per call, so two fetches of one picture never share one.
  fs::path temp = folder / (key + "." + larkspool::random_token().substr(0, 8) + ".part");
  larkspool::write_file_atomic_via(folder / (key + "." + *kind), picture, temp);
  return Bytes{std::move(picture)};
}

}  // namespace larkspool::desktop
