/*
 * Turns text into Json values and back, and reads typed fields out of them. One recursive parser
 * builds the value and, for parse_json, a parallel tree of positions, which is then indexed by
 * node address so that JsonReader can say where a bad value stands. Writing goes two ways:
 * write_value walks a finished Json, while JsonWriter appends pieces to its own buffer.
 * StructReader and RecordReader build on JsonReader and take a record as an object or, where
 * allowed, as a list in field order. Parsing and typed reading fail with JsonError, whereas the
 * pointer lookups return null.
 */
#include "core/json.h"

#include "core/json_string.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace larkspool {

// The base class gets the text with its place, and text_ keeps the bare text. A position whose
// line is 0 adds no place.
JsonError::JsonError(std::string text, JsonPos pos)
    : Error(pos.line ? text + " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column) : text),
      text_(std::move(text)),
      pos_(pos) {}

// The lookup goes by address, so it works for nodes inside this document; a copy of a node has no
// position.
JsonPos JsonDoc::pos_of(const Json& v) const {
  auto it = pos_.find(&v);
  return it == pos_.end() ? JsonPos{} : it->second;
}

namespace {

// Holds positions while parsing, when nodes still move into their containers and their addresses
// mean nothing yet. Children stand in the same order as the elements or members of the value they
// describe.
struct PosTree {
  JsonPos end;
  std::vector<PosTree> children;
};

// A recursive-descent parser over a view. i_ is the next unread byte, and line_ and col_ say where
// the last consumed one was, so advance must be the only way forward. The first error throws, and
// no partial value is returned.
class Parser {
public:
  Parser(std::string_view t, RepeatedKeys keys, const JsonHandOver* hand_over = nullptr)
      : t_(t), keys_(keys), hand_(hand_over) {}

  // `tree` null: no positions are kept.
  Json parse_root(PosTree* tree) {
    skip_ws();
    Json v = value(tree, 0);
    skip_ws();
    if (i_ < t_.size()) fail_next("trailing characters");
    return v;
  }

  // Reads one value and leaves what follows it alone: for "12 rest", used becomes 2. Leading white
  // space is not skipped, so text must start at the value. depth counts toward the nesting limit,
  // as if the value stood that deep already.
  Json parse_prefix(int depth, size_t& used) {
    Json v = value(nullptr, depth);
    used = i_;
    return v;
  }

private:
  [[noreturn]] void fail_at(std::string text, JsonPos p) { throw JsonError(std::move(text), p); }
  [[noreturn]] void fail_here(std::string text) { fail_at(std::move(text), here()); }
  [[noreturn]] void fail_next(std::string text) {  // the position of the offending byte
    if (i_ < t_.size()) advance();
    fail_here(std::move(text));
  }

  JsonPos here() const { return {line_, col_}; }
  // Columns count bytes, so a two-byte character moves the column by two.
  void advance() {
    if (t_[i_] == '\n') {
      ++line_;
      col_ = 0;
    } else {
      ++col_;
    }
    ++i_;
  }
  bool eof() const { return i_ >= t_.size(); }
  char peek() const { return t_[i_]; }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  // The pointer is good until the next sibling is added, as the vector may move then. Each child
  // is finished before the next one begins.
  static PosTree* child(PosTree* tree) { return tree ? &tree->children.emplace_back() : nullptr; }

  Json value(PosTree* tree, int depth) {
    // Bounds the recursion, so deep nesting gives an error and doesn't exhaust the stack. The root
    // is at depth 0, so 129 nested lists are read and the 130th is refused.
    if (depth > 128) fail_here("recursion limit exceeded");
    if (eof()) fail_here("EOF while parsing a value");
    char c = peek();
    Json v;
    switch (c) {
      case '{':
        v = object(tree, depth);
        break;
      case '[':
        v = array(tree, depth);
        break;
      case '"':
        v = string_value();
        break;
      case 't':
        literal("true");
        v = true;
        break;
      case 'f':
        literal("false");
        v = false;
        break;
      case 'n':
        literal("null");
        v = nullptr;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) v = number();
        else fail_next("expected value");
    }
    // Records where the value ends: in {"a":12} the number's position is column 7.
    if (tree) tree->end = here();
    return v;
  }

  // Stops at the first byte that differs: "trux" fails at column 4. "truex" passes here, and the x
  // is refused by whatever reads next.
  void literal(const char* word) {
    for (const char* p = word; *p; ++p) {
      if (eof()) fail_here("EOF while parsing a value");
      if (peek() != *p) fail_next("expected ident");
      advance();
    }
  }

  Json number() {
    size_t start = i_;
    if (peek() == '-') advance();
    if (eof()) fail_here("EOF while parsing a value");
    // A leading zero stands alone. In "01" the number is 0, and the 1 is left over for the caller
    // to refuse.
    if (peek() == '0') {
      advance();
    } else if (peek() >= '1' && peek() <= '9') {
      while (!eof() && isdigit(peek())) advance();
    } else {
      fail_next("invalid number");
    }
    bool is_float = false;
    if (!eof() && peek() == '.') {
      is_float = true;
      advance();
      if (eof() || !isdigit(peek())) fail_next("invalid number");
      while (!eof() && isdigit(peek())) advance();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!eof() && (peek() == '+' || peek() == '-')) advance();
      if (eof() || !isdigit(peek())) fail_next("invalid number");
      while (!eof() && isdigit(peek())) advance();
    }
    std::string_view s = t_.substr(start, i_ - start);
    // An integer that fits neither 64-bit type falls through and is read as a double, as
    // 18446744073709551616 (2^64) is.
    if (!is_float) {
      if (s[0] == '-') {
        int64_t n;
        auto r = std::from_chars(s.data(), s.data() + s.size(), n);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Json(n);
      } else {
        uint64_t n;
        auto r = std::from_chars(s.data(), s.data() + s.size(), n);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
          // Non-negative values that fit are stored as signed, and the unsigned type is kept for
          // those past INT64_MAX. JsonReader::u64 therefore has to accept both.
          if (n <= static_cast<uint64_t>(INT64_MAX)) return Json(static_cast<int64_t>(n));
          return Json(n);
        }
      }
    }
    double d;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // Refuses values a double can't hold, such as 1e400, instead of letting infinity into the
    // tree.
    if (r.ec != std::errc() || !std::isfinite(d)) fail_here("number out of range");
    return Json(d);
  }

  static bool isdigit(char c) { return c >= '0' && c <= '9'; }

  // Reads exactly four digits and leaves the pairing of surrogates to string_raw.
  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) fail_here("EOF while parsing a string");
      char c = peek();
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) fail_next("invalid escape");
      advance();
      v = v * 16 + d;
    }
    return v;
  }

  std::string string_raw() {
    advance();  // opening quote
    std::string out;
    for (;;) {
      if (eof()) fail_here("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        advance();
        return out;
      }
      if (c < 0x20) fail_next("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        advance();
        if (eof()) fail_here("EOF while parsing a string");
        char e = peek();
        // Consumed before it is judged, so fail_here further down reports the escape letter's own
        // column.
        advance();
        if (const std::optional<char> escaped = json_short_escape(e)) {
          out += *escaped;
          continue;
        }
        switch (e) {
          case 'u': {
            unsigned cp = hex4();
            if (cp >= 0xD800 && cp < 0xDC00) {
              if (i_ + 1 < t_.size() && t_[i_] == '\\' && t_[i_ + 1] == 'u') {
                advance();
                advance();
                unsigned lo = hex4();
                if (lo < 0xDC00 || lo > 0xDFFF) fail_here("lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              } else {
                fail_here("lone leading surrogate in hex escape");
              }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
              fail_here("lone leading surrogate in hex escape");
            }
            put_utf8(out, cp);
            break;
          }
          default:
            fail_here("invalid escape");
        }
        continue;
      }
      // Raw bytes must be valid UTF-8.
      size_t len = utf8_sequence_length(t_, i_);
      if (len == 0) fail_next("invalid unicode code point");
      out.append(t_.substr(i_, len));
      // Goes byte by byte through advance to keep the column right.
      for (size_t k = 0; k < len; ++k) advance();
    }
  }

  Json string_value() { return Json(string_raw()); }

  // Past the opening bracket: true when the closing one follows at once.
  bool opens_empty(char close, std::string_view what) {
    advance();
    skip_ws();
    if (eof()) fail_here("EOF while parsing " + std::string(what));
    if (peek() != close) return false;
    advance();
    return true;
  }

  // After a member: true when a comma announces another, false past the closing bracket.
  bool another_member(char close, std::string_view what) {
    skip_ws();
    if (eof()) fail_here("EOF while parsing " + std::string(what));
    if (peek() == ',') {
      advance();
      skip_ws();
      if (!eof() && peek() == close) fail_next("trailing comma");
      return true;
    }
    if (peek() != close) fail_next(std::string("expected `,` or `") + close + "`");
    advance();
    return false;
  }

  Json array(PosTree* tree, int depth) {
    Json v = Json::array();
    // Asked once, before the first element. When the hand-over wants this list, start is called
    // even if the list is empty, each element is moved to it as soon as it is read, and the
    // returned array stays empty. A long list then needn't be held in memory as a whole.
    const bool handing = hand_ && hand_->at(path_);
    if (handing) hand_->start();
    if (opens_empty(']', "a list")) return v;
    size_t index = 0;
    do {
      // The step is on the path only while its element is being read, so hand_->at sees the full
      // way from the root to a nested list.
      if (hand_) path_.push_back({{}, index++, false});
      Json e = value(child(tree), depth + 1);
      if (hand_) path_.pop_back();
      if (handing) hand_->element(std::move(e));
      else v.push_back(std::move(e));
    } while (another_member(']', "a list"));
    return v;
  }

  // The value of a member, with its key on the path while a hand-over looks at it.
  Json member_value(PosTree* tree, int depth, std::string_view key) {
    if (!hand_) return value(tree, depth);
    path_.push_back({key, 0, true});
    Json v = value(tree, depth);
    path_.pop_back();
    return v;
  }

  Json object(PosTree* tree, int depth) {
    if (keys_ == RepeatedKeys::last_wins) return object_last_wins(tree, depth);
    Json v = Json::object();
    if (opens_empty('}', "an object")) return v;
    do {
      skip_ws();
      if (eof()) fail_here("EOF while parsing an object");
      if (peek() != '"') fail_next("key must be a string");
      std::string key = string_raw();
      // Checked before the value is read, so the error points just past the repeated key.
      if (v.contains(key)) fail_here("duplicate field `" + key + "`");
      skip_ws();
      if (eof()) fail_here("EOF while parsing an object");
      if (peek() != ':') fail_next("expected `:`");
      advance();
      skip_ws();
      v[key] = member_value(child(tree), depth + 1, key);
    } while (another_member('}', "an object"));
    return v;
  }

  // Members gathered first, then sorted by key (stable, so of a repeated key the last one
  // read stays last) and kept once each: n log n however many keys the object has.
  Json object_last_wins(PosTree* tree, int depth) {
    Json v = Json::object();
    if (opens_empty('}', "an object")) return v;
    struct Member {
      std::string key;
      Json value;
      PosTree pos;
    };
    std::vector<Member> members;
    do {
      skip_ws();
      if (eof()) fail_here("EOF while parsing an object");
      if (peek() != '"') fail_next("key must be a string");
      // The reference holds while the value is read, because members grows only in the next round
      // and a nested object has a vector of its own.
      Member& m = members.emplace_back();
      m.key = string_raw();
      skip_ws();
      if (eof()) fail_here("EOF while parsing an object");
      if (peek() != ':') fail_next("expected `:`");
      advance();
      skip_ws();
      m.value = member_value(tree ? &m.pos : nullptr, depth + 1, m.key);
    } while (another_member('}', "an object"));
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    auto& items = v.get_ref<Json::object_t&>();
    items.reserve(members.size());
    for (size_t k = 0; k < members.size(); ++k) {
      // For {"b":1,"a":2,"b":3} the sorted members are a:2, b:1, b:3. b:1 is dropped because its
      // neighbour has the same key, which leaves a:2, b:3. The object ends up in key order, not in
      // the order of the text.
      if (k + 1 < members.size() && members[k + 1].key == members[k].key) continue;
      // Appends to the underlying container directly, with no lookup of the key. This relies on
      // the line above having removed the repeats.
      items.Container::emplace_back(std::move(members[k].key), std::move(members[k].value));
      // Positions are dropped and ordered together with their members, since index_positions pairs
      // the two by place.
      if (tree) tree->children.push_back(std::move(members[k].pos));
    }
    return v;
  }

  std::string_view t_;
  RepeatedKeys keys_;
  const JsonHandOver* hand_;
  std::vector<JsonPathStep> path_;  // kept only for a hand-over
  size_t i_ = 0;
  int line_ = 1, col_ = 0;
};

