#include "apps/desktop/commands.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "core/text.h"

namespace larkspool_lib {

std::optional<std::string> base_url_from(const char* value) {
  if (!value) return std::nullopt;
  std::string s = value;
  if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return std::nullopt;
  auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  while (!s.empty() && s.back() == '/') s.pop_back();
  if (s.empty()) return std::nullopt;
  return s;
}

std::optional<std::string> base_url_from_env() {
  return base_url_from(std::getenv("LARKSPOOL_AVATAR_URL"));
}

void trace_exit(const char* step) {
  static const bool on = std::getenv("LARKSPOOL_TRACE_EXIT") != nullptr;
  if (!on) return;
  static std::once_flag started;
  static std::chrono::steady_clock::time_point start;
  std::call_once(started, [] { start = std::chrono::steady_clock::now(); });
  auto now = std::chrono::steady_clock::now();
  double ms = now < start ? 0.0 : std::chrono::duration<double, std::milli>(now - start).count();
  // One decimal, locale-free.
  long long tenths = (long long)(ms * 10.0 + 0.5);
  std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  std::cerr << "exit trace: " << text << " ms " << step << "\n" << std::flush;
}

void cmd_avatar_base(larkspool::shell::AppHandle, larkspool::shell::InvokeRequest& req) {
  auto base = base_url_from_env();
  req.responder->resolve(base ? larkspool::Json(*base) : larkspool::Json(nullptr));
}

void cmd_quit_app(larkspool::shell::AppHandle app, larkspool::shell::InvokeRequest& req) {
  trace_exit("quit asked for by key");
  app.exit(0);
  req.responder->resolve(nullptr);
}

}  // namespace larkspool_lib
