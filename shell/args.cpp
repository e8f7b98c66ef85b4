/*
 * Turns members of the page's JSON argument object into typed C++ values. The typed readers run
 * the parameter name through camel_case, look the key up and give the value to decode, whose error
 * text they throw as an ArgumentError; read_optional_arg is read_optional_member on the request's
 * own object. present_arg stops after the lookup. The readers are templates defined here, so they
 * exist only for the types instantiated at the end.
 */
#include "shell/args.h"

#include "core/text.h"
#include "shell/messages.h"

namespace larkspool::shell {

// The filled missing-key text becomes the reason inside the outer invalid-arguments text, so
// command and key are passed to both.
std::string missing_key_text(std::string_view command, std::string_view key) {
  return invalid_args_text(command, key, fill_text(shell_texts::missing_key, {command, key}));
}

std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      // Underscores at the start are dropped without raising what follows, as nothing has been
      // written yet: _vod_id gives vodId. The next character uses the flag up even if it is no
      // letter, so a_1b gives a1b.
      upper = !out.empty();
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

namespace {

// The JSON reader's words for a value of another type ("invalid type: string \"7\", expected
// i64"), as every other argument reader gives them.
template <class T>
std::optional<std::string> decode(const Json& v, T& out) {
  const JsonReader r;
  try {
    if constexpr (std::is_same_v<T, std::string>) out = r.string(v);
    else if constexpr (std::is_same_v<T, int64_t>) out = r.i64(v);
    else if constexpr (std::is_same_v<T, uint64_t>) out = r.u64(v);
    else if constexpr (std::is_same_v<T, double>) out = r.f64(v);
    else if constexpr (std::is_same_v<T, bool>) out = r.boolean(v);
    else out = v;
  } catch (const JsonError& e) {
    // An empty optional means success, so the failure message travels as the value.
    return e.message();
  }
  return std::nullopt;
}

}  // namespace

template <class T>
T read_arg(const InvokeRequest& req, std::string_view param) {
  std::string key = camel_case(param);
  auto it = req.args.find(key);
  if (it == req.args.end()) throw ArgumentError(missing_key_text(req.command, key));
  T out{};
  if (auto err = decode(*it, out)) throw ArgumentError(invalid_args_text(req.command, key, *err));
  return out;
}

template <class T>
std::optional<T> read_optional_member(const Json& object, std::string_view command, std::string_view param) {
  std::string key = camel_case(param);
  auto it = object.find(key);
  // Null counts as left out here, whereas read_arg passes it on to decode.
  if (it == object.end() || it->is_null()) return std::nullopt;
  T out{};
  if (auto err = decode(*it, out)) throw ArgumentError(invalid_args_text(command, key, *err));
  return out;
}

template <class T>
std::optional<T> read_optional_arg(const InvokeRequest& req, std::string_view param) {
  return read_optional_member<T>(req.args, req.command, param);
}

const Json& present_arg(const InvokeRequest& req, std::string_view param) {
  std::string key = camel_case(param);
  auto it = req.args.find(key);
  if (it == req.args.end()) throw ArgumentError(missing_key_text(req.command, key));
  // Refers into req.args: valid only while the request lives and its arguments stay unchanged.
  return *it;
}

// A call with a type not listed here compiles but does not link, since the header only declares
// the templates.
template std::string read_arg<std::string>(const InvokeRequest&, std::string_view);
template int64_t read_arg<int64_t>(const InvokeRequest&, std::string_view);
template uint64_t read_arg<uint64_t>(const InvokeRequest&, std::string_view);
template double read_arg<double>(const InvokeRequest&, std::string_view);
template bool read_arg<bool>(const InvokeRequest&, std::string_view);
template Json read_arg<Json>(const InvokeRequest&, std::string_view);
template std::optional<std::string> read_optional_arg<std::string>(const InvokeRequest&, std::string_view);
template std::optional<int64_t> read_optional_arg<int64_t>(const InvokeRequest&, std::string_view);
template std::optional<uint64_t> read_optional_arg<uint64_t>(const InvokeRequest&, std::string_view);
template std::optional<double> read_optional_arg<double>(const InvokeRequest&, std::string_view);
template std::optional<bool> read_optional_arg<bool>(const InvokeRequest&, std::string_view);
template std::optional<std::string> read_optional_member<std::string>(const Json&, std::string_view, std::string_view);
template std::optional<int64_t> read_optional_member<int64_t>(const Json&, std::string_view, std::string_view);
template std::optional<uint64_t> read_optional_member<uint64_t>(const Json&, std::string_view, std::string_view);
template std::optional<double> read_optional_member<double>(const Json&, std::string_view, std::string_view);
template std::optional<bool> read_optional_member<bool>(const Json&, std::string_view, std::string_view);

}  // namespace larkspool::shell
