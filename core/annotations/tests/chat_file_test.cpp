/*
 * Runs chat JSON through the reader, from memory and from disk, and pins the messages it returns,
 * the wording of its refusals and the heap it uses. Most cases go through refusal(), which counts
 * a text without a sink, reads it again in batches of two, and repeats both at three chunk sizes,
 * so a result may not depend on where the bytes are split. Chats too large to write out are
 * produced on demand by a ChatBytes callback that keeps its progress in shared state.
 */
#include "core/annotations/chat_file.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

// Bytes of a text handed out `chunk` at a time.
ChatBytes from_text(const std::string& text, size_t chunk) {
  // The position sits behind a shared pointer so that copies of the callback go on from the same
  // place. The text itself is held by reference and must outlive the reading.
  auto at = std::make_shared<size_t>(0);
  return [&text, chunk, at](char* into, size_t n) {
    // What is left of the text bounds the copy too, so a finished text gives 0, the end of input.
    // Eight bytes in chunks of 3 come out as 3, 3, 2, 0.
    size_t take = std::min({n, chunk, text.size() - *at});
    std::copy_n(text.data() + *at, take, into);
    *at += take;
    return take;
  };
}

// Checks the text, then reads it, through chunks of several sizes that must all agree:
// the refusal, or "" and the messages.
std::string refusal(const std::string& text, std::vector<ChatMessage>* out = nullptr) {
  std::string first;
  for (size_t chunk : {size_t(1), size_t(3), size_t(1) << 20}) {
    std::string got;
    std::vector<ChatMessage> messages;
    try {
      // A source is used up by one pass, so the count and the read below each get their own. A
      // text refused here skips the second pass and leaves messages empty.
      size_t n = read_chat_bytes(from_text(text, chunk), "c.json", nullptr);
      const ChatBatchSink sink = [&](std::vector<ChatMessage>&& batch) {
        for (auto& m : batch) messages.push_back(std::move(m));
      };
      EXPECT_EQ(read_chat_bytes(from_text(text, chunk), "c.json", &sink, 2), n);
      EXPECT_EQ(messages.size(), n);
    } catch (const Error& e) {
      got = e.message();
    }
    // The one-byte result is the reference; the chunks of 3 and of 1 MiB are compared with it.
    if (chunk == 1) first = got;
    EXPECT_EQ(got, first) << "chunks of " << chunk;
    // Replaced in each round, so the caller ends up with the messages of the largest chunk, or
    // none after a refusal.
    if (out) *out = std::move(messages);
  }
  return first;
}

// Joins n copies into a JSON array: 3 of "x" give [x,x,x], and 0 give [].
std::string repeat(size_t n, std::string_view element) {
  std::string text = "[";
  for (size_t k = 0; k < n; ++k) {
    if (k) text += ',';
    text += element;
  }
  return text + "]";
}

TEST(ChatFile, ReadsMessagesInBothForms) {
  std::vector<ChatMessage> got;
  // Unknown keys such as "x" and "other" are passed over. The array form gives time, author,
  // color, parts, kind, amount and event_time by position, and may stop after parts.
  ASSERT_EQ(refusal(R"( [
    {"time": 1, "author": "a", "parts": [{"type": "text", "text": "hi", "x": 1}], "other": {}},
    {"time": -2.5, "author": "b", "color": "#fff", "parts": [{"type": "emote", "name": "K", "url": "https://e/k"}],
     "kind": "tip", "amount": 5, "event_time": 7, "kind": "gift"},
    {"time": 3, "author": "c", "color": null, "parts": [], "amount": null, "event_time": null},
    [4, "d", null, []],
    [5, "e", "#000", [], "sub", 2, 9]
  ] )",
                    &got),
            "");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].parts, (std::vector<ChatPart>{ChatText{"hi"}}));
  // A message without a kind is a plain message.
  EXPECT_EQ(got[0].kind, ChatKind::Message);
  EXPECT_FALSE(got[0].color);
  EXPECT_EQ(got[1].time, -2.5);
  EXPECT_EQ(got[1].kind, ChatKind::Gift);  // the last of a repeated key
  EXPECT_EQ(got[1].amount, 5.0);
  EXPECT_EQ(got[1].event_time, 7.0);
  EXPECT_EQ(got[1].parts, (std::vector<ChatPart>{ChatEmote{"K", "https://e/k"}}));
  // An explicit null in an optional field reads the same as leaving the key out.
  EXPECT_FALSE(got[2].color || got[2].amount || got[2].event_time);
  EXPECT_EQ(got[3].author, "d");
  EXPECT_EQ(got[4].kind, ChatKind::Sub);
  EXPECT_EQ(got[4].event_time, 9.0);
  // got still holds five messages from above, so this also shows that an empty chat clears it.
  EXPECT_EQ(refusal("[]", &got), "");
  EXPECT_TRUE(got.empty());
}

