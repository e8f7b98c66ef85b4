#pragma once
// Reading a command's arguments from the page's object: each parameter under the camelCase
// form of its name; a missing key, a null or a value of the wrong shape fails that argument
// with the shell's invalid-arguments text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "shell/app.h"

namespace larkspool_lib {

// vod_id -> vodId, delete_video -> deleteVideo, url -> url.
std::string camel_case(std::string_view snake);

// Thrown by the readers; the dispatch answers it as the request's rejection.
class ArgumentError : public larkspool::Error {
public:
  using Error::Error;
};

template <class T>
T read_arg(const larkspool::shell::InvokeRequest& req, std::string_view param);
template <class T>
std::optional<T> read_optional_arg(const larkspool::shell::InvokeRequest& req,
                                   std::string_view param);

extern template std::string read_arg<std::string>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template int64_t read_arg<int64_t>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template double read_arg<double>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template bool read_arg<bool>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template larkspool::Json read_arg<larkspool::Json>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template std::optional<std::string> read_optional_arg<std::string>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template std::optional<int64_t> read_optional_arg<int64_t>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template std::optional<double> read_optional_arg<double>(const larkspool::shell::InvokeRequest&, std::string_view);
extern template std::optional<bool> read_optional_arg<bool>(const larkspool::shell::InvokeRequest&, std::string_view);

}  // namespace larkspool_lib
