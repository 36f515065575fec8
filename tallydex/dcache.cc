#include "tallydex/dcache.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "tallydex/strings.h"

DCACHE_ENTRY DIR_TABLE[kDcacheSize];
int16_t DC_CNT;
int16_t DC_PTR;
int32_t CACHE_HIT_COUNT;
int32_t CACHE_MISS_COUNT;

void PRE_LOAD_DCACHE(const char* path) {
  DC_CNT = 0;
  DC_PTR = 0;
  dos::FindRecord* saved = dos::get_dta();
  dos::FindRecord dta;
  memset(&dta, 0, sizeof dta);
  dos::set_dta(&dta);

  char pattern[128];
  snprintf(pattern, sizeof pattern, "%s*.*", path);
  constexpr uint8_t kSkip = dos::kAttrSystem | dos::kAttrVolume | dos::kAttrDirectory;
  for (int found = dos::find_first(pattern, 0); found == 0 && DC_CNT < kDcacheSize;
       found = dos::find_next()) {
    if (dta.name[0] == '.' || (dta.attrib & kSkip) != 0) continue;
    DCACHE_ENTRY& e = DIR_TABLE[DC_CNT++];
    e.FILE_DATE = dta.date;
    e.FILE_SIZE = static_cast<int32_t>(dta.size);
    COPY_P(e.FILE_NAME, dta.name, 13);
  }
  dos::set_dta(saved);
}

int DCACHE_LOOKUP(const char* name) {
  if (DC_CNT == 0) return 0;
  DC_PTR = static_cast<int16_t>(DC_PTR - 10);
  if (DC_PTR < 0) DC_PTR = static_cast<int16_t>(DC_CNT + DC_PTR - 1);
  if (DC_PTR < 0) DC_PTR = 0;
  const int16_t start = DC_PTR;
  for (;;) {
    if (strcmp(DIR_TABLE[DC_PTR].FILE_NAME, name) == 0) {
      ++CACHE_HIT_COUNT;
      return 1;
    }
    if (++DC_PTR == DC_CNT) DC_PTR = 0;
    if (DC_PTR == start) {
      ++CACHE_MISS_COUNT;
      return 0;
    }
  }
}
