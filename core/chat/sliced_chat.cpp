/*
 * Downloads a VOD's chat in slices that are read in parallel and written by one thread. The Twitch
 * and Kick paths find out the video's time range, take the stored positions or fresh ones, and
 * hand run_slices a reader for their site. The slice threads send reports through a channel; the
 * calling thread gathers them and is the one that writes to the store, lines and positions
 * together. After a run without failure, a rule over the stored rows turns doubly counted gifts or
 * subs back into plain messages.
 */
#include "core/chat/sliced_chat.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "core/chat/channel_identity.h"
#include "core/chat/chat_text.h"
#include "core/chat/kick_chat.h"
#include "core/chat/messages.h"
#include "core/chat/twitch_chat.h"
#include "core/log.h"
#include "core/sites/hls.h"
#include "core/sites/kick.h"
#include "core/sites/sites.h"
#include "core/text.h"
#include "core/thread.h"
#include "core/utc_time.h"

namespace larkspool {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

using SliceReader = std::function<void(SliceRun)>;

// The slice threads of one download: whatever ends the download, they are stopped and joined
// before it returns.
struct SliceThreads {
  CancelFlag stop = new_cancel_flag();
  std::vector<std::thread> threads;
  void join() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
  // Also runs after an explicit join, hence the joinable test there. Destroying a std::thread that
  // is still joinable would end the program.
  ~SliceThreads() {
    raise_flag(stop);
    join();
  }
};

// Runs one thread per slice from its position and stores their reports in batches of 500
// lines or at least every second, each with every slice's position. A slice with a time in
// `stored_from` stored everything from that time on before: its lines from there are not
// stored again.
void run_slices(const ChatNet& net, ChatStore& store, const ChatProgress& progress, const CancelFlag& cancel,
                std::vector<double> positions, const SliceReader& read, const std::vector<double>& stored_from = {}) {
  const size_t n = positions.size();
  std::vector<double> fractions(n);
  for (size_t i = 0; i < n; ++i)
    fractions[i] = positions[i] == twitch_slice_done || positions[i] == kick_slice_done ? 1 : 0;
  // One slot per thread, written by that thread alone and read after the join, so it needs no
  // lock.
  std::vector<std::optional<Error>> errors(n);
  auto [sender, reports] = channel<SliceReport>();
  // Declared after errors, which the threads write to by reference: being destroyed first, it
  // joins them while errors still exists.
  SliceThreads slices;
  for (size_t i = 0; i < n; ++i)
    slices.threads.push_back(start_thread(
        "chat-slice",
        [&read, &errors, i, stop = slices.stop, run = SliceRun{sender, i, n, positions[i], slices.stop}]() mutable {
          try {
            read(std::move(run));
          } catch (const Error& e) {
            errors[i] = e;
          } catch (...) {
            raise_flag(stop);
            errors[i] = Error("a chat fetch crashed");
          }
        }));
  // From here the threads hold the senders. With this one kept, the channel would stay open and
  // the loop below would not see the end.
  sender.reset();

  std::vector<ChatMessage> batch;
  Clock::Mono last_store = net.clock->now();
  std::optional<Error> store_error;
  for (;;) {
    bool timed_out = false;
    std::optional<SliceReport> report = reports.recv_for(cancel_poll_interval, &timed_out);
    if (report) {
      // Updated in the same step as the batch gets the report's lines, so a store of both can't
      // record a position whose lines are missing.
      positions[report->slice] = report->position;
      fractions[report->slice] = report->fraction;
      if (report->slice < stored_from.size())
        std::erase_if(report->messages,
                      [from = stored_from[report->slice]](const ChatMessage& m) { return m.time >= from; });
      for (ChatMessage& m : report->messages) batch.push_back(std::move(m));
      double sum = 0;
      for (double f : fractions) sum += f;
      progress(sum / double(n));
      // After a failed store nothing more is written in this loop; it goes on taking reports until
      // the stopped slices have ended.
      if (store_error) {
        raise_flag(slices.stop);
      } else if (batch.size() >= chat_batch_lines || net.clock->now() - last_store >= chat_batch_interval) {
        try {
          store_chat_slice(store, batch, positions);
          batch.clear();
          last_store = net.clock->now();
        } catch (const Error& e) {
          store_error = e;
          raise_flag(slices.stop);
        }
      }
    } else if (!timed_out) {
      break;  // every slice has ended
    }
    // The slices watch their own stop flag, so the caller's cancel is passed on here, after each
    // report or timeout.
    if (is_set(cancel)) raise_flag(slices.stop);
  }
  slices.join();

  std::vector<Error> failures;
  for (std::optional<Error>& e : errors)
    if (e) failures.push_back(std::move(*e));
  // A download that ends early with nothing new stored leaves the old chat and positions.
  const bool nothing_new = batch.empty() && store.replacing() && (!failures.empty() || is_set(cancel));
  // Lines read before a failure or cancel are still stored with their positions, so that the next
  // run can go on from there. After a store error this last try is left out.
  if (store_error) {
    failures.push_back(std::move(*store_error));
  } else if (!nothing_new) {
    try {
      store_chat_slice(store, batch, positions);
    } catch (const Error& e) {
      failures.push_back(e);
    }
  }
  // A cancel by the user outranks whatever failed meanwhile.
  if (is_set(cancel)) throw canceled_error();
  // A failing slice stops the others, which may then end with Canceled; the first failure of
  // another kind is the one worth reporting.
  for (const Error& e : failures)
    if (!e.has<Canceled>()) throw e;
  if (!failures.empty()) throw failures.front();
}

struct Resumed {
  std::vector<double> positions;
  bool resumed = false;
};

// The stored positions when there is one for every slice; else fresh positions and the whole
// chat set to be replaced.
template <class Fresh>
Resumed resume_positions(ChatStore& store, size_t n, Fresh&& fresh) {
  // Positions belong to the borders of n slices. If the duration has changed and n is now 6, four
  // saved positions fit no slice and the download starts afresh.
  if (auto saved = chat_resume_state(store); saved && saved->size() == n) return {std::move(*saved), true};
  store.replace_all = true;
  Resumed fresh_start;
  for (size_t i = 0; i < n; ++i) fresh_start.positions.push_back(fresh(i));
  return fresh_start;
}

// An empty text passes, which is why kick_channel_id tests for empty first.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

ChatOutcome download_twitch(const ChatNet& net, const Vod& vod, const CancelFlag& cancel, ChatStore& store,
                            const ChatProgress& progress) {
  TwitchVideo video;
  std::string_view id = vod.platform_id;
  while (id.starts_with('v')) id.remove_prefix(1);
  // "v123" and "123" are both video 123; an id with anything but digits after the leading v's is
  // looked up as a clip under its full id.
  if (all_digits(id)) {
    video.id = std::string(id);
    if (vod.duration && *vod.duration > 0) video.duration = vod.duration;
  } else {
    ClipDetails clip = twitch_clip_details(net, vod.platform_id);
    // Without a video there is no chat to read; the store hasn't been touched yet.
    if (!clip.video_id) return ChatOutcome::None;
    video.id = *clip.video_id;
    // A clip at offset 600 that lasts 30 s is read from 600 to 630 of its video, with base as the
    // zero of the stored times.
    video.base = clip.offset;
    video.duration = clip.duration;
    video.last_end = clip.offset + clip.duration;
  }
  video.cheers = load_cheer_prefixes(net, video.id, cancel);
  const size_t n = slice_count(video.duration);
  auto slice_start = [&](size_t i) {
    // Rounded down to whole seconds from the base: 100 s in 3 slices start at 0, 33 and 66.
    return video.duration ? video.base + std::floor(double(i) * *video.duration / double(n)) : video.base;
  };
  Resumed resume = resume_positions(store, n, slice_start);
  // An unfinished slice's rows from its position on are read again.
  if (resume.resumed)
    for (size_t i = 0; i < n; ++i)
      if (const double p = resume.positions[i]; p != twitch_slice_done) {
        // The span ends where the next slice starts. The last one ends with the clip, or is open
        // for a whole video. With base 600, position 610 and end 630, the span in stored times is
        // 10 to 30.
        const double end = i + 1 < n ? slice_start(i + 1) : video.last_end.value_or(inf);
        store.replace_spans.emplace_back(p - video.base, end - video.base);
      }
  run_slices(net, store, progress, cancel, std::move(resume.positions),
             [&](SliceRun run) { fetch_twitch_chat(net, video, std::move(run)); });
  // Needs all slices stored, since an announcement and its single gifts may lie in different ones.
  apply_gift_rule(store);
  return ChatOutcome::Done;
}

// Takes a non-negative number or a text of digits with an optional "+", so "+42" gives 42. A text
// too large for 64 bits, such as "18446744073709551616", gives none.
std::optional<uint64_t> kick_channel_id(const Json& answer) {
  const Json* v = json_at(answer, "/video_session/creator_id");
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer())
    return v->get<int64_t>() >= 0 ? std::optional<uint64_t>(v->get<uint64_t>()) : std::nullopt;
  if (!v->is_string()) return std::nullopt;
  std::string_view text = v->get_ref<const std::string&>();
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars would stop at the first letter and read "12ab" as 12, so the digits are checked
  // beforehand.
  if (text.empty() || !all_digits(text)) return std::nullopt;
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() ? std::optional(id) : std::nullopt;
}

