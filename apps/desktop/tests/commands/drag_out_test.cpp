// Dragging clips and edits out, the program's side, on a real library without a window: the
// command's headers and refusals, the clips' jobs moved forward, the files' states and hand-
// outs as the drag source asks for them, the events made of its reports, and the drag
// picture. The drags themselves run against real receivers in the GUI test drag-out.
#include <png.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "apps/desktop/commands/drag_out/clip_drag.h"
#include "apps/desktop/commands/drag_out/drag_begin.h"
#include "apps/desktop/commands/drag_out/drag_events.h"
#include "apps/desktop/commands/drag_out/drag_files.h"
#include "apps/desktop/commands/drag_out/drag_picture.h"
#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/paths/paths.h"
#include "tests/support/scoped_env.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
namespace dragndrop = larkspool::dragndrop;
using larkspool::Json;
using larkspool::testing::ScopedEnv;

// One bad entry refuses the whole list instead of being skipped. A sign before the digits is
// accepted and order and duplicates survive, so "+5,-3,5" gives 5, -3, 5. The last two numeric
// cases sit on either side of INT64_MAX: the value itself parses, and one more is refused rather
// than wrapped.
TEST(DragHeaders, ClipIdsAreCommaSeparatedIntegersWithNothingElse) {
  using Ids = std::optional<std::vector<int64_t>>;
  struct Case {
    std::optional<std::string> header;
    Ids ids;
  } cases[] = {
      {"12,7,30", std::vector<int64_t>{12, 7, 30}},
      {"12, 7", std::nullopt},
      {"+5,-3,5", std::vector<int64_t>{5, -3, 5}},
      {"", std::nullopt},
      {"1,,2", std::nullopt},
      {"1,", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775807", std::vector<int64_t>{INT64_MAX}},
      {"9223372036854775808", std::nullopt},
      {"1\t", std::nullopt},
      {std::string("1\x01", 2), std::nullopt},
      {"0x10", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_clip_ids(c.header), c.ids) << c.header.value_or("(none)");
}

// A minus sign is refused outright, so "-1" can't wrap round to a huge unsigned number. UINT64_MAX
// still parses and one more gives none, the same answer as an absent header.
TEST(DragHeaders, TheDragNumberIsAnUnsignedNumberOrNone) {
  struct Case {
    std::optional<std::string> header;
    std::optional<uint64_t> number;
  } cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"seven", std::nullopt},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_drag_number(c.header), c.number) << c.header.value_or("(none)");
}

TEST(DragHeaders, OnlyExactlyOneMakesDragsWaitForTheirFiles) {
  for (auto [value, waits] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {"1", true}, {"1 ", false}, {"true", false}, {"", false}, {std::nullopt, false}}) {
    // The variable is set anew on each pass and the answers have to follow it within one process,
    // so the setting must be read at the call and not remembered from the first one.
    ScopedEnv env("LARKSPOOL_DRAG_WAITS", value);
    EXPECT_EQ(drags_wait_for_files(), waits) << value.value_or("unset");
    EXPECT_EQ(cmd_drag_before_made(), !waits);
  }
}

// One matching name among several is enough, and the extension's case doesn't matter. A dot in a
// folder name doesn't count, and neither does a leading dot: ".mp4" is a file name without an
// extension, as std::filesystem sees it, and "mp4" has no dot at all.
TEST(DragRules, TheEditorRuleIsWantedForMp4AndM4aNamesWhenTheSettingIsOn) {
  EXPECT_TRUE(check_file_extensions(true, {"a.mov", "b.MP4"}));
  EXPECT_TRUE(check_file_extensions(true, {"dir.x/b.m4a"}));
  EXPECT_FALSE(check_file_extensions(false, {"b.mp4"}));
  EXPECT_FALSE(check_file_extensions(true, {"a.mov", "b.wav", ".mp4", "..", "mp4"}));
}

