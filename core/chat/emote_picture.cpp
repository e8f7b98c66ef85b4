/*
 * Checks a picture link's host against a fixed list and fetches the picture with the same list
 * bound to the request.
 */
#include "core/chat/emote_picture.h"

#include <algorithm>
#include <array>

#include "core/chat/messages.h"
#include "core/hosts.h"

namespace larkspool {

namespace {

constexpr std::array<std::string_view, 6> picture_hosts = {
    kTwitchPictureHost, kKickFileHost, kYoutubeChannelPictureHost, kSevenTvImageHost, kBttvImageHost, kFfzImageHost};

}  // namespace

bool is_emote_picture_link(std::string_view url) {
  if (url.size() < 8 || !url.starts_with("https://")) return false;
  std::string_view host = url.substr(8);
  // A port or a user name stays part of the host, so such a link matches no entry and is refused.
  host = host.substr(0, host.find_first_of("/?#"));
  return std::find(picture_hosts.begin(), picture_hosts.end(), host) != picture_hosts.end();
}

std::string fetch_emote_picture(const ChatNet& net, const std::string& url) {
  if (!is_emote_picture_link(url)) throw Error(std::string(chat_texts::not_an_emote));
  HttpRequest request;
  request.url = url;
  request.hosts_only.assign(picture_hosts.begin(), picture_hosts.end());
  HttpResponse answer = send_request(*net.http, std::move(request), emote_picture_limit, new_cancel_flag(), *net.clock);
  // A body error comes inside the answer and has to be thrown here, or a broken body would be
  // returned as a picture.
  if (answer.body_error) throw *answer.body_error;
  return std::move(answer.body);
}

}  // namespace larkspool
