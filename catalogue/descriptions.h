// The descriptions that the listings give their files, for the published
// catalogue. Each area's listing is read as TALLYDEX reads it: its lines in
// pieces of 507 bytes, ;PATH lines moving the directory that the following
// files belong to, Ctrl-F lines including another listing (at most 16 deep,
// on a mapped drive), file lines cut to 79 characters and checked by
// TALLYDEX's file-name rule. A file's description is the text after its name
// (after the size and date columns when the line carries the offline mark
// '*' in position 41) and the continuation lines below it (first character
// blank or tab), each without its leading and trailing blanks, joined with
// line feeds.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/kvdir.h"

namespace catalogue {

// A listing's bytes by its DOS path; false when it cannot be read.
// `include` is true for a Ctrl-F include.
using ListingOpener = std::function<bool(const std::string& dos_path, bool include, std::string* text)>;

// Through the DOS file view, the drives mapped as for TALLYDEX: an include
// that lies on no mapped drive cannot be read.
ListingOpener dos_listing_opener();

struct ListedFile {
  std::string directory;    // as records hold it: upper case, ending in a backslash
  std::string name;         // upper case
  std::string description;  // CP437 bytes; "" for none
};

// The files of one listing and its includes, in order, for the area whose
// directory is `directory`. Counts in *unreadable the listings (this one and
// includes) that could not be read.
void read_listing(const ListingOpener& open, const std::string& listing, const std::string& directory,
                  const std::function<void(ListedFile&&)>& found, int* unreadable);

// Descriptions by directory and name, read area by area in KVDIR.BBS's
// order as far as a directory asked for needs: only the areas not yet
// asked for are held.
class AreaDescriptions {
 public:
  AreaDescriptions(std::vector<KvdirArea> areas, ListingOpener open);

  // The descriptions of the directory's files by name (the first line
  // listing a name wins). Each directory's are handed out once; a listing
  // read later that names a file of a directory handed out already adds
  // nothing to it.
  std::unordered_map<std::string, std::string> take(const std::string& directory);

  // Listings and includes that could not be read so far.
  int unreadable() const { return unreadable_; }

 private:
  void read_next();

  std::vector<KvdirArea> areas_;
  ListingOpener open_;
  size_t next_ = 0;  // the next area whose listing is to be read
  int unreadable_ = 0;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> pending_;
  std::unordered_set<std::string> taken_;
};

}  // namespace catalogue