// The window class is compared whole and without regard to case. It also outranks the path: when a
// class is given and differs, the executable isn't consulted, as the fifth case shows. The path
// decides just where there is no class.
TEST(DragRules, TheVideoEditorIsKnownByItsWindowClassOrExecutable) {
  struct Case {
    bool on;
    dragndrop::ReceiverInfo info;
    bool refused;
  } cases[] = {
      {true, {"resolve", std::nullopt}, true},
      {true, {"ReSolve", std::nullopt}, true},
      {true, {"resolver", std::nullopt}, false},
      {true, {std::nullopt, fs::path("/opt/resolve/bin/resolve")}, true},
      {true, {"dolphin", fs::path("/opt/resolve/bin/Resolve")}, false},
      {false, {"resolve", fs::path("/opt/resolve/bin/resolve")}, false},
  };
  for (const Case& c : cases) {
    // A fresh rule for each case, because is_video_editor also records a refusal in the rule it is
    // given. A shared one would carry the first case's refusal into the later ones.
    ReceiverRule rule;
    rule.rule_on = c.on;
    EXPECT_EQ(is_video_editor(rule, c.info), c.refused) << c.info.window_class.value_or("");
    EXPECT_EQ(rule.refused.load(), c.refused);
  }
}

// The ending is weighed first: a drag called off or brought back reports nothing, whatever else
// was set. Then delivery beats a failure text, and the text "Canceled" counts as no failure.
// finished_only is what remains for a drop elsewhere with no delivery, no failure and no file
// made.
TEST(DragRules, HowADragEndedBecomesTheEventsFields) {
  using dragndrop::Ending;
  struct Case {
    Ending ending;
    bool delivered;
    std::optional<std::string> failure;
    bool made;
    Json want;  // delivered, failed, finished_only, receiver
  } cases[] = {
      {Ending::CalledOff, true, "x", false, {false, nullptr, false, nullptr}},
      {Ending::Back, true, std::nullopt, false, {false, nullptr, false, nullptr}},
      {Ending::Nowhere, false, "Its file is gone.", false, {false, "Its file is gone.", false, nullptr}},
      {Ending::Nowhere, false, "Canceled", false, {false, nullptr, false, nullptr}},
      {Ending::Elsewhere, true, "dropped", false, {true, nullptr, false, nullptr}},
      {Ending::Elsewhere, false, "Its file is gone.", false, {false, "Its file is gone.", false, nullptr}},
      {Ending::Elsewhere, false, "Canceled", false, {false, nullptr, false, nullptr}},
      {Ending::Elsewhere, false, std::nullopt, true, {false, nullptr, false, nullptr}},
      {Ending::Elsewhere, false, std::nullopt, false, {false, nullptr, true, "Dolphin"}},
  };
  for (const Case& c : cases) {
    // The receiver's name is passed in for each case, so the nulls in the table prove that it
    // reaches the event only together with finished_only.
    DragEnded e = drag_ended_fields(c.ending, c.delivered, c.failure, c.made, std::string("Dolphin"));
    Json got = drag_ended_json(e);
    EXPECT_EQ((Json{got["delivered"], got["failed"], got["finished_only"], got["receiver"]}), c.want)
        << int(c.ending) << " " << c.failure.value_or("");
  }
  DragEnded e;
  e.drag = 7;
  e.resolve = ResolveHint::refused;
  // The text is compared, not the parsed values, so this also fixes the order of the keys and that
  // unset fields are sent as null instead of being left out.
  EXPECT_EQ(drag_ended_json(e).dump(),
            R"({"drag":7,"delivered":false,"failed":null,"finished_only":false,"receiver":null,"resolve":"refused"})");
}

