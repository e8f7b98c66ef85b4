#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json.h"

using namespace larkspool;

TEST(JsonWriter, WritesNumbersLikeTheProgramReadsThem) {
  struct Case { Json v; const char* text; } cases[] = {
      {Json(12.0), "12.0"},      {Json(0.1), "0.1"},   {Json(-3), "-3"},
      {Json(1e300), "1e300"}, {Json(1.7976931348623157e308), "1.7976931348623157e308"}, {Json(1e-7), "1e-7"}, {Json(2.5e-300), "2.5e-300"}, {Json(1e-5), "0.00001"},
      {Json(1e15), "1000000000000000.0"}, {Json(1e16), "1e16"}, {Json(-0.0), "-0.0"}, {Json(123.25), "123.25"},   {Json(std::nan("")), "null"},
      {Json(1.0 / 3), "0.3333333333333333"},
  };
  for (auto& c : cases) EXPECT_EQ(write_json(c.v), c.text);
}

TEST(JsonWriter, SignsExponentsWhenAsked) {
  Json v = {{"big", 1e16}, {"small", 2e-6}, {"plain", 12.0}, {"whole", 3}};
  EXPECT_EQ(write_json(v), R"({"big":1e16,"small":2e-6,"plain":12.0,"whole":3})");
  EXPECT_EQ(write_json(v, JsonExponent::with_sign), R"({"big":1e+16,"small":2e-6,"plain":12.0,"whole":3})");
}

TEST(JsonWriter, KeepsMemberOrderAndIndentsByTwo) {
  Json v = Json::object();
  v["z"] = 1;
  v["a"] = Json::array({true, nullptr});
  EXPECT_EQ(write_json(v), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(write_json_pretty(v), "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");
}

// The streaming writer gives the bytes of write_json for the equal value.
TEST(JsonWriter, StreamsTheBytesOfTheValueWriter) {
  const std::string awkward = std::string("a \"quoted\" \\ back\x01\x1f\x7f\n\r\t\b\f end ") + "é — 日本 🎬" +
                              std::string(1, '\0') + "z";
  const double numbers[] = {12.0, 0.1, -0.0, 1e16, 1e-7, 1e-5, 123456789012345.6, 1.0 / 3, 2.5e-300,
                            1.7976931348623157e308, std::nan(""), std::numeric_limits<double>::infinity()};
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
  for (int64_t i : {int64_t(0), int64_t(-7), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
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
  w.key("missing").string(std::optional<std::string>());
  want["raw"] = Json::array({1, 2});
  w.key("raw").raw("[1,2]");
  w.close_object();
  EXPECT_EQ(w.text(), write_json(want));
  EXPECT_NE(w.text().find(R"(back\u0001\u001f)" "\x7f" R"(\n\r\t\b\f end é — 日本 🎬\u0000z")"), std::string::npos) << w.text();
}

TEST(JsonReader, ReportsTheReadersTexts) {
  struct Case { const char* text; const char* message; } cases[] = {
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
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  try {
    r.boolean(s.require("on"));
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "invalid type: string \"yes\", expected a boolean at line 2 column 11");
  }
  try {
    s.require("size");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "missing field `size` at line 2 column 12");
  }
}

TEST(JsonReader, ReadsPositionalRecords) {
  auto doc = parse_json("[true, 3]");
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  EXPECT_TRUE(r.boolean(s.require("on")));
  EXPECT_EQ(r.i64(s.require("size")), 3);
}
