#pragma once
// Reading a command's arguments from the page's object, for the program's commands and the
// shell's own alike: each argument under the camelCase form of its name; a missing key, or a
// value of the wrong type or shape (null included, unless the argument is optional), fails
// that argument with the invalid-arguments text. Its reason is "command {command} missing
// required key {key}" for a missing key, else the JSON reader's message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "shell/app.h"

namespace larkspool::shell {

// vod_id -> vodId, delete_video -> deleteVideo, url -> url, eventId -> eventId.
std::string camel_case(std::string_view snake);

// The invalid-arguments text for a key the page left out.
std::string missing_key_text(std::string_view command, std::string_view key);

// Thrown by the readers; its message is the request's rejection.
class ArgumentError : public Error {
public:
  using Error::Error;
};

template <class T>
T read_arg(const InvokeRequest& req, std::string_view param);
template <class T>
std::optional<T> read_optional_arg(const InvokeRequest& req, std::string_view param);
// The same for a member of a record argument, read like an argument of its own: `object` is
// the record, `command` names the command in the text.
template <class T>
std::optional<T> read_optional_member(const Json& object, std::string_view command, std::string_view param);
// The argument's value, present (null too), for readers of other shapes.
const Json& present_arg(const InvokeRequest& req, std::string_view param);

extern template std::string read_arg<std::string>(const InvokeRequest&, std::string_view);
extern template int64_t read_arg<int64_t>(const InvokeRequest&, std::string_view);
extern template uint64_t read_arg<uint64_t>(const InvokeRequest&, std::string_view);
extern template double read_arg<double>(const InvokeRequest&, std::string_view);
extern template bool read_arg<bool>(const InvokeRequest&, std::string_view);
extern template Json read_arg<Json>(const InvokeRequest&, std::string_view);
extern template std::optional<std::string> read_optional_arg<std::string>(const InvokeRequest&, std::string_view);
extern template std::optional<int64_t> read_optional_arg<int64_t>(const InvokeRequest&, std::string_view);
extern template std::optional<uint64_t> read_optional_arg<uint64_t>(const InvokeRequest&, std::string_view);
extern template std::optional<double> read_optional_arg<double>(const InvokeRequest&, std::string_view);
extern template std::optional<bool> read_optional_arg<bool>(const InvokeRequest&, std::string_view);
extern template std::optional<std::string> read_optional_member<std::string>(const Json&, std::string_view,
                                                                             std::string_view);
extern template std::optional<int64_t> read_optional_member<int64_t>(const Json&, std::string_view, std::string_view);
extern template std::optional<uint64_t> read_optional_member<uint64_t>(const Json&, std::string_view, std::string_view);
extern template std::optional<double> read_optional_member<double>(const Json&, std::string_view, std::string_view);
extern template std::optional<bool> read_optional_member<bool>(const Json&, std::string_view, std::string_view);

}  // namespace larkspool::shell