TEST(ChatFile, RefusesWhatIsNotAChat) {
  const std::string not_chat = "c.json isn't a chat Larkspool can read: ";
  // The wanted texts leave out the common prefix, which is added when comparing. In the array form
  // 3 elements are too few because parts is the fourth, and 8 are one more than the fields.
  const struct {
    std::string text, want;
  } cases[] = {
      {R"({"time": 1})", "invalid type: map, expected a sequence"},
      {R"([{"time": "1", "author": "a", "parts": []}])", "invalid type: string \"1\", expected f64"},
      {R"([{"time": 1, "author": "a", "parts": [], "kind": "Message"}])",
       "unknown variant `Message`, expected one of `message`, `sub`, `gift`, `tip`"},
      {R"([{"time": 1, "author": "a", "parts": [], "kind": null}])", "invalid type: null, expected string or map"},
      {R"([{"author": "a"}])", "missing field `time`"},
      {R"([{"time": 1, "parts": 2}])", "invalid type: integer `2`, expected a sequence"},  // parts sorts first
      {R"([{"time": 1, "author": "a", "parts": [{"text": "x"}]}])", "missing field `type`"},
      {R"([{"time": 1, "author": "a", "parts": [{"type": "emote", "name": "x"}]}])", "missing field `url`"},
      {R"([{"time": 1, "author": "a", "parts": [{"type": "image"}]}])",
       "unknown variant `image`, expected `text` or `emote`"},
      {R"([[1, "a", null]])", "invalid length 3, expected struct ChatMessage with 7 elements"},
      {R"([[1, "a"]])", "invalid length 2, expected struct ChatMessage with 7 elements"},
      {R"([[1, "a", null, [], "tip", 1, 2, 3]])", "invalid length 8, expected fewer elements in array"},
      // The first message that does not read is the one reported.
      {R"([{"time": 1, "author": "a", "parts": []}, {"time": 1}, {"author": "a"}])", "missing field `author`"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), not_chat + c.want) << c.text;
}

TEST(ChatFile, ParseErrorsArePlacedAsInTheWholeText) {
  const std::string texts[] = {
      "",
      "  ",
      "[",
      "[\n",
      "[1",
      "[1,",
      "[1,]",
      "[,1]",
      "[}",
      "[1 2]",
      "[1]x",
      "[1] [",
      "[truex]",
      "[tru",
      "[-]",
      "[1.5.3]",
      "[tru ]",
      "[1. ]",
      "[-\n]",
      "[nul,",
      "[\"a",
      "[\"a\\u12\"]",
      "[{\"a\" 1}]",
      "[{\"a\":[1}]",
      "x",
      "[{}\n,\n  {\"a\":\n  [1, x]}]",
      "[\n{\"b\":1},{\"b\":2}\n\n ,nul ]",
      "[\"\xff\"]",
      "[" + std::string(129, '[') + std::string(129, ']') + "]",
      std::string(130, '[') + std::string(130, ']'),
  };
  // The wanted message comes from parsing the whole text at once, so any position it names must
  // also come out right when the reader sees one byte at a time, even across line breaks.
  for (const std::string& text : texts) {
    std::string want;
    try {
      // Each text here must fail to parse; one that parses would leave want empty and test nothing
      // about errors.
      parse_json_value(text, RepeatedKeys::last_wins);
      ADD_FAILURE() << "parses: " << text;
    } catch (const JsonError& e) {
      want = "c.json isn't a chat Larkspool can read: " + e.message();
    }
    EXPECT_EQ(refusal(text), want) << text;
  }
}

