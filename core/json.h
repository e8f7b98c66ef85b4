#pragma once
// JSON values are nlohmann's, with members kept in the order they were set. Text is read
// through our strict parser (duplicate keys, trailing text and positions reported in the
// reader's fixed texts) and written by our writer (shortest round-trip numbers, locale-free).
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/text.h"

namespace larkspool {

using Json = nlohmann::ordered_json;

struct JsonPos {
  int line = 0;    // 1-based; 0 when unknown
  int column = 0;  // 1-based, in bytes
};

// A reading failure. message() is "{text} at line {l} column {c}" when a position is known.
class JsonError : public Error {
public:
  JsonError(std::string text, JsonPos pos);
  const std::string& text() const { return text_; }
  JsonPos pos() const { return pos_; }

private:
  std::string text_;
  JsonPos pos_;
};

// What an object that repeats a key gives: a refusal, "duplicate field `{}`" (our own files
// and the sites' answers), or the key's last value with the object's members then sorted in
// ascending byte order of their keys (the annotations files and their chat files, which other
// programs write).
enum class RepeatedKeys { refuse, last_wins };

// A parsed text with the end position of every value in it, for the typed readers' errors.
class JsonDoc {
public:
  Json root;
  JsonPos pos_of(const Json& v) const;

private:
  friend JsonDoc parse_json(std::string_view text, RepeatedKeys keys);
  std::unordered_map<const Json*, JsonPos> pos_;
};

// One whole JSON value; white space around it is allowed, anything else fails.
JsonDoc parse_json(std::string_view text, RepeatedKeys keys = RepeatedKeys::refuse);
// The same without the positions, for values read without them.
Json parse_json_value(std::string_view text, RepeatedKeys keys);
// One array of a document handed over element by element as it is read instead of kept, for
// a document too big to hold parsed whole. `at` is asked, as each array begins, with its path
// from the top (object keys, list indexes); for an array it takes, `start` runs (again for a
// repeated key's later value), then `element` with each element, and the array stays in the
// value, empty.
struct JsonPathStep {
  std::string_view key;  // in an object
  size_t index = 0;      // in a list
  bool in_object = false;
};
struct JsonHandOver {
  std::function<bool(std::span<const JsonPathStep>)> at;
  std::function<void()> start;
  std::function<void(Json&&)> element;
};
Json parse_json_value(std::string_view text, RepeatedKeys keys, const JsonHandOver& hand_over);
// One value at the very start of `text`, which sits `depth` levels deep in its document (the
// nesting limit counts from the document's top); `used` is set to the bytes it took. What
// follows it is not looked at. Errors are placed from the start of `text`.
Json parse_json_prefix(std::string_view text, RepeatedKeys keys, int depth, size_t& used);

// How the writer spells an exponent: bare ("1e16", what stored chat state needs), or with its
// sign ("1e+16", what the worker's output lines carry).
enum class JsonExponent { bare, with_sign };

// Writing: compact, or pretty with two-space indentation; members in stored order.
std::string write_json(const Json& v, JsonExponent exponent = JsonExponent::bare);
std::string write_json_pretty(const Json& v);
// Numbers as the writer spells them: shortest round trip, plain from 1e-5 up to below
// 1e16 with whole floats as "12.0", exponents outside ("1e16", "1e-6"), non-finite as null.
std::string json_number(double v, JsonExponent exponent = JsonExponent::bare);
// The same, as JsonWriter::number writes it, at `out`, which has room for kJsonNumberRoom
// bytes; answers the end.
inline constexpr size_t kJsonNumberRoom = kDecimalRoom;
char* write_json_number(char* out, double v);

// A member's key written into the program as a literal: looked at as the program is built (a
// key that would need quoting does not build), so it is written as it is, unlooked at.
class JsonKey {
public:
  template <size_t N>
  consteval JsonKey(const char (&k)[N]) : text_(k, length(k)) {
    for (char c : text_)
      if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' || c == 0x7f)
        throw "a key given as a literal needs no quoting";
  }
  constexpr std::string_view text() const { return text_; }

private:
  // A char array may hold less than its size.
  template <size_t N>
  static consteval size_t length(const char (&k)[N]) {
    size_t n = 0;
    while (n < N && k[n] != 0) ++n;
    return n;
  }
  std::string_view text_;
};

// A compact JSON text written as it goes, for long answers made of records: the very bytes
// write_json gives the equal value, without building that value first. Commas are placed by
// the writer; the caller opens and closes in pairs and gives each member's key before its value.
class JsonWriter {
public:
  JsonWriter& open_object();
  JsonWriter& close_object();
  JsonWriter& open_array();
  JsonWriter& close_array();
  JsonWriter& key(JsonKey k) { return plain_key(k.text()); }
  // Any other key: quoted as it needs (a char array that is not a literal is not taken).
  template <class S>
  requires(std::is_convertible_v<const S&, std::string_view> && !std::is_array_v<S>) JsonWriter& key(const S& k) {
    return any_key(std::string_view(k));
  }
  JsonWriter& string(std::string_view s);
  JsonWriter& string(const std::string& s) { return string(std::string_view(s)); }
  JsonWriter& string(const char* s) { return string(std::string_view(s)); }
  JsonWriter& string(const std::optional<std::string>& s);  // none: null
  JsonWriter& integer(int64_t v);
  JsonWriter& number(double v);  // as json_number spells it
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  // A whole value already written as compact JSON.
  JsonWriter& raw(std::string_view json);
  // A whole value written as compact JSON straight into the text by `write(char* at)`, which
  // writes at most `bound` bytes and answers its end: a record of many small pieces with one
  // check for room. A bound too small is the caller's fault, and stops the program.
  template <class Write>
  JsonWriter& direct(size_t bound, Write&& write) {
    char* start = separate(room(bound + 1));
    char* end = write(start);
    if (size_t(end - start) > bound) std::terminate();
    done(end);
    return *this;
  }
  // Room for a text of about that length, made once rather than grown into.
  void reserve(size_t bytes) {
    if (bytes > out_.capacity()) out_.reserve(bytes);
  }
  const std::string& text() const {
    out_.resize(len_);
    return out_;
  }
  std::string take() {
    out_.resize(len_);
    len_ = 0;
    return std::move(out_);
  }

private:
  JsonWriter& any_key(std::string_view k);
  // A key that needs no quoting, as it is.
  JsonWriter& plain_key(std::string_view k) {
    char* p = separate(room(k.size() + 4));
    *p++ = '"';
    std::memcpy(p, k.data(), k.size());
    p += k.size();
    *p++ = '"';
    *p++ = ':';
    done(p);
    return *this;
  }
  // The text is written through a pointer into room made ahead in the string (its size runs
  // ahead of len_, the written length): a long answer of small pieces pays no size check and
  // no call per piece.
  char* room(size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  void grow(size_t n);
  void done(char* end) { len_ = size_t(end - out_.data()); }
  // A comma before a value or key unless it opens its container or follows its key.
  char* separate(char* p) const {
    if (len_ > 0) {
      char last = out_[len_ - 1];
      if (last != '[' && last != '{' && last != ':') *p++ = ',';
    }
    return p;
  }
  mutable std::string out_;
  size_t len_ = 0;
};

// An object of known keys (of at most 64 bytes) written inside JsonWriter::direct, each piece
// without a check for room: the caller's bound is kRoomPerKey for each key, and text_room more
// for each text.
class JsonRecordWriter {
public:
  static constexpr size_t kRoomPerKey = 72 + kJsonNumberRoom;  // the brace and comma, key and value
  // A quoted text: an escape makes a byte at most six.
  static size_t text_room(std::string_view s) { return 6 * s.size() + 2; }
  template <class T>
  static size_t text_room(const std::optional<T>& s) {
    return s ? text_room(std::string_view(*s)) : 4;
  }

