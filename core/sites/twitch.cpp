/*
 * Builds the address and bodies for Twitch's GraphQL requests and recognizes VOD ids by their
 * form.
 */
#include "core/sites/twitch.h"

#include <algorithm>

#include "core/hosts.h"

namespace larkspool {

std::string twitch_graphql_url() { return "https://" + std::string(kTwitchGraphqlHost) + "/gql"; }

Json post_graphql(const JsonPost& post, const Json& body) {
  return post(twitch_graphql_url(), body, {"Client-ID", std::string(twitch_client_id)});
}

Json twitch_question(std::string_view query, Json variables) {
  return {{"query", query}, {"variables", std::move(variables)}};
}

bool is_twitch_vod_id(std::string_view text) {
  // The search gives npos for text that is empty or all "v"s; min() then removes everything, and
  // the empty rest is refused.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace larkspool
