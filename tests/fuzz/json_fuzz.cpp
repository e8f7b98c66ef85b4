// libFuzzer target: any text given to the strict JSON reader is read or refused with an
// error placed inside the text, never a crash. What it reads agrees with nlohmann's parser
// (which differs on purpose only for duplicate keys, nesting depth and numbers out of
// range), reads back the same from the writer's text, and the typed readers take exactly
// the values of their type, failing with their own error at the value otherwise.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

using namespace larkspool;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool same_pos(JsonPos a, JsonPos b) { return a.line == b.line && a.column == b.column; }

// A line of the text and a column within it (0: before its first byte).
void check_inside(std::string_view text, JsonPos p) {
  check(p.line >= 1 && p.column >= 0);
  size_t start = 0;
  for (int l = 1; l < p.line; ++l) {
    size_t nl = text.find('\n', start);
    check(nl != std::string_view::npos);
    start = nl + 1;
  }
  size_t end = text.find('\n', start);
  check(static_cast<size_t>(p.column) <= (end == std::string_view::npos ? text.size() : end) - start);
}

// Succeeds exactly when `ok`; otherwise fails with the reader's error at `at`.
template <class Read>
void expect_read(bool ok, JsonPos at, Read&& read) {
  try {
    read();
    check(ok);
  } catch (const JsonError& e) {
    check(!ok && same_pos(e.pos(), at));
  }
}

void read_typed(std::string_view text, const JsonDoc& doc, const Json& v) {
  const JsonReader r(&doc);
  const JsonPos at = doc.pos_of(v);
  check_inside(text, at);
  const bool is_signed = v.is_number_integer() && !v.is_number_unsigned();
  expect_read(v.is_string(), at, [&] { check(r.string(v) == v.get<std::string>()); });
  expect_read(v.is_boolean(), at, [&] { r.boolean(v); });
  expect_read(is_signed, at, [&] { check(r.i64(v) == v.get<int64_t>()); });
  expect_read(v.is_number_unsigned() || (is_signed && v.get<int64_t>() >= 0), at, [&] { r.u64(v); });
  expect_read(v.is_number(), at, [&] { r.f64(v); });
  expect_read(v.is_array(), at, [&] { r.array(v); });
  expect_read(v.is_null() || v.is_string(), at, [&] { check(r.opt_string(&v).has_value() == !v.is_null()); });
  expect_read(v.is_null() || is_signed, at, [&] { r.opt_i64(&v); });
  expect_read(v.is_null() || v.is_number(), at, [&] { r.opt_f64(&v); });

  const std::vector<std::string> fields{"a", "b", "c"};
  expect_read(v.is_object() || (v.is_array() && v.size() <= fields.size()), at, [&] {
    StructReader s(r, v, "struct Record", fields);
    for (size_t k = 0; k < fields.size(); ++k) {
      const Json* got = s.get(fields[k]);
      if (v.is_array()) check(got == (k < v.size() ? &v[k] : nullptr));
      else check(got == (v.contains(fields[k]) ? &v[fields[k]] : nullptr));
      expect_read(got != nullptr, at, [&] { check(&s.require(fields[k]) == got); });
    }
  });
  expect_read(v.is_object(), at, [&] { StructReader(r, v, "struct Record", fields, false); });

  if (v.is_array() || v.is_object())
    for (const auto& item : v) read_typed(text, doc, item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // nlohmann stops reading at a NUL byte, so texts with one are left out of the comparison.
  const bool compare = text.find('\0') == std::string_view::npos;
  std::optional<Json> theirs;
  try {
    if (compare) theirs = Json::parse(text.begin(), text.end());
  } catch (const Json::exception&) {
  }
  try {
    JsonDoc doc = parse_json(text);
    check(!compare || (theirs && *theirs == doc.root));
    read_typed(text, doc, doc.root);
    for (const std::string& written : {write_json(doc.root), write_json_pretty(doc.root)}) {
      try {
        JsonDoc again = parse_json(written);
        check(again.root == doc.root && write_json(again.root) == write_json(doc.root));
      } catch (const JsonError&) {
        check(false);
      }
    }
  } catch (const JsonError& e) {
    check_inside(text, e.pos());
    const std::string& t = e.text();
    if (theirs)
      check(t.starts_with("duplicate field `") || t == "recursion limit exceeded" || t == "number out of range");
  }
  return 0;
}
