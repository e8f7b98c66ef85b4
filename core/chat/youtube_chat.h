#pragma once
// A YouTube VOD's chat: yt-dlp writes the live-chat replay to a file in the work folder, read
// while it grows. The download always starts from the beginning; yt-dlp's group is killed on
// every way out but its normal end.
#include <filesystem>
#include <optional>
#include <string>

#include "core/cancel.h"
#include "core/chat/chat_net.h"
#include "core/chat/outcome.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/rows/chat_store.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// "chat-{id}" in the work folder; yt-dlp adds ".live_chat.json" (".json.part" while it writes).
std::filesystem::path youtube_chat_template(const std::filesystem::path& work_folder, int64_t vod_id);

Command youtube_chat_command(const YtDlpTool& tool, const std::filesystem::path& output_template,
                             const std::string& link);

// None when yt-dlp wrote no replay. Fails "The video downloader isn't installed yet.", "start
// yt-dlp" over the start's failure, the classifier's sentence for a failed run, Canceled.
ChatOutcome download_youtube_chat(const ChatNet& net, const Vod& vod, const std::optional<YtDlpTool>& tool,
                                  const std::filesystem::path& work_folder, const CancelFlag& cancel, ChatStore& store,
                                  const ChatProgress& progress);

}  // namespace larkspool
