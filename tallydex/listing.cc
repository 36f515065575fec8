/*
 * Walks a listing line by line and hands each valid file name to ADD_TALLYDEX. Path lines change
 * the directory in the caller's FD_ENTRY and the directory cache, ^F lines recurse into another
 * listing with the same entry, and lines starting with a space or a tab are passed over. Names
 * that PROCESS_FN refuses and listings that do not open go into file-level counters, which the
 * report functions print and two separate reset functions clear. A false from ADD_TALLYDEX climbs
 * through the nested calls and stops the reading.
 */
#include "tallydex/listing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/dos/dos.h"
#include "tallydex/dcache.h"
#include "tallydex/diag.h"
#include "tallydex/strings.h"
#include "tallydex/textfile.h"

using namespace orda;

namespace tallydex {

namespace {

constexpr int kUnopenedNamed = 3;

int g_unopened = 0;
std::string g_unopened_names;

constexpr int kRefusedNamed = 5;

listing_tally g_tally;
// Listings already counted in g_tally.refused_listings; cleared together with g_tally so that the
// two agree.
std::unordered_set<std::string> g_refused_in;

// A refused file line that holds a name: not a separator line (the rule's
// three equal characters of "=-_", or a first word with no letter or digit
// in it, such as a row of asterisks or of line-drawing characters).
bool is_separator(const char* line) {
  // The comparisons stop at the first mismatch, so a one-character line is not read past its end.
  if (strchr("=-_", line[0]) != nullptr && line[1] == line[0] && line[2] == line[0]) return true;
  for (const char* p = line; *p != '\0' && *p != ' ' && *p != '\t' && *p != '\xFF'; ++p) {
    const char c = ascii_upper(*p);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  }
  return true;
}

void note_refused(const char* line, const char* listing) {
  if (is_separator(line)) return;
  if (g_tally.refused < kRefusedNamed) {
    if (g_tally.refused > 0) g_tally.first_refused += ", ";
    // Keeps the first word only: "File.zip  mixed case" is remembered as "File.zip".
    g_tally.first_refused += std::string(line, strcspn(line, " \t\xFF"));
  }
  ++g_tally.refused;
  if (g_refused_in.insert(listing).second) ++g_tally.refused_listings;
}

void note_unopened(const char* listing) {
  if (g_unopened < kUnopenedNamed) {
    if (g_unopened > 0) g_unopened_names += "; ";
    g_unopened_names += WHY_UNOPENED(listing);
  }
  // Both counts rise together but are cleared apart: this one by RESET_UNOPENED_LISTINGS, the
  // tally's by reset_listing_tally.
  ++g_unopened;
  ++g_tally.unopened;
}

// A ;PATH line: the entry's directory and the cache move to the new path.
// A path off the mapped drives is kept as written but looked into as one
// that does not exist.
void path_line(char* line, FD_ENTRY* entry) {
  char path[512];
  COPY_P(path, line, sizeof path);
  DELETE(path, 1, kPathLinePrefix);
  PROCESS_PATHNAME(path);
  // Must come before the strcpy into DIR_PATH. On this return the entry and the cache keep the
  // previous directory, so the names that follow are looked up there.
  if (strlen(path) > static_cast<size_t>(kDirPathMax)) {
    printf("\nPath line ignored, path longer than %d characters: %s", kDirPathMax, line);
    return;
  }
  strcpy(entry->DIR_PATH, path);
  DIR_PATH_OFF_DRIVES = !dos::on_mapped_drive(entry->DIR_PATH);
  if (DIR_PATH_OFF_DRIVES) {
    DIAG("path line names a directory on no mapped drive, taken as missing: \"%s\"",
         entry->DIR_PATH);
    // Without this the cache would still hold the files of the previous directory.
    DC_CNT = 0;
    DC_PTR = 0;
    return;
  }
  PRE_LOAD_DCACHE(entry->DIR_PATH);
}

}  // namespace

bool PROCESS_FILES_BBS(const char* listing, FD_ENTRY* entry, ORDA_FCB* const db_fcb[kDatabases],
                       uint32_t db_count[kDatabases], int depth) {
  TEXT_FILE* file = TEXT_OPEN(listing);
  if (file == nullptr) {
    note_unopened(listing);
    return true;
  }
  char line[512];
  int16_t len;
  bool carry_on = true;
  while (carry_on && (len = FGETS_P(line, sizeof line, file)) != -1) {
    if (len <= 0) continue;
    const char first = line[0];
    if (first == ';') {
      if (is_path_line(line)) path_line(line, entry);
    } else if (first == 0x06) {
      char include[512];
      COPY_P(include, line + 1, sizeof include);
      STR_UPPER(include);
      // The outermost listing has depth 0, so one at depth 16 is still read but its includes are
      // skipped. This also ends a listing that includes itself.
      if (depth >= kIncludeDepthMax) {
        printf("\n^F include nested deeper than %d listings, skipped: %s", kIncludeDepthMax,
               include);
        continue;
      }
      printf("\nProcessing ^F include: %s", include);
      if (!dos::on_mapped_drive(include)) {
        DIAG("^F include on no mapped drive, taken as missing: \"%s\"", include);
        continue;
      }
      // A path line inside the include changes the same entry, so its directory stays in force for
      // the rest of this listing.
      carry_on = PROCESS_FILES_BBS(include, entry, db_fcb, db_count, depth + 1);
    } else if (first != ' ' && first != '\t') {
      char cut[kFileLineMax + 1];
      COPY_P(cut, line, sizeof cut);
      char name[kFileLineMax + 1];
      // PROCESS_FN cuts its argument after the name, so it gets a copy; cut keeps the description
      // for ADD_TALLYDEX.
      strcpy(name, cut);
      if (PROCESS_FN(name)) {
        ++g_tally.names;
        STR_UPPER(name);
        carry_on = ADD_TALLYDEX(name, entry, db_fcb, cut, db_count, entry->CDROM, entry->DC4_MARK);
      } else {
        printf("\nIs not valid filename: %s", cut);
        note_refused(cut, listing);
      }
    }
  }
  // Reached after a failed add too, because the loop ends through carry_on and not by a return.
  TEXT_CLOSE(file);
  return carry_on;
}

void RESET_UNOPENED_LISTINGS() {
  g_unopened = 0;
  g_unopened_names.clear();
}

void REPORT_UNOPENED_LISTINGS() {
  if (g_unopened == 0) return;
  // With five unopened listings the line gives the count 5, the first three names and then ";
  // ...".
  DIAG("%d listing%s could not be opened: %s%s", g_unopened, g_unopened == 1 ? "" : "s",
       g_unopened_names.c_str(), g_unopened > kUnopenedNamed ? "; ..." : "");
}

void reset_listing_tally() {
  g_tally = listing_tally();
  g_refused_in.clear();
}

const listing_tally& listing_counts() { return g_tally; }

void report_refused_names() {
  const int64_t n = g_tally.refused;
  if (n == 0) return;
  const int64_t in = g_tally.refused_listings;
  DIAG("%lld name%s in %lld listing%s %s not %s and %s not in the catalogue: %s%s",
       static_cast<long long>(n), n == 1 ? "" : "s", static_cast<long long>(in), in == 1 ? "" : "s",
       n == 1 ? "is" : "are", n == 1 ? "a valid DOS name" : "valid DOS names", n == 1 ? "is" : "are",
       g_tally.first_refused.c_str(), n > kRefusedNamed ? ", ..." : "");
}

}  // namespace tallydex