// Walks the value and its position tree side by side. A list that was handed over is empty here
// while its tree may still have children, so both sizes bound the loops.
void index_positions(const Json& v, const PosTree& t, std::unordered_map<const Json*, JsonPos>& out) {
  out[&v] = t.end;
  if (v.is_array()) {
    for (size_t k = 0; k < v.size() && k < t.children.size(); ++k) index_positions(v[k], t.children[k], out);
  } else if (v.is_object()) {
    size_t k = 0;
    for (auto it = v.begin(); it != v.end() && k < t.children.size(); ++it, ++k)
      index_positions(*it, t.children[k], out);
  }
}

struct WriteStyle {
  int indent;  // negative: compact
  JsonExponent exponent;
};

// level is the nesting depth of v and matters only for the indentation. Members get a line at
// level + 1 and the closing bracket one at level; with an indent of 2, a member of the root starts
// after two spaces. Empty lists and objects stay on one line in both styles.
void write_value(std::string& out, const Json& v, const WriteStyle& style, int level) {
  const int indent = style.indent;
  auto newline = [&](int lv) {
    if (indent < 0) return;
    out += '\n';
    out.append(size_t(lv * indent), ' ');
  };
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<uint64_t>());
      break;
    case Json::value_t::number_float:
      // Infinity and NaN come out as null, since JSON has no form for them.
      out += json_number(v.get<double>(), style.exponent);
      break;
    case Json::value_t::string:
      append_quoted(out, v.get_ref<const std::string&>(), QuoteStyle::json);
      break;
    case Json::value_t::array: {
      out += '[';
      if (v.empty()) {
        out += ']';
        break;
      }
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write_value(out, e, style, level + 1);
      }
      newline(level);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      if (v.empty()) {
        out += '}';
        break;
      }
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        append_quoted(out, it.key(), QuoteStyle::json);
        out += indent < 0 ? ":" : ": ";
        write_value(out, *it, style, level + 1);
      }
      newline(level);
      out += '}';
      break;
    }
    // Value types without a JSON form, such as binary data, are written as null.
    default:
      out += "null";
  }
}

}  // namespace

