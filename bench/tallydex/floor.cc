// The floor of the catalogue benchmark: only the work no catalogue builder
// can avoid. For every directory of KVDIR.BBS: one directory read with sizes
// and dates, every line of its listing read, and 112 bytes written for each
// listed file that the directory holds into one of five files (a listed
// name with no file gets none). With --threads N the directories are
// shared out among N threads (floor_par: the same work on every core).
//
// usage: tallydex_floor [--threads N] ROOT   (ROOT is the host directory of drive D:)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// D:\FILES\AREA0001 -> the host directory, whichever case it has there.
std::string host_dir(const std::string& root, const char* dos_path) {
  std::string path = root;
  const char* p = strchr(dos_path, '\\');
  while (p != nullptr && *p != '\0') {
    ++p;
    const char* end = strchr(p, '\\');
    std::string part = end ? std::string(p, end) : std::string(p);
    if (!part.empty()) {
      DIR* d = opendir(path.c_str());
      std::string found = part;
      if (d != nullptr) {
        while (dirent* e = readdir(d))
          if (strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
          }
        closedir(d);
      }
      path += "/" + found;
    }
    p = end;
  }
  return path;
}

// One directory's share of the work: its directory read, its listing read
// and a record for each listed file; returns the files written.
long one_directory(const std::string& dir, FILE* const out[5], long first) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  long sizes = 0;
  std::unordered_set<std::string> names;
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) sizes += st.st_size + st.st_mtime % 2;
    std::string name = e->d_name;
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    names.insert(std::move(name));
  }
  closedir(d);

  FILE* listing = fopen((dir + "/FILES.BBS").c_str(), "r");
  if (listing == nullptr) listing = fopen((dir + "/files.bbs").c_str(), "r");
  if (listing == nullptr) return 0;
  unsigned char rec[112] = {};
  long files = 0;
  char text[512];
  while (fgets(text, sizeof text, listing) != nullptr) {
    if (text[0] == ' ' || text[0] == '\n') continue;
    size_t len = strcspn(text, " ");
    if (names.count(std::string(text, len)) == 0) continue;
    memcpy(rec + 1, text, len < 30 ? len : 30);
    rec[93] = static_cast<unsigned char>(sizes);
    fwrite(rec, sizeof rec, 1, out[(first + files) % 5]);
    ++files;
  }
  fclose(listing);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  if (argc == 4 && strcmp(argv[1], "--threads") == 0) {
    threads = atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 2 || threads < 1) {
    fprintf(stderr, "usage: tallydex_floor [--threads N] ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  FILE* list = fopen((root + "/KV/KVDIR.BBS").c_str(), "r");
  if (list == nullptr) return 1;
  FILE* out[5];
  for (int n = 0; n < 5; ++n) {
    out[n] = fopen((root + "/KV/FLOOR_" + std::to_string(n) + ".DAT").c_str(), "wb");
    if (out[n] == nullptr) return 1;
  }
  std::vector<std::string> dirs;
  char line[512];
  while (fgets(line, sizeof line, list) != nullptr) {
    char* path = strchr(line, ' ');
    if (line[0] == ' ' || path == nullptr) continue;
    path[strcspn(path, "\r\n")] = '\0';
    dirs.push_back(host_dir(root, path + 1));
  }
  fclose(list);
  // Threads take the directories in turn; the output files' own locks
  // keep each record whole.
  std::atomic<size_t> next{0};
  std::atomic<long> files{0};
  auto work = [&] {
    for (size_t i; (i = next++) < dirs.size();) files += one_directory(dirs[i], out, static_cast<long>(i));
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (FILE* f : out) fclose(f);
  printf("%ld files\n", files.load());
  return 0;
}
