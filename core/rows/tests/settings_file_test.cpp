/*
 * Writes settings texts to a real file and checks what loading makes of them. A missing file gives
 * the defaults silently and an unreadable one gives them with one line on standard error, while
 * some odd values are mended or dropped without a word. Saving and resetting are then checked
 * against the same file.
 */
#include "core/rows/settings_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/files.h"
#include "tests/support/library.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::stderr_of;

// `path` is built from `dir`, so `dir` has to be declared first.
struct SettingsFile {
  larkspool::testing::TempDir dir;
  std::filesystem::path path = dir / "settings.json";
  Settings load(const std::string& text, std::string* err = nullptr) {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before it
    // is loaded. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
    Settings s;
    std::string e = stderr_of([&] { s = load_settings(path); });
    if (err) *err = e;
    return s;
  }
};

TEST(Settings, DefaultsForAMissingFileSilently) {
  SettingsFile f;
  Settings s;
  EXPECT_EQ(stderr_of([&] { s = load_settings(f.path); }), "");
  EXPECT_EQ(s, default_settings());
  EXPECT_EQ(write_json(settings_json(s)),
            R"({"device":"cpu","theme":"system","emote_providers":[{"id":"7tv","on":false},{"id":"bttv","on":false},)"
            R"({"id":"ffz","on":false}],"video_height":null,"clip_format":"mp4","clip_codec":"h264",)"
            R"("clip_quality":"standard","key_bindings":{},"show_keys":false,"ask_for_annotations":true,)"
            R"("load_cast_pictures":true,"ask_before_downloading":true,"suggest_mov_for_resolve":true,)"
            R"("use_wrenfeed":"ask","ask_to_use_wrenfeed":true})");
  std::filesystem::create_directories(f.path);  // a folder is unreadable as a file: silent too
  EXPECT_EQ(stderr_of([&] { s = load_settings(f.path); }), "");
}

