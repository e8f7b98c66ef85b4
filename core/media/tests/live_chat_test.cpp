/*
 * Plays a growing live chat file to read_live_chat_lines and checks which lines reach the parser.
 * A Replay holds the two paths, the reader's state between calls and the lines received; a test
 * appends bytes, calls read, and compares. The last read of a file passes final as true, which
 * hands over a line that has no line feed yet.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/error.h"
#include "core/media/live_chat.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The two names yt-dlp uses, and every line the parser was handed.
struct Replay {
  // The order of the members matters: files is built from t, and reader is destroyed before t. The
  // callback captures this, so a Replay must stay where it was built.
  TempDir t;
  std::vector<std::string> lines;
  LiveChatFiles files{t / "v.live_chat.json.part", t / "v.live_chat.json", [this](const std::string& line) {
                        if (line == "refused") throw Error("bad line");
                        lines.push_back(line);
                      }};
  LiveChatReader reader;

  // The stream is closed at the end of the statement, so the bytes are in the file before the next
  // read.
  void append(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::app | std::ios::binary) << bytes;
  }
  // The same reader goes into every call; it carries the position and the unfinished line from one
  // read to the next.
  void read(bool final = false) { read_live_chat_lines(files, reader, final); }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(LiveChatReader, NothingBeforeTheFileExists) {
  Replay r;
  r.read();
  // A final call must also accept that no file ever came.
  r.read(true);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_FALSE(r.reader.file);
}

TEST(LiveChatReader, ALineSplitAcrossTwoReadsIsParsedOnceWhole) {
  Replay r;
  // The first write ends in the middle of the second record, so that half has to wait inside the
  // reader.
  r.append(r.files.unfinished, "{\"a\":1}\n{\"b\":");
  r.read();
  EXPECT_EQ(r.lines, Lines{"{\"a\":1}"});
  r.append(r.files.unfinished, "2}\n");
  r.read();
  EXPECT_EQ(r.lines, (Lines{"{\"a\":1}", "{\"b\":2}"}));
  r.read(true);
  EXPECT_EQ(r.lines.size(), 2u) << "a file ending in a line feed leaves nothing for the final call";
}

TEST(LiveChatReader, TheLastLineWithoutLineFeedWaitsForTheFinalCall) {
  Replay r;
  // Just the finished name exists here, so the reader has to fall back to it.
  r.append(r.files.finished, "one\r\ntwo");
  r.read();
  EXPECT_EQ(r.lines, Lines{"one\r"}) << "the carriage return stays";
  // A read that finds no new bytes hands over nothing, neither the first line again nor the
  // waiting one.
  r.read();
  EXPECT_EQ(r.lines, Lines{"one\r"});
  r.read(true);
  EXPECT_EQ(r.lines, (Lines{"one\r", "two"}));
  EXPECT_TRUE(r.reader.pending.empty());
}

TEST(LiveChatReader, ReadsOnAfterTheRenameAndPrefersThePartFile) {
  Replay r;
  r.append(r.files.finished, "old\n");
  // With both names present the part file wins, and the line "old" must not show up.
  r.append(r.files.unfinished, "first\n");
  r.read();
  EXPECT_EQ(r.lines, Lines{"first"});
  // This line is written before the rename but read after it. The reader has to go on from its old
  // position: starting over would deliver "first" twice.
  r.append(r.files.unfinished, "second\n");
  fs::rename(r.files.unfinished, r.files.finished);  // yt-dlp is done
  r.read(true);
  EXPECT_EQ(r.lines, (Lines{"first", "second"}));
}

TEST(LiveChatReader, BadBytesAreReplacedAndTheParsersErrorStopsTheRead) {
  Replay r;
  // A lone E9 byte isn't valid UTF-8, so the parser gets U+FFFD in its place.
  r.append(r.files.unfinished, "caf\xe9\nrefused\nafter\n");
  try {
    r.read();
    // ADD_FAILURE doesn't leave the test, so the lines below are still compared.
    ADD_FAILURE() << "the refusal was lost";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "bad line");
  }
  // The line before the refused one stays delivered, and "after" isn't handed over by this read.
  EXPECT_EQ(r.lines, Lines{"caf\ufffd"});
}
