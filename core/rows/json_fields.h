#pragma once
// Small JSON helpers the row records share: optional fields written as null, and stored
// lists read element by element.
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace larkspool {

template <class T>
Json json_or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// A whole JSON text that is a list, each element made into a T by read(reader, element).
template <class T, class Read>
std::vector<T> read_json_list(std::string_view text, Read&& read) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  const Json& list = r.array(doc.root);
  std::vector<T> out;
  out.reserve(list.size());
  for (const Json& v : list) out.push_back(read(r, v));
  return out;
}

}  // namespace larkspool
