#include "core/annotations/chat_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "core/annotations/annotations_file.h"
#include "core/annotations/limits.h"
#include "core/annotations/messages.h"
#include "core/files.h"
#include "core/text.h"

namespace larkspool {

namespace texts = annotations_texts;
namespace limits = annotations_limits;

namespace {

// The bytes of the file as they are needed, with the line and column of the next one as
// the parser counts them (column: bytes already taken on the line).
class Input {
public:
  explicit Input(const ChatBytes& next) : next_(next) {}

  bool eof() { return !available(1); }
  char peek() { return buf_[pos_]; }  // after a successful available(1)
  JsonPos here() const { return {line_, col_}; }

  // At least n bytes ahead, unless the file ends first.
  bool available(size_t n) {
    while (buf_.size() - pos_ < n && !ended_) fill();
    return buf_.size() - pos_ >= n;
  }

  void advance(size_t n = 1) {
    for (size_t k = 0; k < n; ++k) {
      if (buf_[pos_ + k] == '\n') {
        ++line_;
        col_ = 0;
      } else {
        ++col_;
      }
    }
    pos_ += n;
  }

  void skip_ws() {
    while (available(1)) {
      char c = buf_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      advance();
    }
  }

  // The text of the value that starts here, as far as it goes: to its closing bracket or
  // quote, else to the next delimiter, else to the end of the file. The parser reads it.
  std::string_view value_text() {
    drop_taken();
    size_t end = pos_;
    auto at = [&](size_t i) { return i < buf_.size() || (available(i - pos_ + 1), i < buf_.size()); };
    const char first = buf_[pos_];
    if (first == '{' || first == '[' || first == '"') {
      int depth = 0;
      bool in_string = false, escaped = false;
      for (size_t i = pos_; at(i); ++i) {
        const char c = buf_[i];
        end = i + 1;
        if (in_string) {
          if (escaped) escaped = false;
          else if (c == '\\') escaped = true;
          else if (c == '"') {
            in_string = false;
            if (depth == 0) break;
          }
        } else if (c == '"') {
          in_string = true;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if (c == '}' || c == ']') {
          if (--depth == 0) break;
        }
      }
    } else {
      // A number or a word, and the byte after it: the parser looks at that one to end it.
      end = pos_ + 1;
      for (size_t i = end; at(i); ++i) {
        const char c = buf_[i];
        end = i + 1;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' || c == '}') break;
      }
    }
    return std::string_view(buf_).substr(pos_, end - pos_);
  }

  // Everything from here to the end.
  std::string_view rest() {
    while (!ended_) fill();
    return std::string_view(buf_).substr(pos_);
  }

private:
  void fill() {
    if (!block_) block_ = std::make_unique<char[]>(chunk);
    const size_t got = next_(block_.get(), chunk);
    buf_.append(block_.get(), got);
    if (got == 0) ended_ = true;
  }
  // Forgets what has been read, so only the value being read is held.
  void drop_taken() {
    if (pos_ == 0 || pos_ < buf_.size() / 2) return;
    buf_.erase(0, pos_);
    pos_ = 0;
    if (buf_.capacity() > 4 * chunk && buf_.size() < chunk) buf_.shrink_to_fit();
  }

  static constexpr size_t chunk = 1 << 16;
  const ChatBytes& next_;
  std::unique_ptr<char[]> block_;
  std::string buf_;
  size_t pos_ = 0;
  bool ended_ = false;
  int line_ = 1, col_ = 0;
};

// The faults of a chat file, of which the first kind found wins.
struct Faults {
  std::optional<std::string> too_many, parts, overlong, unreadable;

