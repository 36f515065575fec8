// A readable listing of a store's files: the header, every record and every
// index slot.
#pragma once

#include <ostream>

#include "storecheck/store_image.h"

namespace orda_tool {

void dump_store(const storecheck::StoreView& image, const storecheck::RecordLayout& layout, std::ostream& out);

}  // namespace orda_tool
