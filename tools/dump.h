// A readable listing of a store's files: the header, every record and every
// index slot.
#pragma once

#include <ostream>

#include "tools/store_image.h"

namespace orda_tool {

void dump_store(const StoreImage& image, const RecordLayout& layout, std::ostream& out);

}  // namespace orda_tool
