// The directory cache: one directory's files (name, size, date) read with a
// single directory search, so that listed files need no open of their own.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace tallydex {

struct DCACHE_ENTRY {
  uint16_t FILE_DATE;  // DOS packed date
  int32_t FILE_SIZE;
  char FILE_NAME[14];  // as the directory search reports it
};

constexpr int16_t kDcacheSize = 1630;

extern DCACHE_ENTRY DIR_TABLE[kDcacheSize];
extern int16_t DC_CNT;
extern int16_t DC_PTR;
extern int32_t CACHE_HIT_COUNT;
extern int32_t CACHE_MISS_COUNT;

// Empties the cache and fills it with the ordinary files of the directory
// (a normalised path, or empty for the current directory): from `ready`,
// that directory's search taken ahead, when given, else by searching now.
void PRE_LOAD_DCACHE(const char* path, const dos::SearchSnapshot* ready = nullptr);
// Builds the lookup's hash over DIR_TABLE[0..DC_CNT); PRE_LOAD_DCACHE does
// it, and whoever fills the table otherwise calls it afterwards.
void dcache_index();
// 1 when the name is cached (DC_PTR is then on its entry), else 0.
int DCACHE_LOOKUP(const char* name);
// True when the cache holds every file an open of path + a name could find:
// PRE_LOAD_DCACHE searched that very path to the end, left no entry out and
// did not fill the table, and the table has not changed since.
bool dcache_complete_for(const char* path);

}  // namespace tallydex
