#include <gtest/gtest.h>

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

TEST(JsonReader, RepeatedKeysCanTakeTheirLastValue) {
  const std::string text = "{\"b\": 1, \"a\": {\"y\": 1, \"x\": 2, \"y\": 3}, \"b\": [2], \"\xC3\xA9\": 0, \"Z\": 0}";
  EXPECT_THROW(parse_json(text), JsonError);
  for (const Json& v : {parse_json(text, RepeatedKeys::last_wins).root, parse_json_value(text, RepeatedKeys::last_wins)})
    EXPECT_EQ(write_json(v), "{\"Z\":0,\"a\":{\"x\":2,\"y\":3},\"b\":[2],\"\xC3\xA9\":0}");
  // Positions follow the members to their sorted places.
  JsonDoc doc = parse_json("{\"b\": true,\n \"a\": 1}", RepeatedKeys::last_wins);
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
  EXPECT_EQ(used, 10u);
  EXPECT_EQ(parse_json_prefix("truex", RepeatedKeys::refuse, 0, used), Json(true));
  EXPECT_EQ(used, 4u);
  // The nesting limit counts from the document's top.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_NO_THROW(parse_json_prefix(deep, RepeatedKeys::refuse, 0, used));
  EXPECT_THROW(parse_json_prefix(deep, RepeatedKeys::refuse, 1, used), JsonError);
}

TEST(JsonReader, RecordsReadMembersInKeyOrderThenReportTheMissing) {
  using P = RecordReader::Presence;
  const JsonReader r;
  auto read = [&](const Json& v) {
    RecordReader rec(r, v, "struct R", {{"z", P::required}, {"b", P::in_arrays}, {"a", P::optional}});
    std::string order;
    for (const auto& [k, value] : rec.present()) order += std::to_string(k) + "=" + write_json(*value) + " ";
    try {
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
  EXPECT_EQ(read(unsorted), "2=2 0=1 ");
  EXPECT_EQ(read(Json::parse(R"({"a": 1})")), "2=1 missing field `z`");
  EXPECT_EQ(read(Json::parse(R"([1, 2])")), "0=1 1=2 ");
  EXPECT_EQ(read(Json::parse(R"([1])")), "0=1 invalid length 1, expected struct R with 3 elements");
  EXPECT_EQ(read(Json::parse(R"([1, 2, 3, 4])")),
            "0=1 1=2 2=3 invalid length 4, expected fewer elements in array");
  try {
    RecordReader(r, Json("x"), "struct R", {});
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "invalid type: string \"x\", expected struct R");
  }
  EXPECT_THROW(RecordReader(r, Json::array(), "struct R", {}, false), JsonError);

  std::string keys;
  for (const auto& [key, value] : members_in_key_order(unsorted)) keys += std::string(key);
  EXPECT_EQ(keys, "aqz");
}
