#include "apps/desktop/commands/chat/avatar.h"

#include <cstdlib>

#include "core/text.h"

namespace larkspool_lib {

std::optional<std::string> base_url_from(const char* value) {
  if (!value || !larkspool::is_valid_utf8(value)) return std::nullopt;
  std::string_view s = larkspool::trim_ascii_space(value);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> base_url_from_env() {
  return base_url_from(std::getenv("LARKSPOOL_AVATAR_URL"));
}

void add_avatar_origin_from_env(larkspool::SecurityConfig& security) {
  auto base = base_url_from_env();
  larkspool::add_avatar_origin(security, base ? std::optional<std::string_view>(*base) : std::nullopt);
}

larkspool::Json cmd_avatar_base() {
  auto base = base_url_from_env();
  return base ? larkspool::Json(*base) : larkspool::Json(nullptr);
}

}  // namespace larkspool_lib