TEST(Settings, UnreadableFilesGiveDefaultsAndOneLine) {
  SettingsFile f;
  // One bad value drops the whole file: the valid "gpu" beside "Dark" or -1 is not kept.
  // 4294967296 is one past the largest 32-bit unsigned number, and the final list has sixteen
  // values where the written settings have fifteen keys.
  for (const char* text :
       {"", "  \n", R"({"theme":"dark","theme":"light"})", R"({"theme":"Dark","device":"gpu"})",
        R"({"video_height":-1,"device":"gpu"})", R"({"video_height":4294967296})", R"({"video_height":720.5})",
        R"({"show_keys":"yes"})", R"({"device":null})", R"({"device":"gpu"} x)",
        R"(["gpu","dark",[],null,"mp4",null,null,{},false,true,true,true,true,null,true,1])"}) {
    std::string err;
    Settings s = f.load(text, &err);
    EXPECT_EQ(s, default_settings()) << text;
    EXPECT_TRUE(err.starts_with(display_path(f.path) + ": unreadable, using the defaults: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST(Settings, ReadsPositionalAndNormalises) {
  SettingsFile f;
  std::string err;
  // Settings may also be a plain list in key order, and a short list leaves the rest at their
  // defaults.
  Settings s = f.load(R"(["gpu", "dark"])", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(s.device, TranscriptionDevice::Gpu);
  EXPECT_EQ(s.theme, Theme::Dark);
  EXPECT_EQ(s.clip_codec, ClipCodec::H264);

  struct C {
    const char* text;
    ClipFormat format;
    ClipCodec codec;
    ClipQuality quality;
  };
  // Format and codec must fit each other. A codec that is given decides the format, so "mov" with
  // "h264" becomes MP4; "mov" alone brings DNxHR at proxy quality, but a quality that is given is
  // kept.
  for (const C& c : std::vector<C>{
           {R"({"clip_format":"mov"})", ClipFormat::Mov, ClipCodec::Dnxhr, ClipQuality::Proxy},
           {R"({"clip_codec":"prores"})", ClipFormat::Mov, ClipCodec::Prores, ClipQuality::Standard},
           {R"({"clip_format":"mov","clip_codec":"h264"})", ClipFormat::Mp4, ClipCodec::H264, ClipQuality::Standard},
           {R"({"clip_codec":"dnxhr","clip_quality":"high"})", ClipFormat::Mov, ClipCodec::Dnxhr, ClipQuality::High},
       }) {
    s = f.load(c.text);
    EXPECT_EQ(s.clip_format, c.format) << c.text;
    EXPECT_EQ(s.clip_codec, c.codec) << c.text;
    EXPECT_EQ(s.clip_quality, c.quality) << c.text;
  }
  // A null here means never, not the default of asking.
  s = f.load(R"({"use_wrenfeed":null,"ask_to_use_wrenfeed":false})");
  EXPECT_EQ(s.use_wrenfeed, WrenfeedUse::Never);
  EXPECT_FALSE(s.ask_to_use_wrenfeed);
  // Once the choice is "always" there is nothing left to ask, so the stored true is turned off.
  s = f.load(R"({"use_wrenfeed":"always","ask_to_use_wrenfeed":true})");
  EXPECT_EQ(s.use_wrenfeed, WrenfeedUse::Always);
  EXPECT_FALSE(s.ask_to_use_wrenfeed);
  s = f.load(R"({"video_height":720,"unknown":[1,2]})");
  EXPECT_EQ(s.video_height, 720u);
}

TEST(Settings, LenientProvidersAndKeyBindings) {
  SettingsFile f;
  Settings s = f.load(
      R"({"emote_providers":[{"id":"ffz","on":true},{"id":"twemoji","on":true},["ffz",false],{"id":"BTTV","on":true}]})");
  // Known providers keep the file's order, and the first entry for an id wins. "twemoji" is
  // dropped, "BTTV" doesn't match by case, and the ones not named are added at the end, switched
  // off.
  EXPECT_EQ(s.emote_providers, (std::vector<EmoteProvider>{{"ffz", true}, {"7tv", false}, {"bttv", false}}));
  s = f.load(R"({"emote_providers":[]})");
  EXPECT_EQ(s.emote_providers, default_settings().emote_providers);
  // Bindings of the wrong kind become empty, while the rest of the file, such as `show_keys`, is
  // still read.
  for (const char* kb : {"[]", "3", "null"}) {
    std::string err;
    s = f.load(std::string(R"({"show_keys":true,"key_bindings":)") + kb + "}", &err);
    EXPECT_EQ(err, "") << kb;
    EXPECT_TRUE(s.show_keys);
    EXPECT_TRUE(s.key_bindings.empty());
  }
  std::string err;
  // Here a repeated key is no error, unlike at the top level: the later "play" wins. An entry that
  // isn't a list of texts is dropped alone.
  s = f.load(R"({"key_bindings":{"z":["Z"],"play":["Space","k"],"bad":3,"mixed":["a",1],"play":["p"]}})", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(s.key_bindings, (std::map<std::string, std::vector<std::string>>{{"play", {"p"}}, {"z", {"Z"}}}));
}

TEST(Settings, SavedFileIsPrettyAndReadsBack) {
  SettingsFile f;
  Settings s = default_settings();
  s.theme = Theme::Light;
  s.clip_codec = ClipCodec::Prores;
  s.key_bindings = {{"b", {"x"}}, {"a", {}}};
  s.video_height = 1080;
  save_settings(f.path, s);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "settings.tmp"));
  std::string text = read_file(f.path);
  EXPECT_TRUE(text.starts_with(
      "{\n  \"device\": \"cpu\",\n  \"theme\": \"light\",\n  \"emote_providers\": [\n    {\n      \"id\": \"7tv\",\n"))
      << text;
  // The map sorts its keys, so "a" comes before "b" although it was added second.
  EXPECT_NE(text.find("\"key_bindings\": {\n    \"a\": [],\n    \"b\": [\n      \"x\"\n    ]\n  },"), std::string::npos)
      << text;
  EXPECT_EQ(text.back(), '}');
  Settings back = load_settings(f.path);
  EXPECT_EQ(back.clip_format, ClipFormat::Mov);  // normalised on the way out
  EXPECT_EQ(back.theme, Theme::Light);
  EXPECT_EQ(back.key_bindings, s.key_bindings);
  EXPECT_EQ(back.video_height, 1080u);

  EXPECT_EQ(reset_settings(f.path), default_settings());
  EXPECT_FALSE(std::filesystem::exists(f.path));
  EXPECT_EQ(reset_settings(f.path), default_settings());  // already missing: no error
}

}  // namespace
}  // namespace larkspool
