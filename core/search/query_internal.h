#pragma once
// What the query files share and the public face leaves out: message filling and trimming.
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/search/query.h"

namespace larkspool::query_detail {

// The template with each {} replaced by the next argument, in order.
QueryMessage fill(std::string_view tmpl, std::initializer_list<std::string_view> args);
QueryMessage message(std::string_view text);
// The text without Unicode White_Space at either end.
std::string trim_white(std::string_view s);

}  // namespace larkspool::query_detail
