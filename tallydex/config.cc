/*
 * Works out the path settings KVPATH, BBS_PATH and LAN_PATH. set_home takes the home directory
 * from the environment, else from the current directory, and gives it to all three. It has to run
 * first, as read_kv_cnf looks for KV.CNF under KVPATH and then replaces BBS_PATH or LAN_PATH line
 * by line. A path too long for its 80-byte buffer is reported: it ends set_home with 1, but in
 * KV.CNF it only leaves the earlier value standing.
 */
#include "tallydex/config.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The DOS path of a host directory that lies on a mapped drive (the longest
// root wins), e.g. "D:\\KV\\"; "" when no drive holds it.
std::string dos_path_of_host_dir(const char* host_dir) {
  // realpath fails for a directory that does not exist and resolves links, so directory and drive
  // roots are compared in the same form. The buffer it allocates has to be freed here.
  char* real = realpath(host_dir, nullptr);
  if (real == nullptr) return "";
  const std::string dir = real;
  free(real);
  std::string best_root, found;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char* root_env = dos::get_env((std::string("DOSDRIVE_") + letter).c_str());
    if (root_env == nullptr || root_env[0] == '\0') continue;
    char* root_real = realpath(root_env, nullptr);
    if (root_real == nullptr) continue;
    std::string root = root_real;
    free(root_real);
    if (root != "/" && !root.empty() && root.back() == '/') root.pop_back();
    // The character after the root must be a slash, or a root /srv/kv would claim /srv/kvold.
    const bool under = dir == root || (dir.compare(0, root.size(), root) == 0 &&
                                       (root == "/" || dir[root.size()] == '/'));
    // Of two roots equally long, the earlier drive letter stays.
    if (!under || (!found.empty() && root.size() <= best_root.size())) continue;
    best_root = root;
    // With drive D at /srv/d, /srv/d/kv/new leaves /kv/new, which becomes KV\NEW and then
    // D:\KV\NEW\; the root itself gives D:\.
    std::string rest = dir.substr(root == "/" ? 1 : root.size());
    for (char& c : rest) c = c == '/' ? '\\' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    found = std::string(1, letter) + ":\\" + rest + (rest.empty() ? "" : "\\");
  }
  return found;
}

// A line that means to set BB= or LR= (the word, blanks, "=") in a form
// that is not read: a note, as the setting silently stays.
void note_unread_setting(const char* upper, const char* line) {
  const char* p = upper;
  while (*p == ' ' || *p == '\t') ++p;
  if (strncmp(p, "BB", 2) != 0 && strncmp(p, "LR", 2) != 0) return;
  const char* q = p + 2;
  while (*q == ' ' || *q == '\t') ++q;
  // "BB = D:\X" goes on to the note; "BBS=D:\X" stops here, as an S follows the two letters.
  if (*q != '=') return;
  diag("KV.CNF line ignored: \"%s\" (it is read only as %.2s= at the start of the line, without"
       " blanks, followed by a path that starts with a drive letter: %.2s=D:\\PATH)",
       line, p, p);
}

}  // namespace

void normalise_kvpath(char* path) {
  size_t out = 0;
  for (size_t in = 0; path[in] != '\0'; ++in) {
    const char c = path[in] == '/' ? '\\' : path[in];
    if (c == '\\' && out > 0 && path[out - 1] == '\\') continue;
    path[out++] = c;
  }
  if (out > 1 && path[out - 1] == '\\') --out;
  path[out] = '\0';
}

bool is_directory(const char* dos_dir) {
  // Judges by the error when nothing matches: "no more files" and "file not found" mean that the
  // directory was reached but held no match, and any other error counts as no directory.
  char pattern[600];
  snprintf(pattern, sizeof pattern, "%s*.*", dos_dir);
  dos::FindRecord found;
  dos::FindRecord* saved = dos::get_dta();
  dos::set_dta(&found);
  const bool found_any =
      dos::find_first(pattern, dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem) == 0;
  const uint16_t e = dos::last_error();
  // found lives in this call's frame, so the caller's transfer area must be back before the
  // return.
  dos::set_dta(saved);
  return found_any || e == dos::kErrNoMoreFiles || e == dos::kErrFileNotFound;
}

int set_home() {
  char home[512];
  const char* env = dos::get_env("KVPATH");
  if (env != nullptr) {
    // Protects the strcpy, with two bytes kept for the terminator and one more character. The
    // limit of 79 is tested further down, since folding doubled separators can shorten the text.
    if (strlen(env) + 2 > sizeof home) {
      printf("\nERROR: KVPATH does not fit in %u characters: %s\n",
             static_cast<unsigned>(kPathMax), env);
      return 1;
    }
    strcpy(home, env);
    normalise_kvpath(home);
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
  // Only a hint: the path is kept and 0 returned whether or not the directory exists.
  if (env != nullptr && env[0] == '/' && !is_directory(home)) {
    // A drive that already holds the directory keeps its other paths
    // (D:\\FILES...) working; mapping a new drive there would not.
    const std::string on_drive = dos_path_of_host_dir(env);
    if (!on_drive.empty())
      diag("KVPATH=%s looks like a host path; it is a DOS path, read as %s, which names no"
           " directory (drive %c: holds that directory: set KVPATH=%s)",
           env, home, on_drive[0], on_drive.c_str());
    else
      diag("KVPATH=%s looks like a host path; it is a DOS path, read as %s, which names no"
           " directory (map the directory as a drive, e.g. DOSDRIVE_D=%s and KVPATH=D:\\)",
           env, home, env);
  }
  strcpy(KVPATH, home);
  strcpy(BBS_PATH, KVPATH);
  strcpy(LAN_PATH, KVPATH);
  return 0;
}

void read_kv_cnf() {
  char name[128];
  snprintf(name, sizeof name, "%sKV.CNF", KVPATH);
  TEXT_FILE* cnf = text_open(name);
  if (cnf == nullptr) return;
  char line[512];
  int16_t len;
  while ((len = FGETS_P(line, sizeof line, cnf)) != -1) {
    // The shortest line that can set a path has four characters, BB= and a letter, so upper[2] and
    // upper[3] below lie within the text.
    if (len < 4) continue;
    char upper[512];
    strcpy(upper, line);
    str_upper(upper);
    if (upper[2] != '=' || upper[3] < 'A' || upper[3] > 'Z') {
      note_unread_setting(upper, line);
      continue;
    }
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
    // When a setting is repeated, the last usable line wins.
    strcpy(target, value);
  }
  text_close(cnf);
}

}  // namespace tallydex