// The master playlist's link: a text at /playback_url, or at /playback_url/vod.
std::optional<std::string> kick_playback_link(const Json& answer) {
  for (std::string_view pointer : {"/playback_url", "/playback_url/vod"})
    if (const Json* v = json_at(answer, pointer); v && v->is_string()) {
      const std::string& link = v->get_ref<const std::string&>();
      if (link.size() > 7 && link.starts_with("https://")) return link;
    }
  return std::nullopt;
}

// The first rendition's #EXT-X-PROGRAM-DATE-TIME; none when it has none. Every playlist is
// fetched through the client, so each of its links passes link safety on the way.
std::optional<double> kick_start_from_playlist(const ChatNet& net, const std::string& master_link) {
  const std::string master = fetch_limited(*net.http, master_link, 1 << 20, new_cancel_flag(), *net.clock);
  std::vector<KickVariant> variants = read_kick_variants(master, *net.http, master_link);
  if (variants.empty()) throw Error("the playlist names no rendition");
  const std::string rendition = fetch_limited(*net.http, variants.front().url, 16 << 20, new_cancel_flag(), *net.clock);
  constexpr std::string_view tag = "#EXT-X-PROGRAM-DATE-TIME:";
  for (std::string_view line : split_lines(rendition))
    if (line.starts_with(tag)) {
      auto start = parse_rfc3339(line.substr(tag.size()));
      // Throws rather than returning none, so that download_kick logs the reason before it turns
      // to the id.
      if (!start) throw Error("unreadable " + std::string(tag));
      return start;
    }
  return std::nullopt;
}

