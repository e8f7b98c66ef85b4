// The JSON forms of chat lines, apart from their rows, so the file readers need no database.
#include "core/rows/chat.h"

#include "core/rows/enum_words.h"

namespace larkspool {

namespace {
// The order must match ChatKind's numbers: enum_word uses the number as an index here, and
// enum_of_word casts the index back, so "gift" at index 2 is ChatKind::Gift. chat_rows_of_kind
// also binds these words to compare them with the stored kind, so a changed word no longer matches
// rows written with the old one.
constexpr std::string_view chat_kind_words[] = {"message", "sub", "gift", "tip"};
}

std::string_view chat_kind_name(ChatKind k) { return enum_word(k, chat_kind_words); }

ChatKind chat_kind_of_text(std::string_view t) { return enum_of_word(t, chat_kind_words, ChatKind::Message); }

ChatKind read_chat_kind(const JsonReader& r, const Json& v) {
  std::string name = r.variant_name(v);
  ChatKind kind = chat_kind_of_text(name);
  // chat_kind_of_text answers Message for unknown text too, so the name itself has to be compared:
  // "subs" gives Message but is not "message", and fails here.
  if (kind == ChatKind::Message && name != "message")
    r.fail(v, "unknown variant `" + name + "`, expected one of `message`, `sub`, `gift`, `tip`");
  return kind;
}

Json chat_parts_json(const std::vector<ChatPart>& parts) {
  Json arr = Json::array();
  for (const ChatPart& p : parts) {
    Json o = Json::object();
    if (auto* t = std::get_if<ChatText>(&p)) {
      o["type"] = "text";
      o["text"] = t->text;
    } else {
      // The variant holds either a text or an emote, so what is not a text is an emote. With a
      // third alternative std::get would throw here.
      const auto& e = std::get<ChatEmote>(p);
      o["type"] = "emote";
      o["name"] = e.name;
      o["url"] = e.url;
    }
    arr.push_back(std::move(o));
  }
  return arr;
}

std::string write_chat_parts(const std::vector<ChatPart>& parts) { return write_json(chat_parts_json(parts)); }

std::vector<ChatPart> chat_parts_from_json(const JsonReader& r, const Json& v) {
  std::vector<ChatPart> out;
  for (const Json& e : r.array(v)) {
    if (!e.is_object()) r.invalid_type(e, "internally tagged enum ChatPart");
    // The tag is read on its own first, because it decides which other fields the object must
    // have. The same object is then read again with the fields of its variant.
    StructReader s(r, e, "ChatPart", {"type"}, false);
    std::string type = r.string(s.require("type"));
    if (type == "text") {
      StructReader t(r, e, "struct variant ChatPart::Text", {"text"}, false);
      out.push_back(ChatText{r.string(t.require("text"))});
    } else if (type == "emote") {
      StructReader t(r, e, "struct variant ChatPart::Emote", {"name", "url"}, false);
      out.push_back(ChatEmote{r.string(t.require("name")), r.string(t.require("url"))});
    } else {
      r.fail(s.require("type"), "unknown variant `" + type + "`, expected `text` or `emote`");
    }
  }
  return out;
}

std::vector<ChatPart> read_chat_parts(std::string_view text) {
  // The reader points into doc, so doc has to live until the parts are built. The parts own their
  // strings and outlast it.
  JsonDoc doc = parse_json(text);
  return chat_parts_from_json(JsonReader(&doc), doc.root);
}

ChatMessage chat_message_from_json(const JsonReader& r, const Json& v) {
  using P = RecordReader::Presence;
  // A field's place in this list is its case number in the switch below as well as its place in
  // the array form, so reordering the list means renumbering the cases. sent_at is not among the
  // fields and stays empty, so messages read here add nothing to ChatStore::offsets.
  RecordReader rec(r, v, "struct ChatMessage",
                   {{"time", P::required},
                    {"author", P::required},
                    {"color", P::in_arrays},
                    {"parts", P::required},
                    {"kind", P::optional},
                    {"amount", P::optional},
                    {"event_time", P::optional}});
  ChatMessage m;
  for (const auto& [k, field] : rec.present()) {
    switch (k) {
      case 0:
        m.time = r.f64(*field);
        break;
      case 1:
        m.author = r.string(*field);
        break;
      case 2:
        m.color = r.opt_string(field);
        break;
      case 3:
        m.parts = chat_parts_from_json(r, *field);
        break;
      case 4:
        m.kind = read_chat_kind(r, *field);
        break;
      case 5:
        m.amount = r.opt_f64(field);
        break;
      default:
        m.event_time = r.opt_f64(field);
    }
  }
  rec.finish();
  return m;
}

}  // namespace larkspool