// A PNG written by libpng from 8-bit pixels in `format`.
std::string png_of(uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& pixels,
                   const std::vector<uint8_t>& colormap = {}) {
  // Zeroing the struct matters: libpng's simplified API expects the opaque pointer to be null and
  // the version to be set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  // A colormap entry here is RGBA, four bytes, so the eight bytes of the palette test below make
  // two entries. An empty colormap gives 0.
  image.colormap_entries = uint32_t(colormap.size() / 4);
  // Two passes: with a null buffer libpng just reports the bytes it needs in size, and the second
  // call writes them. The row stride of 0 means that the rows are packed without padding.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                        colormap.empty() ? nullptr : colormap.data()));
  // The second call sets size to the bytes really written, so the string is cut to that and
  // carries no trailing zeros.
  out.resize(size);
  return out;
}

// The row offset is added in bytes, before the cast, because cairo's stride is a byte count and
// may be larger than the width times four. ARGB32 pixels are native-endian 32-bit values, so
// reading them whole gives alpha in the top byte on any machine.
uint32_t pixel(cairo_surface_t* s, int x, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

TEST(DragIcon, PicturesArriveAsPremultipliedArgbAndWhatDoesNotDecodeGivesNone) {
  // RGBA: half-transparent red and opaque blue.
  cairo_surface_t* s = make_drag_icon(png_of(2, 1, PNG_FORMAT_RGBA, {200, 100, 50, 128, 0, 0, 255, 255}));
  ASSERT_TRUE(s);
  // Each colour is scaled by alpha / 255, as cairo expects: 200 * 128 / 255 is about 100.4 and
  // becomes 100, 100 becomes 50 and 50 becomes 25. Unscaled colours would be drawn too bright.
  EXPECT_EQ(pixel(s, 0, 0), (128u << 24) | (100u << 16) | (50u << 8) | 25u);
  EXPECT_EQ(pixel(s, 1, 0), 0xff0000ffu);
  cairo_surface_destroy(s);
  // Gray with alpha, and a palette picture.
  s = make_drag_icon(png_of(1, 1, PNG_FORMAT_GA, {100, 51}));
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(s, 0, 0), (51u << 24) | (20u << 16) | (20u << 8) | 20u);
  cairo_surface_destroy(s);
  // The pixels are palette indexes, 1 then 0. The first pixel is therefore the second entry, 10,
  // 20, 30 or 0x0a141e, and the second one is black. The swapped order would expose a decoder that
  // ignored the indexes.
  s = make_drag_icon(png_of(2, 1, PNG_FORMAT_RGBA_COLORMAP, {1, 0}, {0, 0, 0, 255, 10, 20, 30, 255}));
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(s, 0, 0), 0xff0a141eu);
  EXPECT_EQ(pixel(s, 1, 0), 0xff000000u);
  cairo_surface_destroy(s);
  // An opaque RGB picture shows as it is.
  s = make_drag_icon(png_of(1, 1, PNG_FORMAT_RGB, {1, 2, 3}));
  ASSERT_TRUE(s);
  EXPECT_EQ(pixel(s, 0, 0), 0xff010203u);
  cairo_surface_destroy(s);

  s = make_drag_icon(built_in_drag_picture());
  ASSERT_TRUE(s);
  EXPECT_EQ(cairo_image_surface_get_width(s), 64);
  EXPECT_EQ(cairo_image_surface_get_height(s), 64);
  cairo_surface_destroy(s);
  // The byte count pins the built-in picture: replacing it with one of another length has to
  // change this number too.
  EXPECT_EQ(built_in_drag_picture().size(), 1390u);

  // Input that doesn't decode gives a null surface, not an empty one, so callers have to test for
  // it before using or destroying the icon.
  EXPECT_EQ(make_drag_icon(""), nullptr);
  EXPECT_EQ(make_drag_icon("\xff\xd8\xff\xe0 a JPEG"), nullptr);
  // A picture wider than an icon may be is not decoded on the GTK thread.
  EXPECT_EQ(make_drag_icon(png_of(drag_icon_limit + 1, 1, PNG_FORMAT_GRAY, std::vector<uint8_t>(drag_icon_limit + 1))),
            nullptr);
  // The limit is inclusive: a picture exactly drag_icon_limit wide is still decoded, and one pixel
  // more is refused.
  EXPECT_NE(make_drag_icon(png_of(drag_icon_limit, 1, PNG_FORMAT_GRAY, std::vector<uint8_t>(drag_icon_limit))),
            nullptr);
}

