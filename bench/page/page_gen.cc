// Writes the catalogue page of a made-up catalogue: FILES files in areas of
// PER_AREA, with 8.3 names, sizes and dates spread as on a real board; with
// --split, the split site (index.html, a page per area, the name shards)
// into the directory OUT.
//
//   page_bench_gen [--split] OUT FILES [PER_AREA]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include <cstring>
#include <string>

#include "catalogue/split_site.h"
#include "catalogue/page.h"


int main(int argc, char** argv) {
  const bool split = argc > 1 && std::strcmp(argv[1], "--split") == 0;
  if (split) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: page_bench_gen [--split] OUT FILES [PER_AREA]\n");
    return 64;
  }
  const long files = std::atol(argv[2]);
  const long per_area = argc > 3 ? std::atol(argv[3]) : 500;
  const char* extensions[] = {"ZIP", "ARJ", "EXE", "TXT", "LZH", "GIF"};
  std::vector<catalogue::PageArea> areas;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (long i = 0; i < files; ++i) {
    if (i % per_area == 0) {
      areas.emplace_back();
      char dir[48];
      std::snprintf(dir, sizeof dir, "D:\\FILES\\AREA%04ld\\", i / per_area);
      areas.back().directory = dir;
      areas.back().title = "Area_" + std::to_string(i / per_area);
    }
    catalogue::CatalogEntry e;
    char name[32];
    std::snprintf(name, sizeof name, "F%06ld.%s", i, extensions[next() % 6]);
    e.name = name;
    e.size = next() % 4000000;
    e.year = 1988 + next() % 12;
    e.month = 1 + next() % 12;
    e.day = 1 + next() % 28;
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", e.year, e.month, e.day);
    e.date = date;
    e.levels_text = "0-10";
    e.listing = next() % 50 == 0;
    areas.back().files.push_back(e);
  }
  catalogue::PageInfo info;
  info.made = info.catalogue = std::time(nullptr);
  if (split) {
    std::string error;
    if (catalogue::write_split_site(argv[1], areas, info, &error)) return 0;
    std::fprintf(stderr, "page_bench_gen: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  catalogue::write_catalog_page(areas, info, out);
  return out.good() ? 0 : 1;
}
