/*
 * Checks the JSON writers and readers against exact texts. On the writing side write_json is the
 * yardstick: the streaming JsonWriter must give its bytes for an equal value, and
 * JsonRecordWriter, which fills a buffer handed out by JsonWriter::direct, must in turn give the
 * streaming writer's bytes. On the reading side a parsed document goes through JsonReader, which
 * StructReader and RecordReader use to fetch fields. Many failing inputs are compared by their
 * whole message, often with line and column, so a changed wording or position fails here just as a
 * changed result does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/json.h"

using namespace larkspool;

// A double keeps a fraction even when whole (12.0), which tells it apart from an integer (-3). The
// rows around the switch to exponents fix where it happens: 1e15 is written out and 1e16 is not,
// 0.00001 is written out and 1e-7 is not.
TEST(JsonWriter, WritesNumbersLikeTheProgramReadsThem) {
  struct Case {
    Json v;
    const char* text;
  } cases[] = {
      {Json(12.0), "12.0"},
      {Json(0.1), "0.1"},
      {Json(-3), "-3"},
      {Json(1e300), "1e300"},
      {Json(1.7976931348623157e308), "1.7976931348623157e308"},
      {Json(1e-7), "1e-7"},
      {Json(2.5e-300), "2.5e-300"},
      {Json(1e-5), "0.00001"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e16), "1e16"},
      {Json(-0.0), "-0.0"},
      {Json(123.25), "123.25"},
      {Json(std::nan("")), "null"},
      {Json(1.0 / 3), "0.3333333333333333"},
  };
  for (auto& c : cases) EXPECT_EQ(write_json(c.v), c.text);
}

// The option changes positive exponents alone: 1e16 becomes 1e+16, while 2e-6 already carries its
// sign and numbers without an exponent stay as they are.
TEST(JsonWriter, SignsExponentsWhenAsked) {
  Json v = {{"big", 1e16}, {"small", 2e-6}, {"plain", 12.0}, {"whole", 3}};
  EXPECT_EQ(write_json(v), R"({"big":1e16,"small":2e-6,"plain":12.0,"whole":3})");
  EXPECT_EQ(write_json(v, JsonExponent::with_sign), R"({"big":1e+16,"small":2e-6,"plain":12.0,"whole":3})");
}

// z goes in before a, so a writer that sorted its members would fail here.
TEST(JsonWriter, KeepsMemberOrderAndIndentsByTwo) {
  Json v = Json::object();
  v["z"] = 1;
  v["a"] = Json::array({true, nullptr});
  EXPECT_EQ(write_json(v), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(write_json_pretty(v), "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");
}

// A key known as the program is built is written by its text, up to its end where its array
// is longer; any other key is quoted as it needs.
TEST(JsonWriter, WritesAKeyGivenAsALiteralByItsText) {
  // Six zero bytes follow the two letters. A key taken by the array's size would carry them into
  // the text as escapes.
  static constexpr char shorter[8] = "ab";
  JsonWriter w;
  w.open_object().key("plain_key").integer(1).key(shorter).integer(2).key(std::string("q\"")).integer(3);
  w.close_object();
  EXPECT_EQ(w.text(), R"({"plain_key":1,"ab":2,"q\"":3})");
}

// The streaming writer gives the bytes of write_json for the equal value.
TEST(JsonWriter, StreamsTheBytesOfTheValueWriter) {
  // The zero byte is added as a string of its own, since a zero inside the literal would end it
  // there.
  const std::string awkward =
      std::string("a \"quoted\" \\ back\x01\x1f\x7f\n\r\t\b\f end ") + "é — 日本 🎬" + std::string(1, '\0') + "z";
  const double numbers[] = {12.0,
                            0.1,
                            -0.0,
                            1e16,
                            1e-7,
                            1e-5,
                            123456789012345.6,
                            1.0 / 3,
                            2.5e-300,
                            1.7976931348623157e308,
                            std::nan(""),
                            std::numeric_limits<double>::infinity()};
  // The value and the stream are built side by side, one member at a time. Both keep the order of
  // insertion, so a member added to one has to be added to the other at the same place.
  Json want = Json::object();
  JsonWriter w;
  w.open_object();
  want[awkward] = awkward;
  w.key(awkward).string(awkward);
  Json list = Json::array();
  w.key("numbers").open_array();
  for (double d : numbers) {
    list.push_back(d);
    w.number(d);
  }
  // The smallest int64_t has no positive counterpart, so a writer that negates first and then
  // prints the digits would overflow on it.
  for (int64_t i :
       {int64_t(0), int64_t(-7), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    list.push_back(i);
    w.integer(i);
  }
  w.close_array();
  want["numbers"] = list;
  want["empty"] = Json::array();
  w.key("empty").open_array().close_array();
  want["none"] = Json::object();
  w.key("none").open_object().close_object();
  want["nested"] = Json::array({Json::object({{"t", true}, {"f", false}, {"n", nullptr}}), Json::array({1, "x"})});
  w.key("nested").open_array().open_object().key("t").boolean(true).key("f").boolean(false).key("n").null();
  w.close_object().open_array().integer(1).string(std::optional<std::string>("x")).close_array().close_array();
  want["missing"] = nullptr;
  // An optional without a value is written as null, not as an empty text or a left out member.
  w.key("missing").string(std::optional<std::string>());
  want["raw"] = Json::array({1, 2});
  // Raw text goes in as it stands, so it matches here because it already has the compact form that
  // write_json gives.
  w.key("raw").raw("[1,2]");
  w.close_object();
  EXPECT_EQ(w.text(), write_json(want));
  // The comparison above would pass if both writers escaped wrongly in the same way, so the bytes
  // are also checked by hand. The raw literal is broken up around 0x7f because escapes are not
  // read inside it; that byte is expected unescaped, unlike 0x01 and 0x1f.
  EXPECT_NE(w.text().find(R"(back\u0001\u001f)"
                          "\x7f"
                          R"(\n\r\t\b\f end é — 日本 🎬\u0000z")"),
            std::string::npos)
      << w.text();
}

// The writer's own paths for whole numbers, escaped texts and long texts give the value
// writer's bytes: numbers by the million across every range, texts of every byte and length.
TEST(JsonWriter, WritesEveryNumberAndTextAsTheValueWriter) {
  // Many of these sit at an edge. From 9007199254740992 (2 to the 53rd) on, neighbouring doubles
  // are two apart, so the literal ending in 993 cannot be held exactly; nextafter gives the double
  // just below 1e-5, and 5e-324 is the smallest above zero.
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 9007199254740991.0,
                                 9007199254740992.0,
                                 9007199254740993.0,
                                 -9007199254740992.0,
                                 9999999999999998.0,
                                 1e16,
                                 1e16 + 2,
                                 123456789012345.0,
                                 1e-5,
                                 std::nextafter(1e-5, 0.0),
                                 0.5,
                                 3600.25,
                                 36000.0,
                                 5e-324,
                                 -1e300};
  // A shift-and-xor generator with a fixed start gives the same numbers in each run, so a failure
  // can be repeated. The start must not be zero, or it would give zeros for ever.
  uint64_t x = 88172645463325252ull;
  auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (int i = 0; i < 300000; ++i) {
    double bits;
    uint64_t r = next();
    // Copying the bits, rather than converting the integer, brings in tiny values, infinities and
    // NaNs as well.
    std::memcpy(&bits, &r, sizeof bits);
    numbers.push_back(bits);                                                  // any double
    // The range runs from minus 2 to the 53rd up to one less than 2 to the 53rd, where a double
    // holds each whole number exactly.
    numbers.push_back(double(int64_t(next() % (1ull << 54)) - (1ll << 53)));  // whole
    numbers.push_back(double(next() % 100000000) / 1000.0);                   // seconds as the tables hold them
  }
  for (double d : numbers) {
    JsonWriter w;
    // The 7 after the number shows that the writer is left ready for the next element and puts the
    // comma in.
    w.open_array().number(d).integer(7).close_array();
    const std::string& text = w.text();
    // ASSERT stops at the first difference; with over 900,000 numbers, EXPECT could flood the
    // output.
    ASSERT_EQ(text, "[" + json_number(d) + ",7]") << d;
  }
  std::string every;
  // The bytes from 128 up, in rising order, are not valid UTF-8, so the two writers have to agree
  // on broken text too.
  for (int c = 0; c < 256; ++c) every += char(c);
  for (std::string t : {std::string(), every, std::string(5000, '"'), std::string(5000, 'a') + "\x01", every + every,
                        std::string("plain words with no escapes at all, quite long")}) {
    // substr stops at the end of the text, so a cut longer than the text takes all of it.
    for (size_t cut : {size_t(0), size_t(1), size_t(7), size_t(9), t.size()}) {
      std::string piece = t.substr(0, cut);
      JsonWriter w;
      w.open_object().key(piece).string(piece).close_object();
      Json want = Json::object();
      want[piece] = piece;
      ASSERT_EQ(w.text(), write_json(want)) << cut;
    }
  }
}

// A record written straight into the text gives the streaming writer's bytes for the same
// values, inside the bound its room figures give, among other values in an array.
TEST(JsonRecordWriter, WritesTheStreamingWritersBytesWithinItsBound) {
  const std::string awkward = std::string("a \"q\" \\ \x01\x1f\x7f\n é 🎬") + std::string(1, '\0') + "z";
  const std::string worst(100, '\x01');
  const std::optional<std::string> none;
  const std::vector<std::string> cast = {"Ann", awkward, ""};
  const double numbers[] = {
      12.0, -0.0, 0.1, 1e16, 2.5e-300, 9007199254740993.0, std::nan(""), -std::numeric_limits<double>::infinity()};
  // The whole record is written again for each number, first by the streaming writer and then
  // directly, with the same members in the same order.
  for (double d : numbers) {
    JsonWriter streamed;
    streamed.open_array().integer(1).open_object();
    streamed.key("id").integer(std::numeric_limits<int64_t>::min()).key("big").integer(int64_t(-1));
    streamed.key("text").string(awkward).key("worst").string(worst).key("none").string(none);
    streamed.key("n").number(d).key("no_n").null();
    streamed.key("cast").open_array();
    for (const auto& c : cast) streamed.string(c);
    streamed.close_array().key("raw").raw("[1,2]").close_object().integer(2).close_array();

    JsonWriter direct;
    direct.open_array().integer(1);
    // Nine keys, three texts and a list of three.
    const size_t bound = 9 * JsonRecordWriter::kRoomPerKey + JsonRecordWriter::text_room(awkward) +
                         JsonRecordWriter::text_room(worst) + JsonRecordWriter::text_room(none) +
                         (JsonRecordWriter::text_room(cast[0]) + 1 + JsonRecordWriter::text_room(cast[1]) + 1 +
                          JsonRecordWriter::text_room(cast[2]) + 1);
    // The bound has no term of its own for the numbers, the raw text or the braces, so they have
    // to fit in the room given per key and per text. A key added to the record needs the nine
    // raised as well.
    size_t used = 0;
    // The callback returns the place after its last byte, which tells the writer how much was
    // filled. The record stands between 1 and 2 in the array, so the commas on both sides are
    // checked too.
    direct.direct(bound, [&](char* at) {
      JsonRecordWriter r(at);
      r.integer("id", std::numeric_limits<int64_t>::min()).integer("big", int64_t(-1));
      r.text("text", awkward).text("worst", worst).text("none", none).number("n", d);
      // An empty optional number has to give the same null as the streamed no_n.
      r.number("no_n", std::optional<double>());
      r.texts("cast", cast).raw("raw", "[1,2]");
      char* end = r.close();
      used = size_t(end - at);
      return end;
    });
    direct.integer(2).close_array();
    EXPECT_EQ(direct.text(), streamed.text()) << d;
    EXPECT_LE(used, bound);
    // The worst text fills its room: six bytes for each byte, and its quotes.
    const size_t at = direct.text().find("\"worst\":") + 8;
    // The value runs from after the colon to the comma before the next key: 100 escapes of six
    // bytes and two quotes, 602 bytes.
    EXPECT_EQ(direct.text().find(",\"none\"", at) - at, JsonRecordWriter::text_room(worst));
  }
}

TEST(JsonRecordWriterDeathTest, StopsTheProgramWhenARecordOutgrowsItsBound) {
  // This style starts the test program afresh for the dying part instead of going on in a plain
  // fork, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The record {"id":12345} takes twelve bytes where four were promised. The process has to end; a
  // thrown exception would not count as a death.
  EXPECT_DEATH(
      {
        JsonWriter w;
        w.direct(4, [](char* at) { return JsonRecordWriter(at).integer("id", 12345).close(); });
      },
      "");
}

// Columns count from 1 and name the character at which reading failed. In the first case column 10
// is the closing quote of the second key; in the third, column 5 is the brace met where the e of
// true should be.
TEST(JsonReader, ReportsTheReadersTexts) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{\"a\":\n tru}", "expected ident at line 2 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
  };
  for (auto& c : cases) {
    try {
      parse_json(c.text);
      ADD_FAILURE() << c.text;
    } catch (const JsonError& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
}

TEST(JsonReader, TypedFieldsNameWhatWasMetAndWhere) {
  auto doc = parse_json("{\n\"on\": \"yes\"}");
  // The reader is given the document as well as the value, because the positions for its messages
  // come from there.
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  try {
    r.boolean(s.require("on"));
    FAIL();
  } catch (const JsonError& e) {
    // Column 11 is the closing quote of "yes": a wrong type is reported at the last character of
    // the value.
    EXPECT_EQ(e.message(), "invalid type: string \"yes\", expected a boolean at line 2 column 11");
  }
  try {
    s.require("size");
    FAIL();
  } catch (const JsonError& e) {
    // A missing field has no place of its own, so the end of the object is named: the brace in
    // column 12.
    EXPECT_EQ(e.message(), "missing field `size` at line 2 column 12");
  }
}

// An array is read by the order of the field names given to StructReader, so the first element is
// on and the second size.
TEST(JsonReader, ReadsPositionalRecords) {
  auto doc = parse_json("[true, 3]");
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  EXPECT_TRUE(r.boolean(s.require("on")));
  EXPECT_EQ(r.i64(s.require("size")), 3);
}

TEST(JsonReader, RepeatedKeysCanTakeTheirLastValue) {
  const std::string text = "{\"b\": 1, \"a\": {\"y\": 1, \"x\": 2, \"y\": 3}, \"b\": [2], \"\xC3\xA9\": 0, \"Z\": 0}";
  EXPECT_THROW(parse_json(text), JsonError);
  // Both entry points have to agree. Members come out sorted by their bytes, so Z stands before a,
  // and é, whose first byte is 0xC3, comes last; the repeated y inside a takes its last value too.
  for (const Json& v :
       {parse_json(text, RepeatedKeys::last_wins).root, parse_json_value(text, RepeatedKeys::last_wins)})
    EXPECT_EQ(write_json(v), "{\"Z\":0,\"a\":{\"x\":2,\"y\":3},\"b\":[2],\"\xC3\xA9\":0}");
  // Positions follow the members to their sorted places.
  JsonDoc doc = parse_json("{\"b\": true,\n \"a\": 1}", RepeatedKeys::last_wins);
  // b was read first but is sorted behind a, and still reports column 10 of the first line, the
  // last letter of true.
  EXPECT_EQ(doc.pos_of(doc.root["b"]).column, 10);
  try {
    parse_json("{\"b\": 1,\n \"a\": [1, x]}", RepeatedKeys::last_wins);
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "expected value at line 2 column 11");
  }
}

TEST(JsonReader, ReadsOneValueAtTheStartOfAText) {
  size_t used = 0;
  EXPECT_EQ(parse_json_prefix("{\"a\": [1]} ,2", RepeatedKeys::last_wins, 1, used), Json::parse(R"({"a":[1]})"));
  // The ten bytes end at the closing brace; the space and the comma after it are left for the
  // caller.
  EXPECT_EQ(used, 10u);
  // Reading stops where the value is complete, so the x behind true is no error here, as it would
  // be for a whole document.
  EXPECT_EQ(parse_json_prefix("truex", RepeatedKeys::refuse, 0, used), Json(true));
  EXPECT_EQ(used, 4u);
  // The nesting limit counts from the document's top.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // The same 129 arrays pass with nothing open around them and fail with one level already open,
  // so 129 is the deepest nesting allowed.
  EXPECT_NO_THROW(parse_json_prefix(deep, RepeatedKeys::refuse, 0, used));
  EXPECT_THROW(parse_json_prefix(deep, RepeatedKeys::refuse, 1, used), JsonError);
}

TEST(JsonReader, RecordsReadMembersInKeyOrderThenReportTheMissing) {
  using P = RecordReader::Presence;
  // This reader has no document and so no positions, which is why the messages below end without
  // line and column.
  const JsonReader r;
  auto read = [&](const Json& v) {
    RecordReader rec(r, v, "struct R", {{"z", P::required}, {"b", P::in_arrays}, {"a", P::optional}});
    std::string order;
    // k is the field's place in the list above: 0 for z, 1 for b, 2 for a.
    for (const auto& [k, value] : rec.present()) order += std::to_string(k) + "=" + write_json(*value) + " ";
    try {
      // finish comes after the members are read, so a record with something missing or too much
      // still shows what it held before the error.
      rec.finish();
    } catch (const JsonError& e) {
      order += e.message();
    }
    return order;
  };
  Json unsorted = Json::object();
  unsorted["z"] = 1;
  unsorted["q"] = 0;
  unsorted["a"] = 2;
  // a is handed out before z although it was put in later, the unknown q is passed over, and the
  // absent b is no error because it is needed in arrays alone.
  EXPECT_EQ(read(unsorted), "2=2 0=1 ");
  EXPECT_EQ(read(Json::parse(R"({"a": 1})")), "2=1 missing field `z`");
  EXPECT_EQ(read(Json::parse(R"([1, 2])")), "0=1 1=2 ");
  // In an array b is required, so one element is too few, while two were enough above since a is
  // optional.
  EXPECT_EQ(read(Json::parse(R"([1])")), "0=1 invalid length 1, expected struct R with 3 elements");
  EXPECT_EQ(read(Json::parse(R"([1, 2, 3, 4])")), "0=1 1=2 2=3 invalid length 4, expected fewer elements in array");
  try {
    // A value of the wrong kind is refused by the constructor, before any member is asked for.
    RecordReader(r, Json("x"), "struct R", {});
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "invalid type: string \"x\", expected struct R");
  }
  // With false as the last argument an array is refused, even an empty one for a record without
  // fields.
  EXPECT_THROW(RecordReader(r, Json::array(), "struct R", {}, false), JsonError);

  std::string keys;
  for (const auto& [key, value] : members_in_key_order(unsorted)) keys += std::string(key);
  EXPECT_EQ(keys, "aqz");
}

TEST(JsonReader, HandsOverTheElementsOfOneArray) {
  std::vector<std::string> got;
  // The path names the array at index 1 of the member t. A step is either a key or an index, so
  // in_object is checked before the one that applies is read.
  JsonHandOver hand_over{[](std::span<const JsonPathStep> path) {
                           return path.size() == 2 && path[0].in_object && path[0].key == "t" && !path[1].in_object &&
                                  path[1].index == 1;
                         },
                         [&] { got.push_back("start"); }, [&](Json&& e) { got.push_back(write_json(e)); }};
  const Json v = parse_json_value(R"({"t": [[9], [1, [2], {"a": [3]}]], "u": [[4]], "t": [0, []]})",
                                  RepeatedKeys::last_wins, hand_over);
  // The repeated key starts the list again; arrays inside the elements and elsewhere stay.
  EXPECT_EQ(got, (std::vector<std::string>{"start", "1", "[2]", R"({"a":[3]})", "start"}));
  EXPECT_EQ(write_json(v), R"({"t":[0,[]],"u":[[4]]})");
  got.clear();
  EXPECT_THROW(parse_json_value(R"({"t": [0, [1, 2,]]})", RepeatedKeys::last_wins, hand_over), JsonError);
  // Elements are handed over as they are read, so 1 and 2 have arrived before the trailing comma
  // fails the parse. A receiver has to be ready to drop what it got.
  EXPECT_EQ(got, (std::vector<std::string>{"start", "1", "2"}));
}