class DragOut : public AppStateTest {
protected:
  larkspool::ManualClock clock;
  // This initialiser runs before the constructor's body, so the VOD already exists when the event
  // sink is attached.
  int64_t vod = add_listed_vod({.title = "Big play"});
  DragOut() { state->events = events.sink(); }

  // A clip on the VOD's bar with its render ready (file made when `made`) or waiting.
  int64_t clip(const std::string& title, bool ready, bool made = true) {
    int64_t c = larkspool::insert_clip(lib, title, whole_clip(vod), clock);
    larkspool::insert_root_piece(lib, c, vod, 0, 5 * larkspool::flicks_per_second, "", {});
    if (!ready) return c;
    // The make number and extension have to agree with those in render_of, since both are part of
    // the path. If they differ, the row would point at a file that clip() didn't write.
    lib.prepare("UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 1 WHERE clip_id = ?1").bind_all(c).run();
    // Without the file the row still says ready. That is the state of a render whose file has
    // disappeared, which the refusals below rely on.
    if (made) {
      fs::create_directories(larkspool::clips_folder(folders.storage));
      larkspool::write_file_atomic(render_of(c), "rendered");
    }
    return c;
  }
  fs::path render_of(int64_t c) { return larkspool::clip_render_path(folders.storage, c, 1, "mp4"); }
  int64_t handed_out(int64_t c) { return one("SELECT handed_out FROM renders WHERE clip_id = ?1", c); }
  // Two names with the same inode on one file system are the same file, which is how a test tells
  // a hard link from a copy.
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  }

  // drag_clip as the page sends it: the picture as the body, the ids and number as headers.
  Answered drag(std::optional<std::string> ids, std::string body = "") {
    larkspool::shell::InvokeRequest req;
    req.command = "drag_clip";
    req.body = std::move(body);
    // With no ids the header is left out altogether, which is a different request from one with an
    // empty header.
    if (ids) req.headers.emplace_back("clip", *ids);
    req.headers.emplace_back("drag", "7");
    return call_on_gtk(std::move(req));
  }
  std::vector<int64_t> queue() {
    return state->jobs->clips.inspect(
        [](const LaneState<int64_t>& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  }
  // Built without a hold, so a test that looks at clip_drags has to set d->hold itself.
  std::shared_ptr<ClipDrag> clip_drag(std::vector<Handout> handouts) {
    auto d = std::make_shared<ClipDrag>();
    d->state = state;
    d->handouts = std::move(handouts);
    return d;
  }
};

TEST_F(DragOut, ThePicturesPngElseTheClipsThumbnailElseTheBuiltInOne) {
  std::string png = png_of(1, 1, PNG_FORMAT_GRAY, {7});
  fs::path thumb = larkspool::clip_thumb_path(folders.storage, 5);
  EXPECT_EQ(choose_drag_picture(png, thumb), png);
  // The sent bytes start like a JPEG, so they are passed over, and as no thumbnail has been
  // written yet the built-in picture is what remains.
  EXPECT_EQ(choose_drag_picture("\xff\xd8\xff\xe0", thumb), built_in_drag_picture());
  fs::create_directories(thumb.parent_path());
  larkspool::write_file_atomic(thumb, "the thumbnail");
  // The stored thumbnail is handed on unchecked: this one is plain text and comes back as it is.
  // Just the picture sent by the page has to look like a PNG.
  EXPECT_EQ(choose_drag_picture(std::nullopt, thumb), "the thumbnail");
  EXPECT_EQ(choose_drag_picture("\xff\xd8\xff\xe0", thumb), "the thumbnail");
  // Exactly 2 MiB, counting the four signature bytes, is too big, and one byte less is accepted.
  // The rest is zeros and no valid PNG, so the choice goes by the first bytes and the size without
  // decoding anything.
  std::string big = "\x89PNG" + std::string(2'097'152 - 4, '\0');
  EXPECT_EQ(choose_drag_picture(big, thumb), "the thumbnail");
  big.pop_back();
  EXPECT_EQ(choose_drag_picture(big, thumb), big);
}

TEST_F(DragOut, RefusalsComeBeforeAnythingIsMovedOrHeld) {
  int64_t made = clip("Made", true), waiting = clip("Waiting", false), gone = clip("Gone", true, false);
  // The waiting clip stands between two other jobs, so if a refused drag had moved it to the
  // front, the queue check at the end would show it.
  for (int64_t id : {int64_t(9), waiting, int64_t(5)}) push_job(state->jobs->clips, id);
  EXPECT_EQ(drag(std::nullopt).body, "No clip named.");
  EXPECT_EQ(drag(std::to_string(made) + ", " + std::to_string(waiting)).body, "No clip named.");
  {
    // A clip that isn't made is refused just while drags wait for their files. Without this
    // setting the same request goes on and moves the job, as the next test shows.
    ScopedEnv env("LARKSPOOL_DRAG_WAITS", "1");
    EXPECT_EQ(drag(std::to_string(made) + "," + std::to_string(waiting)).body, "That clip's file isn't made yet.");
    EXPECT_EQ(drag(std::to_string(gone)).body, "Couldn't make the clip: Its file is gone.");
    EXPECT_EQ(drag("99999").body, "Couldn't make the clip: That clip is gone.");
  }
  EXPECT_EQ(queue(), (std::vector<int64_t>{9, waiting, 5}));
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty());
}