ChatOutcome download_kick(const ChatNet& net, const Vod& vod, const CancelFlag& cancel, ChatStore& store,
                          const ChatProgress& progress) {
  KickPlayback playback = fetch_kick_playback(vod.platform_id, new_cancel_flag(), *net.http, *net.clock);
  if (playback.status != 200)
    throw Error(fill_text(chat_texts::kick_not_responding, {std::to_string(playback.status)}));
  auto channel_id = kick_channel_id(playback.body);
  if (!channel_id) throw Error(std::string(chat_texts::kick_no_channel));
  std::optional<double> start;
  if (auto link = kick_playback_link(playback.body)) {
    // A playlist that can't be fetched or read isn't fatal: the failure is logged and the VOD's id
    // is tried next.
    try {
      start = kick_start_from_playlist(net, *link);
    } catch (const std::exception& e) {
      log_line("Kick VOD " + std::to_string(vod.id) + "'s start time: " + as_error(e).message());
    }
  }
  if (!start) start = kick_start_from_id(vod.platform_id);
  if (!start) throw Error(std::string(chat_texts::kick_no_start));
  // Written as a negated comparison so that NaN is refused too; the slice borders are fractions of
  // this duration.
  if (!vod.duration || !(*vod.duration > 0)) throw Error(std::string(chat_texts::kick_no_duration));

  const KickVideo video{*channel_id, *start, *vod.duration, *start + *vod.duration};
  const size_t n = slice_count(video.duration);
  auto slice_start = [&](size_t i) { return video.start + video.duration * double(i) / double(n); };
  // Kick slices are read backwards, so each begins at its end, in microseconds. With start 1000,
  // 400 s and 4 slices, slice 0 begins at cursor 1100000000.
  Resumed resume = resume_positions(store, n, [&](size_t i) { return slice_start(i + 1) * 1e6; });
  // Nothing stored is deleted: an unfinished slice stored every line from its cursor on, and
  // the lines at the cursor that its first page brings again are not stored twice (to the
  // cursor's microsecond).
  std::vector<double> stored_from;
  // Cursor 1100000000 with start 1000 gives 100 s less one microsecond, which leaves room for
  // rounding at the cursor. A finished slice gets infinity, so nothing is held back. On a fresh
  // start the list stays empty and run_slices filters nothing.
  if (resume.resumed)
    for (double p : resume.positions)
      stored_from.push_back(p == kick_slice_done ? inf : double(saturating_i64(p)) / 1e6 - video.start - 1e-6);
  run_slices(
      net, store, progress, cancel, std::move(resume.positions),
      [&](SliceRun run) { fetch_kick_chat(net, video, std::move(run)); }, stored_from);
  apply_kickbot_rule(store);
  return ChatOutcome::Done;
}

}  // namespace