JsonDoc parse_json(std::string_view text, RepeatedKeys keys) {
  JsonDoc doc;
  PosTree tree;
  Parser p(text, keys);
  doc.root = p.parse_root(&tree);
  // Runs only when the whole value is in doc.root: until then nodes move as their containers grow,
  // and a recorded address would go stale.
  index_positions(doc.root, tree, doc.pos_);
  return doc;
}

Json parse_json_value(std::string_view text, RepeatedKeys keys) { return Parser(text, keys).parse_root(nullptr); }

Json parse_json_value(std::string_view text, RepeatedKeys keys, const JsonHandOver& hand_over) {
  return Parser(text, keys, &hand_over).parse_root(nullptr);
}

Json parse_json_prefix(std::string_view text, RepeatedKeys keys, int depth, size_t& used) {
  return Parser(text, keys).parse_prefix(depth, used);
}

std::string json_number(double v, JsonExponent exponent) {
  if (!std::isfinite(v)) return "null";
  return format_decimal(v, exponent == JsonExponent::with_sign);
}

std::string write_json(const Json& v, JsonExponent exponent) {
  std::string out;
  write_value(out, v, {-1, exponent}, 0);
  return out;
}

std::string write_json_pretty(const Json& v) {
  std::string out;
  write_value(out, v, {2, JsonExponent::bare}, 0);
  return out;
}