TEST_F(DragOut, QueuedClipsMoveToTheFrontInDragOrderAndAnUnstartedDragLetsGoOfItsHold) {
  int64_t a = clip("A", false), b = clip("B", false), c = clip("C", false), made = clip("Made", true);
  for (int64_t id : {int64_t(1000), a, int64_t(1001), b, c}) push_job(state->jobs->clips, id);
  // No window here: the drag is refused once everything before it is done.
  Answered got =
      drag(std::to_string(c) + "," + std::to_string(made) + "," + std::to_string(a) + "," + std::to_string(b));
  EXPECT_EQ(got.status, 400);
  EXPECT_EQ(got.body, "no window labelled");
  // The header names c, made, a, b. The made clip has no job and is skipped, the other three come
  // to the front in the header's order, and 1000 and 1001 keep their order behind them.
  EXPECT_EQ(queue(), (std::vector<int64_t>{c, a, b, 1000, 1001}));
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty()) << "the hold went with the request";
  EXPECT_TRUE(events.named("drag-ended").empty());
}

TEST_F(DragOut, AMadeClipGoesOutAsALinkInItsFolderReusedByTheNextDrag) {
  int64_t c = clip("Made", true), waiting = clip("Waiting", false);
  auto d = clip_drag({{c, "Big play 0-5.mp4"}, {waiting, "Waiting.mp4"}, {99999, "Clip.mp4"}});
  std::vector<dragndrop::FileStatus> states = clip_drag_states(*d);
  ASSERT_EQ(states.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<dragndrop::Ready>(states[0]));
  fs::path handed = std::get<dragndrop::Ready>(states[0]).path;
  EXPECT_EQ(handed, larkspool::clip_folder(folders.storage, c) / "Big play 0-5.mp4");
  // The handed-out name is a second hard link to the render, so dragging costs no copy and the
  // receiver sees the readable name.
  EXPECT_EQ(inode(handed), inode(render_of(c)));
  EXPECT_TRUE(std::holds_alternative<dragndrop::Pending>(states[1]));
  EXPECT_EQ(std::get<dragndrop::Failed>(states[2]).message, "That clip is gone.");
  EXPECT_EQ(handed_out(c), 0) << "recorded when a receiver takes it";
  // Asking again has to find the existing link. Making a new one each time would fail on the taken
  // name or fill the folder with variants.
  EXPECT_EQ(std::get<dragndrop::Ready>(clip_drag_states(*d)[0]).path, handed);

  // A provider reads its own entry; a missing one is a clip that is gone.
  StateCheck check =
      std::make_shared<const std::function<std::vector<dragndrop::FileStatus>()>>([d] { return clip_drag_states(*d); });
  MakingCallback none = std::make_shared<const std::function<void()>>([] {});
  // The last argument is the provider's place in the list that check returns. Place 3 is past the
  // three entries and has to give a failure, not a read beyond the end.
  EXPECT_EQ(std::get<dragndrop::Ready>(DragFileProvider(state, c, "x.mp4", check, none, 0).status()).path, handed);
  EXPECT_EQ(std::get<dragndrop::Failed>(DragFileProvider(state, c, "x.mp4", check, none, 3).status()).message,
            "That clip is gone.");
}