TEST(ChatFile, LimitsAndTheirOrder) {
  const std::string message = R"({"time":1,"author":"a","parts":[]})";
  auto with_parts = [](size_t n, std::string_view part = R"({"type":"text","text":"x"})") {
    return R"({"time":1,"author":"a","parts":)" + repeat(n, part) + "}";
  };
  auto with_text = [](const std::string& text) {
    return R"({"time":1,"author":"a","parts":[{"type":"text","text":")" + text + R"("}]})";
  };
  std::string accented;
  // This character takes two bytes in UTF-8, so the text is 20,000 bytes but 10,000 characters. It
  // is accepted below, which shows that the limit counts characters.
  for (int k = 0; k < 10'000; ++k) accented += "\xC3\xA9";
  const std::string too_many = "This chat file is too big: it has more than 2,000,000 messages.";
  const std::string too_many_parts = "This chat file is too big: a message has more than 1,000 parts.";
  const std::string too_long = "This chat file is too big: a text in it is longer than 10,000 characters.";
  const std::string unreadable = "c.json isn't a chat Larkspool can read: missing field `author`";
  // Each limit is tried at its last allowed value and one above it. The 1,001 parts written as {}
  // would not read as parts either, yet the count is what gets reported, and an overlong key
  // counts as a text.
  const struct {
    std::string text, want;
  } cases[] = {
      {"[" + with_parts(1'000) + "]", ""},
      {"[" + with_parts(1'001) + "]", too_many_parts},
      {"[[1, \"a\", null, " + repeat(1'001, "{}") + "]]", too_many_parts},
      {"[" + with_text(std::string(10'000, 'x')) + "]", ""},
      {"[" + with_text(accented) + "]", ""},
      {"[" + with_text(std::string(10'001, 'x')) + "]", too_long},
      {"[{\"" + std::string(10'001, 'k') + "\": 1}]", too_long},
      // A message that does not read, then a limit: the limit wins; of two limits, the
      // parts come before the text lengths.
      {"[{\"time\":1}," + with_text(std::string(10'001, 'x')) + "]", too_long},
      {"[" + with_text(std::string(10'001, 'x')) + "," + with_parts(1'001) + "]", too_many_parts},
      {"[{\"time\":1}," + message + "]", unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.want) << c.text.substr(0, 60);

  // Two million messages pass the count; one more fails it, before any message is read.
  auto generated = [](size_t n, std::string_view element, std::string_view last) {
    // Holds how many elements are made and the bytes not yet handed out, starting with the opening
    // bracket.
    auto state = std::make_shared<std::pair<size_t, std::string>>(0, "[");
    return ChatBytes([=](char* into, size_t want) {
      auto& [made, pending] = *state;
      // Makes just enough elements to fill the request, so the whole chat is not held in memory.
      while (pending.size() < want && made < n) {
        // The final element can differ, which puts a fault at the very end: n = 2 gives
        // [element,last].
        pending += made + 1 == n ? last : element;
        pending += made + 1 < n ? "," : "]";
        ++made;
      }
      size_t take = std::min(want, pending.size());
      std::copy_n(pending.data(), take, into);
      pending.erase(0, take);
      return take;
    });
  };
  const std::string small = "[0,\"a\",null,[]]";
  EXPECT_EQ(read_chat_bytes(generated(2'000'000, small, small), "c.json", nullptr), 2'000'000u);
  try {
    // The last message also lacks fields, but the count is reported, so it is checked before
    // fields are.
    read_chat_bytes(generated(2'000'001, small, R"({"time":1})"), "c.json", nullptr);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), too_many);
  }
  try {
    // Broken JSON in the element past the limit wins over the count. The 40 characters compared
    // are just the prefix, without the parser's own wording.
    read_chat_bytes(generated(2'000'001, small, "[0, x]"), "c.json", nullptr);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message().substr(0, 40), "c.json isn't a chat Larkspool can read: ");
  }
}

TEST(ChatFile, AFileIsCheckedWholeBeforeAnyMessageIsHandedOver) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "v.chat.json";
  size_t handed = 0;
  const ChatBatchSink sink = [&](std::vector<ChatMessage>&& batch) { handed += batch.size(); };

  write_file_atomic(path, repeat(5, R"({"time":1,"author":"a","parts":[]})"));
  EXPECT_EQ(check_chat_file(path), 5u);
  std::vector<size_t> sizes;
  EXPECT_EQ(read_chat_file(
                path, [&](std::vector<ChatMessage>&& b) { sizes.push_back(b.size()); }, 2),
            5u);
  // Five messages in batches of 2 leave a short last batch, which is handed over too.
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));

  write_file_atomic(path, R"([{"time":1,"author":"a","parts":[]},{"time":2,"author":"b","parts":[]},{"time":3}])");
  // Only the third message is bad. With batches of 1 the first two would reach the sink if
  // messages were handed over before the whole file was checked.
  EXPECT_THROW(read_chat_file(path, sink, 1), Error);
  EXPECT_EQ(handed, 0u);

  try {
    read_chat_file(dir.path() / "gone.chat.json", sink);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "read " + display_path(dir.path() / "gone.chat.json") + ": No such file or directory");
  }
  try {
    // A directory exists but can't be read as a file, so the system's own reason must come
    // through.
    check_chat_file(dir.path());
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "read " + display_path(dir.path()) + ": Is a directory");
  }
}

// The most heap in use while a generated chat of n messages is read and handed over.
size_t peak_heap(size_t n) {
  // The heap already in use is taken off the result, so only growth during the read counts.
  const size_t before = mallinfo2().uordblks;
  size_t peak = 0;
  auto sample = [&] { peak = std::max(peak, mallinfo2().uordblks); };
  auto state = std::make_shared<std::pair<size_t, std::string>>(0, "[");
  const ChatBytes next = [&, state](char* into, size_t want) {
    // Sampled whenever the reader asks for bytes, and again at each batch, when parsed messages
    // are alive.
    sample();
    auto& [made, pending] = *state;
    while (pending.size() < want && made < n) {
      pending +=
          R"({"time":12.5,"author":"someone","color":"#a0b0c0","parts":[{"type":"text","text":"hello there"},)"
          R"({"type":"emote","name":"Kappa","url":"https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/1.0"}]})";
      pending += made + 1 < n ? "," : "]";
      ++made;
    }
    size_t take = std::min(want, pending.size());
    std::copy_n(pending.data(), take, into);
    pending.erase(0, take);
    return take;
  };
  const ChatBatchSink sink = [&](std::vector<ChatMessage>&& batch) { sample(); };
  EXPECT_EQ(read_chat_bytes(next, "c.json", &sink), n);
  // Both sizes are unsigned, so a peak below the start would wrap to a huge number without this
  // check.
  return peak > before ? peak - before : 0;
}

TEST(ChatFile, MemoryDoesNotGrowWithTheMessageCount) {
  peak_heap(1'000);  // the allocator's first growth is not the reader's
  const size_t few = peak_heap(50'000), many = peak_heap(400'000);
  // Holding the messages would take some 400 bytes each: 160 MB for the larger chat.
  EXPECT_LT(many, 32u << 20);
  // Eight times the messages may cost at most 4 MiB more, which a reader that kept them all would
  // far exceed.
  EXPECT_LT(many, few + (4u << 20)) << few << " bytes for 50,000 messages, " << many << " for 400,000";
}

}  // namespace
}  // namespace larkspool