// In a version 7 UUID the first 12 hex digits are milliseconds since 1970 and the 13th is the
// version. "018f0000-0000-7..." has 018f00000000, which is 1713691951104 ms or 1713691951.104 s.
// Ids of another length or version give none.
std::optional<double> kick_start_from_id(std::string_view vod_id) {
  std::string hex;
  for (char c : vod_id)
    if (c != '-') hex += c;
  if (hex.size() != 32 || hex[12] != '7') return std::nullopt;
  uint64_t millis = 0;
  auto [end, ec] = std::from_chars(hex.data(), hex.data() + 12, millis, 16);
  // from_chars stops without an error at a character that is no hex digit, so the end must show
  // that all 12 were used.
  if (ec != std::errc() || end != hex.data() + 12) return std::nullopt;
  return double(millis) / 1000;
}

// Keeps a bulk gift from counting twice, once by its announcement and again by its single gifts.
// After an author's announcement of 5, that author's next 5 gift rows within 300 s of it become
// messages; a sixth stays a gift. This relies on the rows coming with the announcement before its
// singles.
void apply_gift_rule(ChatStore& store) {
  struct Bulk {
    double remaining;
    double time;
  };
  std::map<std::string, Bulk> bulks;
  std::vector<int64_t> singles;
  for (const auto& [id, m] : chat_rows_of_kind(store, ChatKind::Gift)) {
    if (chat_plain_text(m.parts).find(" is gifting ") != std::string::npos) {
      // A new announcement by the same author replaces what was left of the one before.
      bulks[m.author] = {m.amount.value_or(1), m.time};
    } else if (auto it = bulks.find(m.author);
               it != bulks.end() && it->second.remaining >= 1 && m.time - it->second.time <= 300) {
      it->second.remaining -= 1;
      singles.push_back(id);
    }
  }
  rekind_as_messages(store, singles);
}

// A renewal can appear both as the user's celebration and as the announcement account's text. When
// an announcement less than 120 s from the celebration's event_time mentions its author, the
// celebration becomes a message and the announcement remains the Sub. With an event at 500, an
// announcement at 560 matches and one at 620 doesn't. A celebration without a match stays a Sub.
void apply_kickbot_rule(ChatStore& store) {
  auto subs = chat_rows_of_kind(store, ChatKind::Sub);
  std::vector<std::pair<std::string, double>> announcements;
  for (const auto& [id, m] : subs)
    if (is_kickbot(m.author)) announcements.emplace_back(chat_plain_text(m.parts), m.time);
  std::vector<int64_t> celebrations;
  for (const auto& [id, m] : subs) {
    if (!m.event_time) continue;
    // The space at the end keeps "@ann" from matching inside "@anna".
    const std::string mention = "@" + m.author + " ";
    for (const auto& [text, time] : announcements)
      if (std::abs(time - *m.event_time) < 120 && text.find(mention) != std::string::npos) {
        celebrations.push_back(id);
        break;
      }
  }
  rekind_as_messages(store, celebrations);
}

ChatOutcome download_sliced_chat(const ChatNet& net, const Vod& vod, const CancelFlag& cancel, ChatStore& store,
                                 const ChatProgress& progress) {
  // A platform without a site, or with any reader but Kick's, takes the Twitch path.
  const Site* site = site_for(vod.platform);
  return site && site->chat == ChatReader::kick ? download_kick(net, vod, cancel, store, progress)
                                                : download_twitch(net, vod, cancel, store, progress);
}

}  // namespace larkspool
