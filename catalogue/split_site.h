// --split: the catalogue as an index page and a page per area, and the
// board-wide name index that lets the index page search every area when the
// pages are served over HTTP. The names are sorted and cut into shards, text
// files the index page fetches only when a search needs them.
#pragma once

#include <string>
#include <vector>

#include "catalogue/page.h"

namespace catalogue {

// The file an area's page is written to, made from the area alone, so that
// adding or removing an area renames no other page: "area-" and its DOS
// directory in lower case with '-' between the parts ("area-d-files-util.html"
// for D:\FILES\UTIL\). A directory that does not map back from that form
// (other characters, or over 48 of them) gets "_" and a short hash of its
// bytes after it. With `hide_paths` the name is made from the title and the
// hash, or the hash alone, and never shows the directory.
std::string area_page_file(const PageArea& area, bool hide_paths);

// One shard of the name index: `file` is its name in the output directory,
// `first` the search key (the name upper-cased in ASCII) it starts with.
// Its text is a marker line, then a line per file with its name (UTF-8
// text; no name holds a line end, see cp437.h), an empty line, and one line
// of the files' areas in the same order, separated by blanks: each the
// area's place in the index page's list (from 0). The browser splits the
// blocks in a few native calls instead of reading line by line.
struct NameShard {
  std::string file;
  std::string first;
  std::string text;
};

// The names of every area, sorted by search key (then area), `per_shard` a
// shard; pages[i] is the page of areas[i]. The file names carry a token of
// the whole index, so that a page loaded before a run never reads the
// shards of the next one.
std::vector<NameShard> name_index_shards(const std::vector<PageArea>& areas, const std::vector<std::string>& pages,
                                         size_t per_shard);

// What the index page holds for the search: the box, the shards' table and
// the script.
std::string split_search_markup(const std::vector<NameShard>& shards, size_t files);

// Writes the site into `dir` (created when missing): the area pages, the
// shards, then index.html, then removes the pages and shards an earlier run
// wrote that this one did not. False with a message when something could
// not be written; what was published before then stays linked from the old
// index.
bool write_split_site(const std::string& dir, const std::vector<PageArea>& areas, const PageInfo& info,
                      std::string* error, size_t per_shard = 16384);

}  // namespace catalogue
