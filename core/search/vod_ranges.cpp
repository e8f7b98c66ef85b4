#include "core/search/vod_ranges.h"

#include "core/db/row.h"

namespace larkspool {

void VodRanges::refresh(const Library& lib) {
  db::Statement st = lib.prepare("SELECT data_version, total_changes() FROM pragma_data_version");
  st.step();
  db::Row r(st);
  std::pair<int64_t, int64_t> now{r.i64(0), r.i64(1)};
  if (stamp_ == now) return;
  for (auto& w : windows_) w.clear();
  stamp_ = now;
}

std::pair<int64_t, int64_t> VodRanges::of(const Library& lib, VodTable table, std::optional<int64_t> vod) {
  if (!vod) return vod_row_id_range(lib, table, vod);
  auto& windows = windows_[static_cast<size_t>(table)];
  auto it = windows.find(*vod);
  if (it == windows.end()) it = windows.emplace(*vod, vod_row_id_range(lib, table, vod)).first;
  return it->second;
}

size_t VodRanges::unknown(VodTable table, const std::vector<std::pair<int64_t, int64_t>>& order, size_t first) const {
  const auto& windows = windows_[static_cast<size_t>(table)];
  size_t n = 0;
  for (size_t k = first; k < order.size(); ++k) n += windows.count(order[k].first) == 0;
  return n;
}

}  // namespace larkspool