void JsonWriter::grow(size_t n) {
  // Past what was reserved the string doubles; within it the room is laid in steps, so a
  // generous reserve costs no more than the text written into it.
  constexpr size_t step = 64 << 10;
  // len_ is the length of the text, while out_.size() is the room laid out and usually larger.
  // With 1 MiB reserved, nothing written and 10 bytes asked for, out_ is resized to 65536.
  const size_t want = len_ + n;
  if (want > out_.capacity()) out_.reserve(std::max(want, 2 * out_.capacity()));
  out_.resize(std::min(out_.capacity(), std::max(want, len_ + step)));
}

JsonWriter& JsonWriter::open_object() {
  // One byte more than the bracket is asked for, because separate comes first and returns the
  // place to write at. The other values written here leave the same spare byte.
  char* p = separate(room(2));
  *p++ = '{';
  done(p);
  return *this;
}

// Goes around separate, as no comma may stand before a closing bracket, and so moves len_ itself.
JsonWriter& JsonWriter::close_object() {
  *room(1) = '}';
  ++len_;
  return *this;
}

JsonWriter& JsonWriter::open_array() {
  char* p = separate(room(2));
  *p++ = '[';
  done(p);
  return *this;
}

JsonWriter& JsonWriter::close_array() {
  *room(1) = ']';
  ++len_;
  return *this;
}