TEST_F(DragOut, WithTheLibraryBusyAFileCountsAsNotMadeWithoutWaitingLong) {
  int64_t c = clip("Made", true);
  // The same clip is listed twice so that two lookups meet the held lock.
  auto d = clip_drag({{c, "a.mp4"}, {c, "a.mp4"}});
  std::atomic<bool> holding{false}, let_go{false};
  std::thread other([&] {
    auto held = state->write_library.lock();
    // Set after the lock is taken, so the measured call can't start while the library is still
    // free.
    holding = true;
    while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto start = std::chrono::steady_clock::now();
  std::vector<dragndrop::FileStatus> states = clip_drag_states(*d);
  auto took = std::chrono::steady_clock::now() - start;
  // The helper thread is released and joined before the checks, because destroying a std::thread
  // that is still joinable ends the whole program.
  let_go = true;
  other.join();
  EXPECT_TRUE(std::holds_alternative<dragndrop::Pending>(states[0]));
  EXPECT_TRUE(std::holds_alternative<dragndrop::Pending>(states[1]));
  EXPECT_LT(took, std::chrono::milliseconds(1000)) << "two clips, 50 ms each";
  // The lower bound shows that the second file waited its own 50 ms, and that the first timeout
  // wasn't taken as the answer for both.
  EXPECT_GE(took, std::chrono::milliseconds(100));
}

TEST_F(DragOut, TheDragsReportsBecomeItsEventsCountsAndRecords) {
  int64_t c = clip("Made", true), waiting = clip("Waiting", false);
  auto d = clip_drag({{c, "a.mp4"}, {waiting, "b.mp4"}});
  d->hold = hold_clip_files(state->jobs, {c, waiting});
  auto rule = std::make_shared<ReceiverRule>();
  dragndrop::EventCallback on = clip_drag_events(d, 7, rule);

  DragMaking making(state, 7, {c, waiting});
  making();
  making();
  // Two calls give one event, so the callback reports once per drag. It counts the clips still to
  // be made: c is ready, which leaves 1.
  EXPECT_EQ(events.named("drag-making"), (std::vector<Json>{Json{{"drag", 7}, {"making", 1}}}));

  (*on)(dragndrop::DropPerformed{});
  (*on)(dragndrop::DropPerformed{});
  // The second drop report adds nothing. Counting it would leave a wait behind once the drag's end
  // had taken one off.
  EXPECT_EQ((*state->jobs->drop_waits.lock()), (std::map<int64_t, int>{{c, 1}, {waiting, 1}}));
  dragndrop::Outcome o;
  o.ending = dragndrop::Ending::Elsewhere;
  o.delivered = true;
  o.made = true;
  (*on)(dragndrop::Ended{o});
  EXPECT_TRUE(state->jobs->drop_waits.lock()->empty());
  // The test still owns the ClipDrag here, so the end of the drag must have released the hold
  // itself and not left that to the destructor.
  EXPECT_TRUE(state->jobs->clip_drags.lock()->empty());
  EXPECT_EQ(handed_out(c), 1);
  EXPECT_EQ(handed_out(waiting), 1);
  EXPECT_EQ(events.named("drag-ended"),
            (std::vector<Json>{Json::parse(
                R"({"drag":7,"delivered":true,"failed":null,"finished_only":false,"receiver":null,"resolve":null})")}));
}

// A hidden clip's job is listed only while a drop waits for it.
TEST_F(DragOut, AnEndedDragTakesOffOnlyTheWaitsOfItsOwnClips) {
  int64_t twice = clip("Twice", false), other = clip("Other", false);
  lib.prepare("UPDATE clips SET shown = 0 WHERE id IN (?1, ?2)").bind_all(twice, other).run();
  for (int64_t id : {twice, other}) push_job(state->jobs->clips, id);
  auto listed = [&] {
    std::vector<int64_t> ids;
    for (const Json& j : call("list_jobs").json()) ids.push_back(j["id"].get<int64_t>());
    return ids;
  };
  auto a = clip_drag({{twice, "a.mp4"}, {twice, "a.mp4"}});
  auto b = clip_drag({{other, "b.mp4"}});
  dragndrop::EventCallback on_a = clip_drag_events(a, 1, std::make_shared<ReceiverRule>());
  dragndrop::EventCallback on_b = clip_drag_events(b, 2, std::make_shared<ReceiverRule>());
  (*on_a)(dragndrop::DropPerformed{});
  (*on_b)(dragndrop::DropPerformed{});
  // Waits are counted per file in the drag, not per clip: the clip listed twice counts 2. The end
  // of the drag has to take off the same number.
  EXPECT_EQ((*state->jobs->drop_waits.lock()), (std::map<int64_t, int>{{twice, 2}, {other, 1}}));
  EXPECT_EQ(listed(), (std::vector<int64_t>{twice, other}));

  dragndrop::Outcome o;
  o.ending = dragndrop::Ending::Elsewhere;
  (*on_a)(dragndrop::Ended{o});
  // A count that reaches zero is erased, not kept as 0, and the other drag's wait stays. Even an
  // end without delivery takes the waits off.
  EXPECT_EQ((*state->jobs->drop_waits.lock()), (std::map<int64_t, int>{{other, 1}}));
  EXPECT_EQ(listed(), (std::vector<int64_t>{other}));
  (*on_b)(dragndrop::Ended{o});
  EXPECT_TRUE(state->jobs->drop_waits.lock()->empty());
  EXPECT_TRUE(listed().empty());
}

TEST_F(DragOut, ARefusedEditorIsReportedAndCopiedFilesAreNotRecorded) {
  int64_t c = clip("Made", true);
  auto rule = std::make_shared<ReceiverRule>();
  rule->rule_on = true;
  // Set by hand to what is_video_editor leaves in the rule after refusing a receiver.
  rule->refused = true;
  dragndrop::Outcome o;
  o.ending = dragndrop::Ending::Elsewhere;
  // A refusal replaces the failure: the event carries resolve "refused" and a null failed, and
  // this text must not show up in it.
  o.failure = dragndrop::Failure{dragndrop::Failure::Kind::Failed, "ignored"};
  (*clip_drag_events(clip_drag({{c, "a.mp4"}}), std::nullopt, rule))(dragndrop::Ended{o});
  o = {};
  o.ending = dragndrop::Ending::Elsewhere;
  o.delivered = o.copied = o.made = true;
  (*clip_drag_events(clip_drag({{c, "a.mp4"}}), 3, std::make_shared<ReceiverRule>()))(dragndrop::Ended{o});
  // Delivered but copied, so the clip isn't marked as handed out. The earlier delivery without
  // copied set did mark it.
  EXPECT_EQ(handed_out(c), 0);
  auto ended = events.named("drag-ended");
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(
      ended[0],
      Json::parse(
          R"({"drag":null,"delivered":false,"failed":null,"finished_only":false,"receiver":null,"resolve":"refused"})"));
  EXPECT_EQ(ended[1]["delivered"], true);
}

}  // namespace
}  // namespace larkspool::desktop::testing