  explicit JsonRecordWriter(char* at) : p_(at) { *p_++ = '{'; }
  JsonRecordWriter& text(JsonKey k, std::string_view v) {
    p_ = write_quoted_json(key(k), v);
    return *this;
  }
  template <class T>
  JsonRecordWriter& text(JsonKey k, const std::optional<T>& v) {
    if (v) return text(k, std::string_view(*v));
    return word(k, "null");
  }
  JsonRecordWriter& integer(JsonKey k, int64_t v) {
    char* p = key(k);
    p_ = std::to_chars(p, p + 20, v).ptr;
    return *this;
  }
  JsonRecordWriter& number(JsonKey k, double v) {
    p_ = write_json_number(key(k), v);
    return *this;
  }
  JsonRecordWriter& number(JsonKey k, const std::optional<double>& v) { return v ? number(k, *v) : word(k, "null"); }
  // An array of texts: the bound counts text_room + 1 for each.
  JsonRecordWriter& texts(JsonKey k, const std::vector<std::string>& list) {
    char* p = key(k);
    *p++ = '[';
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) *p++ = ',';
      p = write_quoted_json(p, list[i]);
    }
    *p++ = ']';
    p_ = p;
    return *this;
  }
  // A value already written as compact JSON, of at most kJsonNumberRoom bytes unless the
  // caller's bound counts it.
  JsonRecordWriter& raw(JsonKey k, std::string_view json) { return word(k, json); }
  JsonRecordWriter& boolean(JsonKey k, bool v) { return word(k, v ? "true" : "false"); }
  // A value written as compact JSON by `write(char* at)`, which answers its end: the
  // caller's bound counts it.
  template <class Write>
  JsonRecordWriter& value(JsonKey k, Write&& write) {
    p_ = write(key(k));
    return *this;
  }
  char* close() {
    *p_++ = '}';
    return p_;
  }

private:
  char* key(JsonKey k) {
    if (k.text().size() > 64) std::terminate();
    if (!first_) *p_++ = ',';
    first_ = false;
    *p_++ = '"';
    std::memcpy(p_, k.text().data(), k.text().size());
    p_ += k.text().size();
    *p_++ = '"';
    *p_++ = ':';
    return p_;
  }
  JsonRecordWriter& word(JsonKey k, std::string_view w) {
    char* p = key(k);
    std::memcpy(p, w.data(), w.size());
    p_ = p + w.size();
    return *this;
  }
  char* p_;
  bool first_ = true;
};