JsonWriter& JsonWriter::any_key(std::string_view k) {
  // Keys are nearly always plain words, written as they are.
  if (k.size() <= 64 && quotes_as_is(k)) return plain_key(k);
  // Quoted apart first, so that the exact length is known before room is asked for.
  std::string quoted;
  append_quoted(quoted, k, QuoteStyle::json);
  quoted += ':';
  char* p = separate(room(quoted.size() + 1));
  std::memcpy(p, quoted.data(), quoted.size());
  done(p + quoted.size());
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view s) {
  // Escapes can make a byte six: a long text is not given that room, but copied as it is or
  // quoted apart.
  if (s.size() <= 4096) {
    done(write_quoted_json(separate(room(6 * s.size() + 3)), s));
    return *this;
  }
  std::string quoted;
  append_quoted(quoted, s, QuoteStyle::json);
  char* p = separate(room(quoted.size() + 1));
  std::memcpy(p, quoted.data(), quoted.size());
  done(p + quoted.size());
  return *this;
}

JsonWriter& JsonWriter::string(const std::optional<std::string>& s) {
  return s ? string(std::string_view(*s)) : null();
}

JsonWriter& JsonWriter::integer(int64_t v) {
  // The longest value, -9223372036854775808, has 20 characters, so to_chars can't run out of room
  // and its error code needs no look.
  char* p = separate(room(24));
  done(std::to_chars(p, p + 23, v).ptr);
  return *this;
}

// Writes at out and returns the end, with no terminating zero. The caller must provide the room,
// as number does with kJsonNumberRoom.
char* write_json_number(char* out, double v) {
  if (!std::isfinite(v)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // A whole number below 2^53 is its integer's digits, then ".0": the shortest digits that
  // read back as it are exactly those.
  if (v != 0 && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    // 1500.0 becomes "1500" and then ".0". Zero is kept out of this branch because the conversion
    // to an integer would lose the sign of -0.0.
    out = std::to_chars(out, out + 22, int64_t(v)).ptr;
    *out++ = '.';
    *out++ = '0';
    return out;
  }
  return write_decimal(out, v, false);
}

JsonWriter& JsonWriter::number(double v) {
  done(write_json_number(separate(room(kJsonNumberRoom + 1)), v));
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  char* p = separate(room(6));
  std::memcpy(p, v ? "true" : "false", v ? 4 : 5);
  done(p + (v ? 4 : 5));
  return *this;
}

JsonWriter& JsonWriter::null() {
  char* p = separate(room(5));
  std::memcpy(p, "null", 4);
  done(p + 4);
  return *this;
}

// Copies the text unchecked, so the caller must pass one complete JSON value or the whole output
// becomes invalid.
JsonWriter& JsonWriter::raw(std::string_view json) {
  char* p = separate(room(json.size() + 1));
  std::memcpy(p, json.data(), json.size());
  done(p + json.size());
  return *this;
}

// Follows a path such as "/a/1", which in {"a":[5,6]} leads to 6; an empty pointer gives the root.
// Tokens are compared as written, without the ~0 and ~1 escapes of JSON Pointer. The result points
// into root and lasts only as long as that node does.
const Json* json_at(const Json& root, std::string_view pointer) {
  const Json* v = &root;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    const std::string_view token = pointer.substr(0, pointer.find('/'));
    pointer.remove_prefix(token.size());
    if (v->is_object()) {
      auto it = v->find(token);
      if (it == v->end()) return nullptr;
      v = &*it;
    } else if (v->is_array()) {
      size_t index = 0;
      auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
      // The whole token has to be a number inside the list, so "", "1x" and "-1" all give null.
      if (token.empty() || ec != std::errc() || end != token.data() + token.size() || index >= v->size())
        return nullptr;
      v = &(*v)[index];
    } else {
      return nullptr;
    }
  }
  return v;
}

