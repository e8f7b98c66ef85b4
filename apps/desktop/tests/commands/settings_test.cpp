/*
 * Exercises the commands that keep small JSON files in the data folder (settings, choices,
 * playable formats), and those that report missing clip codecs, folder sizes and the data folder
 * itself. Most tests go through `call`, as the page does, so the reading of arguments and the
 * wording of refusals are covered together with the command. What was written is then read back
 * from disk, often byte for byte, to show that a refused or empty change leaves the file alone.
 * Programs from outside, ffmpeg and the folder opener, are replaced by shell scripts that leave a
 * trace of having run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "apps/desktop/commands/settings/settings.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/files.h"
#include "core/sites/playable.h"
#include "tests/support/scoped_env.h"

using namespace larkspool::desktop;
using larkspool::Json;
using larkspool::desktop::testing::Answered;
using larkspool::desktop::testing::AppStateTest;

namespace {

// The answer's exact text, so the order of its fifteen members matters as well as their values.
constexpr const char* default_record =
    R"({"device":"cpu","theme":"system","emote_providers":[{"id":"7tv","on":false},{"id":"bttv","on":false},)"
    R"({"id":"ffz","on":false}],"video_height":null,"clip_format":"mp4","clip_codec":"h264","clip_quality":"standard",)"
    R"("key_bindings":{},"show_keys":false,"ask_for_annotations":true,"load_cast_pictures":true,)"
    R"("ask_before_downloading":true,"suggest_mov_for_resolve":true,"use_wrenfeed":"ask","ask_to_use_wrenfeed":true})";

struct Settings : AppStateTest {
  fs::path file = folders.data / "settings.json";
  // Returns what the file holds, not what the command answered. The status is checked with EXPECT
  // because gtest's ASSERT can't be used in a function that returns a value.
  Json set(Json record) {
    auto a = call("set_settings", {{"settings", record}});
    EXPECT_EQ(a.status, 200) << a.body;
    return Json::parse(larkspool::read_file(file));
  }
};

TEST_F(Settings, AChangeIsFilledInAndMadeToAgree) {
  struct Case {
    Json sent;
    Json expected;  // members of the written record
  };
  // A codec that is sent decides the format: h264 with mov comes back as mp4. A mov sent alone
  // gets dnxhr and the quality proxy, even right after prores was stored, so members left out
  // don't come from the previous record. "never" and asking about it exclude each other, whichever
  // of the two was sent. Among the providers the first "ffz" wins, "FFZ" is dropped as unknown,
  // and the absent bttv is added at the end, switched off.
  const Case cases[] = {
      {{{"clip_codec", "prores"}}, {{"clip_format", "mov"}, {"clip_quality", "standard"}, {"theme", "system"}}},
      {{{"clip_format", "mov"}}, {{"clip_codec", "dnxhr"}, {"clip_quality", "proxy"}, {"clip_format", "mov"}}},
      {{{"clip_codec", "h264"}, {"clip_format", "mov"}}, {{"clip_format", "mp4"}}},
      {{{"clip_codec", "dnxhr"}, {"clip_quality", "high"}}, {{"clip_quality", "high"}}},
      {{{"use_wrenfeed", "never"}, {"ask_to_use_wrenfeed", true}}, {{"ask_to_use_wrenfeed", false}}},
      {{{"ask_to_use_wrenfeed", false}}, {{"use_wrenfeed", "never"}, {"ask_to_use_wrenfeed", false}}},
      {{{"emote_providers", Json::parse(R"([{"id":"ffz","on":true},{"id":"FFZ","on":true},)"
                                        R"({"id":"ffz","on":false},{"id":"7tv","on":true}])")}},
       {{"emote_providers",
         Json::parse(R"([{"id":"ffz","on":true},{"id":"7tv","on":true},{"id":"bttv","on":false}])")}}},
      {{{"zoom", 2}, {"video_height", 720}}, {{"video_height", 720}}},
  };
  for (const auto& c : cases) {
    Json written = set(c.sent);
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
      EXPECT_EQ(written[it.key()], it.value()) << c.sent.dump() << " " << it.key();
    EXPECT_FALSE(written.contains("zoom"));
    // The whole record is written whatever was sent: the fifteen members of default_record,
    // without the unknown "zoom".
    EXPECT_EQ(written.size(), 15u);
    EXPECT_EQ(call("get_settings").json(), written) << c.sent.dump();
  }
}

TEST_F(Settings, ARefusedChangeLeavesTheFileByteForByte) {
  set({{"theme", "dark"}});
  // The theme was set to dark first, so a refusal that wrote the defaults would show as a
  // difference.
  std::string before = larkspool::read_file(file);
  // Each entry breaks another rule: an unknown word, null for a boolean, a negative and a
  // fractional height, a provider without "on", a key that isn't a string, and a device in the
  // wrong case.
  for (const char* bad :
       {R"({"theme":"blue"})", R"({"show_keys":null})", R"({"video_height":-1})", R"({"video_height":1.5})",
        R"({"emote_providers":[{"id":"7tv"}]})", R"({"key_bindings":{"play":["k",3]}})", R"({"device":"GPU"})"}) {
    auto a = call("set_settings", {{"settings", Json::parse(bad)}});
    EXPECT_EQ(a.status, 400) << bad;
    EXPECT_TRUE(a.body.starts_with("invalid args `settings` for command `set_settings`: ")) << a.body;
    EXPECT_EQ(larkspool::read_file(file), before) << bad;
  }
  // The refusal also quotes the value it couldn't take.
  EXPECT_NE(call("set_settings", {{"settings", Json::parse(R"({"theme":"blue"})")}}).body.find("`blue`"),
            std::string::npos);
}

TEST_F(Settings, TheDefaultsAreThirtyLinesAndTheResetDeletesTheFile) {
  set(Json::object());
  std::string text = larkspool::read_file(file);
  // The braces take 2 lines, device and theme 2, the provider list 2 for its brackets and 3 × 4
  // for its entries, and the other twelve members one each: 2 + 2 + 14 + 12 = 30. The last line
  // has no newline, which leaves 29.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 29);
  EXPECT_TRUE(text.starts_with("{\n  \"device\": \"cpu\",\n"));
  EXPECT_TRUE(text.ends_with("\n}"));
  EXPECT_FALSE(fs::exists(folders.data / "settings.tmp"));

  for (int i = 0; i < 2; ++i) {  // the second time there is no file
    auto a = call("reset_settings");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, default_record);
    EXPECT_FALSE(fs::exists(file));
  }
  // A file that can't be parsed gives the defaults instead of an error, just like a missing one.
  std::ofstream(file) << "{not json";
  EXPECT_EQ(call("get_settings").body, default_record);
}

struct Choices : AppStateTest {
  // Shared with the application, so a test can fill in entries or look up the file of the very
  // object that the commands work on.
  std::shared_ptr<KeptChoices> choices = std::make_shared<KeptChoices>();
  Choices() {
    choices->file = folders.data / "choices.json";
    app.manage(choices);
  }
  Answered keep(const std::string& key, const std::string& value) {
    return call("keep_choice", {{"key", key}, {"value", value}});
  }
};

TEST_F(Choices, LimitsCountBytes) {
  struct Case {
    std::string key, value;
    std::string refusal_end;  // empty: kept
  };
  // 34 characters of three bytes each make 102 bytes. A limit of 100 counted in characters would
  // let this key through.
  std::string three_byte(34 * 3, 'x');
  for (size_t i = 0; i < 34; ++i) three_byte.replace(i * 3, 3, "\xe2\x82\xac");
  // The first case sits exactly on both limits, 100 bytes for a key and 4096 for a value; the next
  // two go over by one, each on one side only.
  const Case cases[] = {
      {std::string(100, 'k'), std::string(4096, 'v'), ""},
      {std::string(101, 'k'), "abcde", "(5 bytes under a 101-byte key)"},
      {"abc", std::string(4097, 'v'), "(4097 bytes under a 3-byte key)"},
      {three_byte, "1", "(1 bytes under a 102-byte key)"},
  };
  for (const auto& c : cases) {
    auto a = keep(c.key, c.value);
    if (c.refusal_end.empty()) {
      EXPECT_EQ(a.status, 200) << a.body;
    } else {
      EXPECT_EQ(a.status, 400);
      EXPECT_EQ(a.body, "a choice too long, or one too many, to keep " + c.refusal_end);
    }
  }
  // Of the four pairs only the first was kept, so a refused pair doesn't stay in memory either.
  EXPECT_EQ(call("kept_choices").json().size(), 1u);
}

TEST_F(Choices, TheFileHoldsTheWholeMapAndAnUnchangedPairWritesNothing) {
  EXPECT_EQ(keep("volume", "0.5").status, 200);
  EXPECT_EQ(larkspool::read_file(choices->file), "{\n  \"volume\": \"0.5\"\n}");
  EXPECT_EQ(keep("a\"b", "x\ny").status, 200);
  // The keys are in sorted order, not in the order they were kept, and the quote and the newline
  // are escaped.
  EXPECT_EQ(larkspool::read_file(choices->file), "{\n  \"a\\\"b\": \"x\\ny\",\n  \"volume\": \"0.5\"\n}");
  EXPECT_FALSE(fs::exists(folders.data / "choices.tmp"));

  // With the file gone, any write would bring it back, so its absence afterwards shows that the
  // equal pair was recognised. The choices are then still answered from memory.
  fs::remove(choices->file);
  EXPECT_EQ(keep("volume", "0.5").status, 200);
  EXPECT_FALSE(fs::exists(choices->file));  // nothing changed, nothing written
  EXPECT_EQ(call("kept_choices").body, R"({"a\"b":"x\ny","volume":"0.5"})");
}

TEST_F(Choices, TwoHundredPairsRefuseANewKeyButTakeANewValue) {
  // Filled in directly, with the keys k1000 to k1199, which brings the map to its limit without
  // writing a file.
  for (int i = 0; i < 200; ++i) choices->entries["k" + std::to_string(1000 + i)] = "v";
  EXPECT_EQ(keep("new", "v").status, 400);
  // Replacing a value doesn't add a pair, so it is allowed at the limit, and the write that
  // follows puts all 200 pairs in the file.
  EXPECT_EQ(keep("k1000", "changed").status, 200);
  auto written = Json::parse(larkspool::read_file(choices->file));
  EXPECT_EQ(written.size(), 200u);
  EXPECT_EQ(written["k1000"], "changed");
}

// An ffmpeg that lists `encoders` and counts its starts in `starts`.
void fake_ffmpeg(const fs::path& program, const std::vector<std::string>& encoders, const fs::path& starts) {
  fs::create_directories(program.parent_path());
  std::string script = "#!/bin/sh\necho x >> '" + starts.string() + "'\necho 'Encoders:'\necho ' ------'\n";
  // Laid out like ffmpeg's own list: flags, name, description. The audio encoders get the V flag
  // too, and the last case still counts them as present, so it is the name that matters.
  for (const auto& e : encoders) script += "echo ' V..... " + e + "  some encoder'\n";
  larkspool::write_file_atomic(program, script);
  ::chmod(program.c_str(), 0755);
}

// A file that doesn't exist counts as zero lines, which here means that the program was never
// started.
size_t lines_of(const fs::path& p) {
  auto t = larkspool::read_file_if_exists(p);
  return t ? std::count(t->begin(), t->end(), '\n') : 0;
}

TEST_F(AppStateTest, MissingClipCodecsFollowTheEncoderList) {
  fs::path ffmpeg = folders.storage / "bin" / "ffmpeg", starts = dir / "starts";
  struct Case {
    std::vector<std::string> encoders;
    std::string missing;
  };
  // A codec needs its picture encoder and a sound encoder: without pcm_s16le both dnxhr and prores
  // are missing, without aac both h264 and h265. "libx264rgb" doesn't stand in for "libx264", so
  // names are compared whole.
  const Case cases[] = {
      {{"libx264", "libx265", "aac", "dnxhd", "prores_ks"}, R"(["dnxhr","prores"])"},
      {{"libx264", "libx265", "dnxhd", "prores_ks", "pcm_s16le"}, R"(["h264","h265"])"},
      {{"libx264rgb", "libx265", "aac", "dnxhd", "prores_ks", "pcm_s16le"}, R"(["h264"])"},
      {{"libx264", "libx265", "aac", "dnxhd", "prores_ks", "pcm_s16le"}, "[]"},
  };
  size_t started = 0;
  for (const auto& c : cases) {
    fake_ffmpeg(ffmpeg, c.encoders, starts);
    std::string expected = R"({"missing":)" + c.missing + R"(,"own":true})";
    EXPECT_EQ(call("missing_clip_codecs").body, expected);
    EXPECT_EQ(call("missing_clip_codecs").body, expected);
    // Each case writes a new program, which has to be asked again, while the second call on the
    // same one is answered without a start. The count therefore rises by one per case, to four in
    // the end.
    EXPECT_EQ(lines_of(starts), ++started) << "two calls on one file start ffmpeg once";
  }
}

TEST_F(AppStateTest, PlayableIsWrittenCompactAndRefusedWhole) {
  fs::path file = folders.data / "playable.json";
  // "aac" is also accepted as an object with that one key and null, and is written back as the
  // plain word. The unknown "x" is dropped, and video comes before audio whatever order was sent.
  auto a = call(
      "set_playable",
      {{"playable", Json::parse(R"({"audio":["opus","aac"],"video":[["vp9","opus"],["h264",{"aac":null}]],"x":1})")}});
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(larkspool::read_file(file), R"({"video":[["vp9","opus"],["h264","aac"]],"audio":["opus","aac"]})");
  EXPECT_FALSE(fs::exists(folders.data / "playable.tmp"));

  std::string before = larkspool::read_file(file);
  // Refused in turn for a pair of three, a codec in capitals, a missing audio list, and a value
  // that is no record at all.
  for (const char* bad : {R"({"video":[["h264","aac","mp3"]],"audio":[]})", R"({"video":[["H264","aac"]],"audio":[]})",
                          R"({"video":[]})", R"("h264")"}) {
    auto r = call("set_playable", {{"playable", Json::parse(bad)}});
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.body.starts_with("invalid args `playable` for command `set_playable`: ")) << r.body;
    EXPECT_EQ(larkspool::read_file(file), before);
  }
  // The two lists may also come as a plain array, video and audio by position. Empty lists are
  // valid and load as an empty Playable.
  EXPECT_EQ(call("set_playable", {{"playable", Json::parse(R"([[],[]])")}}).status, 200);
  EXPECT_EQ(larkspool::load_playable(file), larkspool::Playable{});
}

TEST_F(AppStateTest, SizesCountTheCacheFoldersAndTheMedia) {
  // Nothing has been put in these folders yet, and the size is then 0 and not an error.
  EXPECT_EQ(call("media_size").body, "0");
  EXPECT_EQ(call("cache_size").body, "0");
  auto put = [&](const fs::path& f, size_t n) {
    fs::create_directories(f.parent_path());
    larkspool::write_file_atomic(f, std::string(n, 'c'));
  };
  put(folders.storage / "media" / "1.mp4", 10);
  // Seven files of 100 bytes but an expected cache of 600: one of these folders isn't counted. The
  // 10 bytes of media are left out as well.
  for (const char* f : {"bin/yt-dlp", "models/a/b", "gpu/lib/x.so", "gpu.partial/y", "emotes/e", "work/w", "thumbs/t"})
    put(folders.storage / f, 100);
  EXPECT_EQ(call("media_size").body, "10");
  EXPECT_EQ(call("cache_size").body, "600");
  EXPECT_EQ(call("data_dir").json(), folders.data.string());
}

// The desktop's default program for folders, as GIO finds it in this test's own XDG folders:
// a script that writes what it was asked to open.
struct FolderOpener : AppStateTest {
  fs::path opened = dir / "opened";
  larkspool::testing::ScopedEnv data{"XDG_DATA_HOME", (dir / "xdg-data").string()};
  larkspool::testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "xdg-config").string()};
  // Only the test's folders: the machine's own opener for folders stays out of reach.
  larkspool::testing::ScopedEnv data_dirs{"XDG_DATA_DIRS", (dir / "xdg-none").string()};
  larkspool::testing::ScopedEnv config_dirs{"XDG_CONFIG_DIRS", (dir / "xdg-none").string()};

  // Called only by the test that needs an opener. Without it, the XDG folders hold no program for
  // folders, which is how the other test gets its error.
  void install_opener() {
    fs::path program = dir / "opener.sh";
    // The script writes to a second name and then renames it. The test waits for `opened` to exist
    // and reads it at once, so the file must never be there half written.
    larkspool::write_file_atomic(program, "#!/bin/sh\nprintf '%s' \"$1\" > " + opened.string() + ".new && mv " +
                                              opened.string() + ".new " + opened.string() + "\n");
    fs::permissions(program, fs::perms(0755));
    fs::create_directories(dir / "xdg-data/applications");
    // GIO needs both files: this entry says how to start the program and that it takes folders,
    // and mimeapps.list below makes it the default for them.
    larkspool::write_file_atomic(dir / "xdg-data/applications/larkspool-test-folders.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Test folders\nExec=" + program.string() +
                                     " %f\nMimeType=inode/directory;\n");
    fs::create_directories(dir / "xdg-config");
    larkspool::write_file_atomic(dir / "xdg-config/mimeapps.list",
                                 "[Default Applications]\ninode/directory=larkspool-test-folders.desktop\n");
  }
};

TEST_F(FolderOpener, OpenDataDirHandsTheDataFolderToTheDefaultProgram) {
  install_opener();
  Answered a = call("open_data_dir");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "null");
  using namespace std::chrono_literals;
  // The opener is a process of its own and may still be running when the command has answered, so
  // its file is waited for.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 10ms, [&] { return fs::exists(opened); }));
  EXPECT_EQ(larkspool::read_file(opened), folders.data.string());
}

TEST_F(FolderOpener, OpenDataDirRejectsWithTheOpenersError) {
  // The first error is taken straight from the application, and the command must then reject with
  // the same text. Only the lead is spelled out, because the rest is the opener's own wording;
  // there just has to be something after it.
  std::string said;
  try {
    app.open_with_default_program(folders.data);
  } catch (const larkspool::Error& e) {
    said = e.message();
  }
  const std::string lead = "open " + folders.data.string() + ": ";
  ASSERT_GT(said.size(), lead.size()) << said;
  EXPECT_EQ(said.substr(0, lead.size()), lead);
  Answered a = call("open_data_dir");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, said);
}

}  // namespace
