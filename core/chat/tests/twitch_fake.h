#pragma once
// Twitch's GraphQL endpoint as the chat download meets it: the four questions (comments,
// cheer groups, clip, owner) told apart by their query text, each answered in the site's
// shape. Comment pages start at the asked offset and hold `page_size` comments.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/chat/tests/chat_fakes.h"

namespace larkspool::testing {

// A comment node as the site gives it.
inline Json twitch_node(const std::string& id, double offset, const std::string& author, const std::string& text,
                        const std::string& created_at = "2024-01-02T03:04:05Z") {
  return {{"id", id},
          {"contentOffsetSeconds", offset},
          {"createdAt", created_at},
          {"commenter", {{"displayName", author}}},
          {"message", {{"userColor", "#1E90FF"}, {"fragments", Json::array({{{"text", text}, {"emote", nullptr}}})}}}};
}

struct TwitchFake {
  HttpsFake& https;
  std::vector<Json> comments;  // in offset order
  size_t page_size = 3;
  Json cheer_groups = Json::array();
  Json clip = nullptr;          // the value at /data/clip
  Json video = Json::object();  // what /data/video holds besides comments; null: no such video
  // Told the count of comment pages asked so far and the offset of this one.
  std::function<void(size_t, int64_t)> on_page;

  explicit TwitchFake(HttpsFake& fake) : https(fake) {
    https.route("POST", "/gql", [this](const FakeRequest& r) { return answer(r); });
  }

  // The offsets the comment pages were asked for, in order.
  std::vector<int64_t> asked_offsets() const {
    std::vector<int64_t> out;
    for (const FakeRequest& r : https.requests()) {
      Json body = parse_json(r.body).root;
      if (body["query"].get<std::string>().find("comments(") != std::string::npos)
        out.push_back(body["variables"]["offset"].get<int64_t>());
    }
    return out;
  }

private:
  FakeResponse answer(const FakeRequest& r) {
    std::lock_guard held(m_);
    Json body = parse_json(r.body).root;
    const std::string query = body["query"].get<std::string>();
    if (query.find("comments(") != std::string::npos) return comments_page(body["variables"]["offset"].get<int64_t>());
    if (query.find("cheerConfig") != std::string::npos)
      return ChatFakes::json({{"data", {{"cheerConfig", {{"groups", cheer_groups}}}, {"video", nullptr}}}});
    if (query.find("clip(") != std::string::npos) return ChatFakes::json({{"data", {{"clip", clip}}}});
    return ChatFakes::json(parse_json(R"({"data":{"video":{"owner":{"id":"12826"}}}})").root);
  }

  FakeResponse comments_page(int64_t offset) {
    if (on_page) on_page(++pages_, offset);
    if (video.is_null()) return ChatFakes::json({{"data", {{"video", nullptr}}}});
    Json edges = Json::array();
    size_t i = 0;
    while (i < comments.size() && comments[i]["contentOffsetSeconds"].get<double>() < double(offset)) ++i;
    for (size_t k = 0; k < page_size && i < comments.size(); ++k, ++i) edges.push_back({{"node", comments[i]}});
    Json v = video;
    v["comments"] = {{"edges", edges}, {"pageInfo", {{"hasNextPage", i < comments.size()}}}};
    return ChatFakes::json({{"data", {{"video", v}}}});
  }

  std::mutex m_;
  size_t pages_ = 0;
};

}  // namespace larkspool::testing
