#pragma once
// The chat file that may lie beside an annotations file ("{name}.chat.json"): a JSON list of
// chat messages. It may hold two million of them, so it is never held whole: it is read one
// message at a time, first checked to its end (JSON, the message and part limits, the length
// of every text, every message readable), and only then read again and handed over in
// batches; a refused file hands nothing over. Every refusal is one sentence for the user.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rows/chat.h"

namespace larkspool {

// Gets the messages in file order, at most the batch size at a time; may throw to stop.
using ChatBatchSink = std::function<void(std::vector<ChatMessage>&& batch)>;

inline constexpr size_t chat_file_batch = 10'000;

// Checks the whole file and answers how many messages it holds; an Error with the message
// for the user when it cannot be read, is not a chat, or is too big.
size_t check_chat_file(const std::filesystem::path& path);

// check_chat_file, then the messages to `sink`; answers their count.
size_t read_chat_file(const std::filesystem::path& path, const ChatBatchSink& sink, size_t batch = chat_file_batch);

// The same reading over bytes from elsewhere (tests, fuzzing): `next` fills up to n bytes at
// the pointer and answers how many, 0 at the end. `shown` names the file in messages. With a
// sink, the bytes are read once and handed over as they go (the caller checked them first):
// the first fault then ends the read with its message.
using ChatBytes = std::function<size_t(char* into, size_t n)>;
size_t read_chat_bytes(const ChatBytes& next, std::string_view shown, const ChatBatchSink* sink,
                       size_t batch = chat_file_batch);

}  // namespace larkspool