// A missing node and one that isn't a string both give null, so callers can't tell them apart.
const std::string* string_at(const Json& root, std::string_view pointer) {
  const Json* v = json_at(root, pointer);
  return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

// Describes what was found, for the "invalid type" and "invalid value" messages. Scalars are shown
// with their value, while lists and maps are only named, which keeps the message short.
std::string json_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + json_number(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quoted_text(v.get_ref<const std::string&>(), QuoteStyle::json);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Without a document the error carries no place. With one, at must be a node of that document for
// its place to be found.
void JsonReader::fail(const Json& at, std::string text) const {
  throw JsonError(std::move(text), doc_ ? doc_->pos_of(at) : JsonPos{});
}

void JsonReader::invalid_type(const Json& at, std::string_view expected) const {
  fail(at, "invalid type: " + json_unexpected(at) + ", expected " + std::string(expected));
}

std::string JsonReader::string(const Json& v) const {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}
bool JsonReader::boolean(const Json& v) const {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}
int64_t JsonReader::i64(const Json& v) const {
  // is_number_integer() holds for unsigned numbers too: those past INT64_MAX go first.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    fail(v, "invalid value: " + json_unexpected(v) + ", expected i64");
  if (v.is_number_integer()) return v.get<int64_t>();
  invalid_type(v, "i64");
}
uint64_t JsonReader::u64(const Json& v) const {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // The parser stores 5 as signed, so ordinary values come through here. -1 is reported as an
  // invalid value, while 1.0 gets past both tests and is an invalid type.
  if (v.is_number_integer()) {
    if (v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    fail(v, "invalid value: " + json_unexpected(v) + ", expected u64");
  }
  invalid_type(v, "u64");
}
double JsonReader::f64(const Json& v) const {
  // Whole numbers are accepted too, so 3 reads as 3.0.
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}
std::optional<std::string> JsonReader::opt_string(const Json* v) const {
  // A missing member and an explicit null mean the same; any other value must have the right type.
  if (!v || v->is_null()) return std::nullopt;
  return string(*v);
}
std::optional<double> JsonReader::opt_f64(const Json* v) const {
  if (!v || v->is_null()) return std::nullopt;
  return f64(*v);
}
std::optional<int64_t> JsonReader::opt_i64(const Json* v) const {
  if (!v || v->is_null()) return std::nullopt;
  return i64(*v);
}
const Json& JsonReader::array(const Json& v, std::string_view expected) const {
  if (!v.is_array()) invalid_type(v, expected);
  return v;
}

// Accepts "fast" and {"fast": null} alike and returns fast for both. A map with a value other than
// null is refused, as these variants carry no data.
std::string JsonReader::variant_name(const Json& v) const {
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_object()) invalid_type(v, "string or map");
  if (v.size() != 1) fail(v, "invalid value: map, expected map with a single key");
  if (!v.begin()->is_null()) invalid_type(*v.begin(), "unit variant");
  return v.begin().key();
}

StructReader::StructReader(const JsonReader& r, const Json& v, std::string name, std::vector<std::string> fields,
                           bool positional)
    : r_(r), v_(v), name_(std::move(name)), fields_(std::move(fields)) {
  if (v.is_object()) return;
  if (positional && v.is_array()) {
    // Only a list that is too long is refused here. A shorter one is let through, and the missing
    // fields show up when require asks for them.
    if (v.size() > fields_.size()) {
      r.fail(v, "trailing characters");
    }
    return;
  }
  r.invalid_type(v, name_);
}

const Json* StructReader::get(std::string_view field) const {
  if (v_.is_object()) {
    auto it = v_.find(std::string(field));
    return it == v_.end() ? nullptr : &*it;
  }
  // In a list a field's index in fields_ is its place, so the order of the names given to the
  // constructor is part of the format. A name that isn't among them gives null.
  for (size_t k = 0; k < fields_.size(); ++k)
    if (fields_[k] == field) return k < v_.size() ? &v_[k] : nullptr;
  return nullptr;
}

const Json& StructReader::require(std::string_view field) const {
  if (auto* p = get(field)) return *p;
  if (v_.is_array()) {
    size_t n = fields_.size();
    r_.fail(v_, "invalid length " + std::to_string(v_.size()) + ", expected " + name_ + " with " + std::to_string(n) +
                    (n == 1 ? " element" : " elements"));
  }
  r_.fail(v_, "missing field `" + std::string(field) + "`");
}

// For fields that may be null. In a list the place must still be there, as leaving it out would
// shift the later ones; in an object the member may be missing, which gives a null pointer.
const Json* StructReader::nullable(std::string_view field) const {
  return v_.is_array() ? &require(field) : get(field);
}

// The views and pointers refer into object, so it must outlive the result and stay unchanged.
std::vector<std::pair<std::string_view, const Json*>> members_in_key_order(const Json& object) {
  std::vector<std::pair<std::string_view, const Json*>> out;
  out.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) out.emplace_back(it.key(), &*it);
  // Files read with the last value winning arrive sorted already.
  if (!std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; }))
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
  return out;
}

