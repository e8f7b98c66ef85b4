/*
 * Reads the rows in one query; the inner join on whole_of drops VODs without a whole clip.
 */
#include "core/annotations/filter_vods.h"

#include "core/db/row.h"

namespace larkspool {

std::vector<FilterVod> vods_for_filter_refresh(const Library& lib) {
  return db::all_rows(lib,
                      "SELECT v.id, v.platform, v.platform_id, v.annotations, v.annotations_version,\n"
                      "       v.annotations_imported\n"
                      "  FROM vods v JOIN clips c ON c.whole_of = v.id ORDER BY v.id",
                      [](const db::Row& r) {
                        // Columns are read by position, so the SELECT order must match; a NULL in
                        // the last three arrives as an empty optional.
                        return FilterVod{r.i64(0),      r.text(1),    r.text(2), parse_annotations_state(r.opt_text(3)),
                                         r.opt_text(4), r.opt_text(5)};
                      });
}

}  // namespace larkspool
