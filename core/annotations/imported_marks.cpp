/*
 * Swaps a clip's imported marks for those of a new file in one transaction: the old ones are
 * deleted, the keys that remaining marks hold are gathered, and each usable chapter or highlight
 * whose key is free is inserted. An item without a usable start is dropped silently. Chapter icons
 * pass a separate ICU-based check, and failing it costs the chapter its icon, not its place.
 */
#include "core/annotations/imported_marks.h"

#include <cmath>
#include <memory>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/clips/records.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/db/row.h"
#include "core/flicks.h"
#include "core/text.h"

namespace larkspool {

namespace {

// The first boundary after the start must be the end of the text. A flag made of two regional
// indicators is 4 UTF-16 units with its next boundary at 4, so it passes; two separate emoji of 2
// units each stop at 2 and fail.
bool one_grapheme(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return false;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  it->setText(u);
  int32_t first = it->first();
  int32_t second = it->next();
  return first == 0 && second == u.length() && second > 0;
}

// U8_NEXT gives a negative value for malformed UTF-8, which the first test refuses.
bool refused_in_icon(UChar32 c) {
  if (c < 0) return true;
  if (c <= 31 || (c >= 127 && c <= 159)) return true;
  if (u_isUWhiteSpace(c) || u_isUAlphabetic(c)) return true;
  int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::optional<std::string> trimmed_text(std::string_view s) {
  std::string_view t = trim_space(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Seconds the file gives as a place on the VOD: finite and not before its start.
bool usable_start(double start) { return std::isfinite(start) && start >= 0; }

// Built from kind and place, not the title: a retitled chapter at the same spot still counts as
// the same one, and a chapter and a highlight with equal starts don't clash.
std::string import_key(std::string_view kind, int64_t at) { return std::string(kind) + " " + std::to_string(at); }

}  // namespace

std::optional<std::string> chapter_icon(std::string_view icon) {
  std::string_view t = trim_space(icon);
  if (t.empty()) return std::nullopt;
  bool non_ascii = false;
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
  // Signs such as "#" would pass the character test below, so plain ASCII is turned away here. A
  // keycap digit gets past this line but is refused for its digit.
  if (!non_ascii) return std::nullopt;
  for (int32_t i = 0; i < int32_t(t.size());) {
    UChar32 c;
    U8_NEXT(t.data(), i, int32_t(t.size()), c);
    if (refused_in_icon(c)) return std::nullopt;
  }
  if (!one_grapheme(t)) return std::nullopt;
  return std::string(t);
}

void add_imported_marks(Library& lib, int64_t clip, std::optional<int64_t> expected,
                        const std::vector<AnnotatedChapter>& chapters, const std::vector<Highlight>& highlights,
                        int64_t vod, const Clock& clock) {
  Transaction tx(lib);
  std::optional<int64_t> owner = check_revision(lib, clip, expected);
  lib.prepare("DELETE FROM marks WHERE clip_id = ?1 AND source = ?2").bind_all(clip, kImportedMarkSource).run();
  // Must follow the delete. Read earlier, the list would include the last import's own keys and
  // keep the same chapters from being added again.
  const std::vector<std::string> held_list = db::all_rows(
      lib, "SELECT imported_as FROM marks WHERE clip_id = ?1 AND imported_as IS NOT NULL",
      [](const db::Row& r) { return r.text(0); }, clip);
  const std::set<std::string, std::less<>> held(held_list.begin(), held_list.end());

  auto add = [&](MarkToInsert mark) {
    // The key is dereferenced unchecked, so both loops set imported_as before calling add.
    if (held.contains(*mark.fields.imported_as)) return;
    insert_mark_row(lib, clip, mark, clock);
  };
  for (const AnnotatedChapter& c : chapters) {
    if (!usable_start(c.start)) continue;
    MarkToInsert m;
    m.vod_id = vod;
    m.kind = "chapter";
    m.at = flicks_from_seconds(c.start + 0.0);  // -0 is 0
    m.text = trimmed_text(c.title);
    m.fields.source = std::string(kImportedMarkSource);
    if (c.icon) m.fields.icon = chapter_icon(*c.icon);
    m.fields.imported_as = import_key(m.kind, m.at);
    add(std::move(m));
  }
  for (const Highlight& h : highlights) {
    if (!usable_start(h.start)) continue;
    MarkToInsert m;
    m.vod_id = vod;
    m.kind = "highlight";
    m.at = flicks_from_seconds(h.start + 0.0);
    m.text = trimmed_text(h.title);
    // A highlight from 30 to 30, or with an end that isn't finite, is kept without an end. The end
    // stays in seconds, whereas `at` is in flicks.
    if (std::isfinite(h.end) && h.end > h.start) m.fields.end = h.end;
    m.fields.category = trimmed_text(h.kind);
    m.fields.note = trimmed_text(h.why);
    m.fields.source = std::string(kImportedMarkSource);
    for (const std::string& name : h.cast)
      if (auto n = trimmed_text(name)) m.fields.people.push_back(std::move(*n));
    m.fields.imported_as = import_key(m.kind, m.at);
    add(std::move(m));
  }
  raise_revisions(lib, clip, owner);
  tx.commit();
}

}  // namespace larkspool
