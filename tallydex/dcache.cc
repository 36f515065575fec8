#include "tallydex/dcache.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "tallydex/strings.h"

namespace tallydex {

DCACHE_ENTRY DIR_TABLE[kDcacheSize];
int16_t DC_CNT;
int16_t DC_PTR;
int32_t CACHE_HIT_COUNT;
int32_t CACHE_MISS_COUNT;

namespace {

// The lookup's hash over the cached names: for each bucket the first entry
// whose name falls in it, and for each entry the next one in its bucket, in
// ascending order. kNone ends a chain.
constexpr int16_t kNone = -1;
constexpr uint32_t kBuckets = 4096;  // a power of two, over twice kDcacheSize
int16_t g_bucket_head[kBuckets];
int16_t g_bucket_next[kDcacheSize];
int16_t g_indexed_count = kNone;  // DC_CNT when the hash was built
// The path whose search PRE_LOAD_DCACHE took whole, and DC_CNT then; no
// path when the search stopped short or left an entry out.
char g_complete_path[128];
int16_t g_complete_count = kNone;

uint32_t bucket_of(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name != '\0'; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 16777619u;
  return h & (kBuckets - 1);
}

}  // namespace

void dcache_index() {
  for (int16_t& head : g_bucket_head) head = kNone;
  int16_t tail[kBuckets];
  for (int16_t i = 0; i < DC_CNT; ++i) {
    const uint32_t b = bucket_of(DIR_TABLE[i].FILE_NAME);
    g_bucket_next[i] = kNone;
    if (g_bucket_head[b] == kNone)
      g_bucket_head[b] = i;
    else
      g_bucket_next[tail[b]] = i;
    tail[b] = i;
  }
  g_indexed_count = DC_CNT;
  g_complete_path[0] = '\0';
}

void PRE_LOAD_DCACHE(const char* path, const dos::SearchSnapshot* ready) {
  DC_CNT = 0;
  DC_PTR = 0;
  dos::FindRecord* saved = dos::get_dta();
  dos::FindRecord dta;
  memset(&dta, 0, sizeof dta);
  dos::set_dta(&dta);

  char pattern[128];
  snprintf(pattern, sizeof pattern, "%s*.*", path);
  size_t taken = 0;
  // The entries the search reports, and the errors it leaves, whether it
  // is made now or was taken ahead.
  auto next = [&]() {
    if (ready != nullptr) return dos::find_in_snapshot(*ready, taken++, &dta);
    return taken++ == 0 ? dos::find_first(pattern, 0) : dos::find_next();
  };
  constexpr uint8_t kSkip = dos::kAttrSystem | dos::kAttrVolume | dos::kAttrDirectory;
  bool whole = true;  // every entry found is in the table
  int found = next();
  for (; found == 0 && DC_CNT < kDcacheSize; found = next()) {
    if (dta.name[0] == '.' || (dta.attrib & kSkip) != 0) {
      whole = false;
      continue;
    }
    DCACHE_ENTRY& e = DIR_TABLE[DC_CNT++];
    e.FILE_DATE = dta.date;
    e.FILE_SIZE = static_cast<int32_t>(dta.size);
    COPY_P(e.FILE_NAME, dta.name, 13);
  }
  // A full table may have left files out; a search that failed otherwise
  // than at the end of the directory tells nothing of what is there.
  whole = whole && found != 0 && DC_CNT < kDcacheSize && dos::last_error() == dos::kErrNoMoreFiles;
  dos::set_dta(saved);
  dcache_index();
  if (whole && strlen(path) < sizeof g_complete_path) {
    strcpy(g_complete_path, path);
    g_complete_count = DC_CNT;
  }
}

bool dcache_complete_for(const char* path) {
  return g_complete_path[0] != '\0' && g_complete_count == DC_CNT && g_indexed_count == DC_CNT &&
         strcmp(g_complete_path, path) == 0;
}

// The entry a scan of the cache from its pointer would find: the first
// equal name at or after the start, round the end, through the hash instead
// of name comparisons over the whole directory. A miss leaves the pointer at
// the start, as the scan leaves it.
int DCACHE_LOOKUP(const char* name) {
  if (DC_CNT == 0) return 0;
  if (g_indexed_count != DC_CNT) dcache_index();
  DC_PTR = static_cast<int16_t>(DC_PTR - 10);
  if (DC_PTR < 0) DC_PTR = static_cast<int16_t>(DC_CNT + DC_PTR - 1);
  if (DC_PTR < 0) DC_PTR = 0;
  const int16_t start = DC_PTR;
  int16_t first = kNone;
  for (int16_t i = g_bucket_head[bucket_of(name)]; i != kNone; i = g_bucket_next[i]) {
    if (strcmp(DIR_TABLE[i].FILE_NAME, name) != 0) continue;
    if (i >= start) {
      first = i;
      break;
    }
    if (first == kNone) first = i;
  }
  if (first == kNone) {
    ++CACHE_MISS_COUNT;
    return 0;
  }
  DC_PTR = first;
  ++CACHE_HIT_COUNT;
  return 1;
}

}  // namespace tallydex