  std::optional<Error> first(std::string_view shown) const {
    for (const auto* big : {&too_many, &parts, &overlong})
      if (*big) return Error(fill_text(texts::chat_too_big, {**big}));
    if (unreadable) return not_a_chat(*unreadable, shown);
    return std::nullopt;
  }
  static Error not_a_chat(const std::string& message, std::string_view shown) {
    return Error(message).context(fill_text(texts::not_a_chat, {shown}));
  }
  bool any() const { return too_many || parts || overlong || unreadable; }
};

[[noreturn]] void parse_failure(std::string text, JsonPos pos, std::string_view shown) {
  throw Faults::not_a_chat(JsonError(std::move(text), pos).message(), shown);
}

// A message's `parts` when it is a list, in either form of the message.
const Json* parts_of(const Json& message) {
  const Json* parts = nullptr;
  if (message.is_object()) {
    auto it = message.find("parts");
    if (it != message.end()) parts = &*it;
  } else if (message.is_array() && message.size() > 3) {
    parts = &message[3];
  }
  return parts && parts->is_array() ? parts : nullptr;
}

// The checks of one message, in the order of their kinds.
void look_at(const Json& message, size_t count, Faults& faults, std::optional<ChatMessage>* read) {
  if (count > limits::chat_messages) {
    if (!faults.too_many) faults.too_many = fill_text(texts::more_messages_than, {group_digits(limits::chat_messages)});
    return;
  }
  if (faults.too_many) return;
  if (const Json* parts = parts_of(message); parts && parts->size() > limits::chat_parts && !faults.parts)
    faults.parts = fill_text(texts::more_parts_than, {group_digits(limits::chat_parts)});
  if (faults.parts) return;
  if (!faults.overlong && has_overlong_text(message))
    faults.overlong = fill_text(texts::text_longer_than, {group_digits(limits::text_characters)});
  if (faults.overlong || faults.unreadable) return;
  try {
    ChatMessage m = chat_message_from_json(plain_reader, message);
    if (read) *read = std::move(m);
  } catch (const JsonError& e) {
    faults.unreadable = e.message();
  }
}

// A top level other than a list: read whole, as it cannot be a chat anyway.
size_t read_other(Input& in, std::string_view skipped_ws, std::string_view shown) {
  std::string text(skipped_ws);
  text += in.rest();
  Json v;
  try {
    v = parse_json_value(text, RepeatedKeys::last_wins);
  } catch (const JsonError& e) {
    throw Faults::not_a_chat(e.message(), shown);
  }
  if (has_overlong_text(v))
    throw Error(
        fill_text(texts::chat_too_big, {fill_text(texts::text_longer_than, {group_digits(limits::text_characters)})}));
  try {
    plain_reader.array(v);
  } catch (const JsonError& e) {
    throw Faults::not_a_chat(e.message(), shown);
  }
  return 0;  // not reached: a list is read as it streams
}

}  // namespace

size_t read_chat_bytes(const ChatBytes& next, std::string_view shown, const ChatBatchSink* sink, size_t batch) {
  Input in(next);
  std::string leading;
  while (in.available(1) && (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n' || in.peek() == '\r')) {
    leading += in.peek();
    in.advance();
  }
  if (in.eof()) parse_failure("EOF while parsing a value", in.here(), shown);
  if (in.peek() != '[') return read_other(in, leading, shown);
  leading.clear();

  auto fail_next = [&](std::string text) {
    if (!in.eof()) in.advance();
    parse_failure(std::move(text), in.here(), shown);
  };
  Faults faults;
  std::vector<ChatMessage> pending;
  size_t count = 0;
  auto hand_over = [&] {
    if (sink && !pending.empty()) (*sink)(std::move(pending));
    pending.clear();
  };

  in.advance();  // the list's opening bracket
  in.skip_ws();
  if (in.eof()) parse_failure("EOF while parsing a list", in.here(), shown);
  bool more = in.peek() != ']';
  if (!more) in.advance();
  while (more) {
    if (in.eof()) parse_failure("EOF while parsing a value", in.here(), shown);
    const JsonPos start = in.here();
    const std::string_view text = in.value_text();
    Json message;
    size_t used = 0;
    try {
      message = parse_json_prefix(text, RepeatedKeys::last_wins, 1, used);
    } catch (const JsonError& e) {
      const JsonPos p = e.pos();
      parse_failure(
          e.text(),
          p.line == 1 ? JsonPos{start.line, start.column + p.column} : JsonPos{start.line + p.line - 1, p.column},
          shown);
    }
    in.advance(used);
    ++count;
    std::optional<ChatMessage> read;
    look_at(message, count, faults, sink ? &read : nullptr);
    if (sink) {
      if (auto fault = faults.first(shown)) throw *fault;
      pending.push_back(std::move(*read));
      if (pending.size() >= batch) hand_over();
    }

    in.skip_ws();
    if (in.eof()) parse_failure("EOF while parsing a list", in.here(), shown);
    if (in.peek() == ',') {
      in.advance();
      in.skip_ws();
      if (!in.eof() && in.peek() == ']') fail_next("trailing comma");
    } else if (in.peek() == ']') {
      in.advance();
      more = false;
    } else {
      fail_next("expected `,` or `]`");
    }
  }
  in.skip_ws();
  if (!in.eof()) fail_next("trailing characters");
  if (auto fault = faults.first(shown)) throw *fault;
  hand_over();
  return count;
}

namespace {

size_t read_path(const std::filesystem::path& path, const ChatBatchSink* sink, size_t batch) {
  const std::string shown = display_path(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw os_error(errno, fill_text(texts::read_path, {shown}));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const ChatBytes next = [&](char* into, size_t n) -> size_t {
    for (;;) {
      ssize_t got = ::read(fd, into, n);
      if (got >= 0) return size_t(got);
      if (errno != EINTR) throw os_error(errno, fill_text(texts::read_path, {shown}));
    }
  };
  return read_chat_bytes(next, shown, sink, batch);
}

}  // namespace

size_t check_chat_file(const std::filesystem::path& path) { return read_path(path, nullptr, chat_file_batch); }

size_t read_chat_file(const std::filesystem::path& path, const ChatBatchSink& sink, size_t batch) {
  check_chat_file(path);
  return read_path(path, &sink, batch == 0 ? 1 : batch);
}

}  // namespace larkspool
