#include "tallydex/config.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "tallydex/diag.h"
#include "store/orda.h"
#include "tallydex/strings.h"
#include "tallydex/textfile.h"

using namespace orda;

namespace tallydex {

char KVPATH[80];
char BBS_PATH[80];

namespace {

constexpr size_t kPathMax = sizeof KVPATH - 1;

}  // namespace

void NORMALISE_KVPATH(char* path) {
  size_t out = 0;
  for (size_t in = 0; path[in] != '\0'; ++in) {
    const char c = path[in] == '/' ? '\\' : path[in];
    if (c == '\\' && out > 0 && path[out - 1] == '\\') continue;
    path[out++] = c;
  }
  if (out > 1 && path[out - 1] == '\\') --out;
  path[out] = '\0';
}

bool IS_DIRECTORY(const char* dos_dir) {
  char pattern[600];
  snprintf(pattern, sizeof pattern, "%s*.*", dos_dir);
  dos::FindRecord found;
  dos::FindRecord* saved = dos::get_dta();
  dos::set_dta(&found);
  const bool found_any =
      dos::find_first(pattern, dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem) == 0;
  const uint16_t e = dos::last_error();
  dos::set_dta(saved);
  return found_any || e == dos::kErrNoMoreFiles || e == dos::kErrFileNotFound;
}

int SET_HOME() {
  char home[512];
  const char* env = dos::get_env("KVPATH");
  if (env != nullptr) {
    if (strlen(env) + 2 > sizeof home) {
      printf("\nERROR: KVPATH does not fit in %u characters: %s\n",
             static_cast<unsigned>(kPathMax), env);
      return 1;
    }
    strcpy(home, env);
    NORMALISE_KVPATH(home);
  } else if (dos::get_cwd(home, kPathMax) != 0) {
    printf("\nERROR: the current directory does not fit in %u characters\n",
           static_cast<unsigned>(kPathMax - 1));
    return 1;
  }
  PROCESS_PATHNAME(home);
  if (strlen(home) > kPathMax) {
    printf("\nERROR: KVPATH does not fit in %u characters: %s\n",
           static_cast<unsigned>(kPathMax), home);
    return 1;
  }
  if (env != nullptr && env[0] == '/' && !IS_DIRECTORY(home))
    DIAG("KVPATH=%s looks like a host path; it is a DOS path, read as %s, which names no"
         " directory (map the directory as a drive, e.g. DOSDRIVE_D=%s and KVPATH=D:\\)",
         env, home, env);
  strcpy(KVPATH, home);
  strcpy(BBS_PATH, KVPATH);
  strcpy(LAN_PATH, KVPATH);
  return 0;
}

void READ_KV_CNF() {
  char name[128];
  snprintf(name, sizeof name, "%sKV.CNF", KVPATH);
  TEXT_FILE* cnf = TEXT_OPEN(name);
  if (cnf == nullptr) return;
  char line[512];
  int16_t len;
  while ((len = FGETS_P(line, sizeof line, cnf)) != -1) {
    if (len < 4) continue;
    char upper[512];
    strcpy(upper, line);
    STR_UPPER(upper);
    if (upper[2] != '=' || upper[3] < 'A' || upper[3] > 'Z') continue;
    char* target;
    if (upper[0] == 'B' && upper[1] == 'B')
      target = BBS_PATH;
    else if (upper[0] == 'L' && upper[1] == 'R')
      target = LAN_PATH;
    else
      continue;
    char value[512];
    strcpy(value, upper + 3);
    PROCESS_PATHNAME(value);
    if (strlen(value) > kPathMax) {
      printf("\nKV.CNF: path longer than %u characters, line ignored: %s",
             static_cast<unsigned>(kPathMax), line);
      continue;
    }
    strcpy(target, value);
  }
  TEXT_CLOSE(cnf);
}

}  // namespace tallydex