RecordReader::RecordReader(const JsonReader& r, const Json& v, std::string_view name, std::vector<Field> fields,
                           bool positional)
    : r_(r), v_(v), name_(name), fields_(std::move(fields)) {
  if (v.is_object()) {
    // Pairs each known member with its field's index and passes over unknown keys. The sort below
    // then puts the pairs in key order, however the text arranged them.
    for (auto it = v.begin(); it != v.end(); ++it)
      for (size_t k = 0; k < fields_.size(); ++k)
        if (fields_[k].key == it.key()) present_.emplace_back(k, &*it);
    if (!std::is_sorted(present_.begin(), present_.end(),
                        [&](auto& a, auto& b) { return fields_[a.first].key < fields_[b.first].key; }))
      std::sort(present_.begin(), present_.end(),
                [&](auto& a, auto& b) { return fields_[a.first].key < fields_[b.first].key; });
    return;
  }
  if (positional && v.is_array()) {
    // Elements are matched to fields by place and keep that order. Surplus elements are ignored
    // until finish reports them.
    for (size_t k = 0; k < v.size() && k < fields_.size(); ++k) present_.emplace_back(k, &v[k]);
    return;
  }
  r.invalid_type(v, name_);
}

void RecordReader::finish() const {
  if (v_.is_array()) {
    // Looks for the first field past the end of the list that may not be left out. With three
    // fields of which the last is optional, a list of two passes and a list of one fails with
    // length 1.
    for (size_t k = v_.size(); k < fields_.size(); ++k)
      if (fields_[k].presence != Presence::optional) {
        const size_t n = fields_.size();
        r_.fail(v_, "invalid length " + std::to_string(k) + ", expected " + name_ + " with " + std::to_string(n) +
                        (n == 1 ? " element" : " elements"));
      }
    if (v_.size() > fields_.size())
      r_.fail(v_, "invalid length " + std::to_string(v_.size()) + ", expected fewer elements in array");
    return;
  }
  for (const Field& f : fields_) {
    // Less strict than for a list: a field that is neither required nor optional may be missing
    // from an object, but not from a list.
    if (f.presence != Presence::required) continue;
    bool given = false;
    for (const auto& [k, value] : present_) given = given || fields_[k].key == f.key;
    if (!given) r_.fail(v_, "missing field `" + std::string(f.key) + "`");
  }
}

}  // namespace larkspool
