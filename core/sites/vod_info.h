#pragma once
// What a link lookup found about one VOD: the descriptive fields of its row, the same record
// the library stores a new VOD from.
#include "core/rows/vod_rows.h"

namespace larkspool {

using VodInfo = VodDescription;

}  // namespace larkspool
