/*
 * Keeps each VOD's annotations state in its vods row and turns it into the offer for the page.
 * set_vod_annotations stores the service's last answer; annotations_state later compares that
 * version with the imported one and looks for lines made here, and annotations_offer_json writes
 * the result. list_filter_vods reads the same columns in bulk, without comparing them.
 */
#include "core/annotations/vod_state.h"

#include "core/db/row.h"
#include "core/rows/messages.h"

namespace larkspool {

VodAnnotationsState annotations_state(const Library& lib, int64_t vod) {
  // IS NOT counts a stretch with a NULL model as local; with <> the comparison would give NULL and
  // the stretch would be missed.
  auto st = lib.prepare(
      "SELECT annotations, annotations_version, annotations_imported,\n"
      "       EXISTS (SELECT 1 FROM segments WHERE vod_id = ?1)\n"
      "       AND EXISTS (SELECT 1 FROM stretches WHERE vod_id = ?1 AND model IS NOT ?2)\n"
      "  FROM vods WHERE id = ?1");
  st.bind_all(vod, "imported");
  if (!st.step()) throw Error(std::string(rows_texts::vod_gone));
  db::Row row(st);
  VodAnnotationsState out;
  out.available = parse_annotations_state(row.opt_text(0));
  const auto version = row.opt_text(1), imported = row.opt_text(2);
  out.local_transcript = row.flag(3);
  // With either version missing nothing can be compared, so both flags stay false.
  if (version && imported) {
    const bool equal = same_etag(*version, *imported);
    // Equal versions with local lines give neither up_to_date nor newer.
    out.up_to_date = equal && !out.local_transcript;
    out.newer = !equal;
  }
  return out;
}

Json annotations_offer_json(const VodAnnotationsState& state) {
  Json out = Json::object();
  out["available"] = std::string(annotations_state_word(state.available));
  out["up_to_date"] = state.up_to_date;
  out["local_transcript"] = state.local_transcript;
  out["newer"] = state.newer;
  return out;
}

void set_vod_annotations(const Library& lib, int64_t vod, const AnnotationsPresence& presence) {
  auto st = lib.prepare("UPDATE vods SET annotations = ?2, annotations_version = ?3 WHERE id = ?1");
  st.bind(1, vod);
  // Both branches write the version, so one from an earlier answer never lingers.
  if (presence.there) st.bind(2, "available").bind(3, presence.version);
  else st.bind(2, "none").bind(3, std::nullopt);
  st.run();
}

std::vector<FilterVodRow> list_filter_vods(const Library& lib) {
  // EXISTS yields a VOD once even when several clips match, which a join would not.
  return db::all_rows(
      lib,
      "SELECT id, platform, platform_id, annotations, annotations_version, annotations_imported FROM vods\n"
      "  WHERE EXISTS (SELECT 1 FROM clips WHERE clips.whole_of = vods.id) ORDER BY id",
      [](const db::Row& row) {
        FilterVodRow v;
        v.id = row.i64(0);
        v.platform = row.text(1);
        v.platform_id = row.text(2);
        v.annotations = parse_annotations_state(row.opt_text(3));
        v.version = row.opt_text(4);
        v.imported = row.opt_text(5);
        return v;
      });
}

}  // namespace larkspool