// The reader's words for what was met: `string "x"`, `integer `5``, `floating point `1.5``,
// `boolean `true``, `null`, `sequence`, `map`.
std::string json_unexpected(const Json& v);

// The value at a JSON pointer ("/data/video/0/id": object keys, array indexes), or null when
// any step is missing or of another kind. "~0" and "~1" are not unescaped.
const Json* json_at(const Json& root, std::string_view pointer);
// The string at the pointer, or null when it is missing or not a string.
const std::string* string_at(const Json& root, std::string_view pointer);

// Typed reading of a parsed value. `doc` may be null (a value not read from text): errors
// then carry no position.
class JsonReader {
public:
  explicit JsonReader(const JsonDoc* doc = nullptr) : doc_(doc) {}
  [[noreturn]] void fail(const Json& at, std::string text) const;
  [[noreturn]] void invalid_type(const Json& at, std::string_view expected) const;

  std::string string(const Json& v) const;                     // expected "a string"
  bool boolean(const Json& v) const;                           // expected "a boolean"
  int64_t i64(const Json& v) const;                            // expected "i64"
  uint64_t u64(const Json& v) const;                           // expected "u64"
  double f64(const Json& v) const;                             // any number; expected "f64"
  std::optional<std::string> opt_string(const Json* v) const;  // absent or null: none
  std::optional<double> opt_f64(const Json* v) const;
  std::optional<int64_t> opt_i64(const Json* v) const;
  const Json& array(const Json& v, std::string_view expected = "a sequence") const;
  // A unit variant's name: a string, or a map whose one key is the name and whose value is null.
  std::string variant_name(const Json& v) const;

private:
  const JsonDoc* doc_;
};

// A reader of values not read from text: its errors carry no position.
inline const JsonReader plain_reader;

// A record read from an object by field name, or from an array by position when the
// record allows it. Unknown keys are skipped.
class StructReader {
public:
  StructReader(const JsonReader& r, const Json& v, std::string name, std::vector<std::string> fields,
               bool positional = true);
  // The field's value, or null when absent (an absent positional tail is absent too).
  const Json* get(std::string_view field) const;
  // The field's value; "missing field `{}`" when absent.
  const Json& require(std::string_view field) const;
  // A field an object may leave out or give as null, but that an array must hold (a field
  // with no default to stand in for it).
  const Json* nullable(std::string_view field) const;
  const JsonReader& reader() const { return r_; }

private:
  const JsonReader& r_;
  const Json& v_;
  std::string name_;
  std::vector<std::string> fields_;
};

// An object's members in ascending byte order of their keys, whatever order they are kept in.
std::vector<std::pair<std::string_view, const Json*>> members_in_key_order(const Json& object);

// A record read the way the annotations files' records are: an object's known members in
// ascending byte order of their keys (unknown keys skipped), or an array's elements by
// position; the caller reads each field of present(), then finish() reports what is missing.
class RecordReader {
public:
  enum class Presence {
    required,   // "missing field `{}`"; an array must reach it
    optional,   // may be absent, also from an array's end
    in_arrays,  // an object may leave it out; an array must hold it
  };
  struct Field {
    std::string_view key;
    Presence presence;
  };
  // `name` is the expected text for a value of another kind ("struct Word"); arrays are
  // refused the same way unless `positional`.
  RecordReader(const JsonReader& r, const Json& v, std::string_view name, std::vector<Field> fields,
               bool positional = true);
  // The fields given, as (index in the fields, value), in the order they are to be read.
  const std::vector<std::pair<size_t, const Json*>>& present() const { return present_; }
  // The first required field absent, in field order ("missing field `{}`", or for an array
  // "invalid length {position}, expected {name} with {n} elements"), or an array longer than
  // the record ("invalid length {count}, expected fewer elements in array").
  void finish() const;

private:
  const JsonReader& r_;
  const Json& v_;
  std::string name_;
  std::vector<Field> fields_;
  std::vector<std::pair<size_t, const Json*>> present_;
};

}  // namespace larkspool
