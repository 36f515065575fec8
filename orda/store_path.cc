#include "orda/store_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "store/orda.h"

namespace orda_tool {

namespace {

constexpr size_t kPathRoom = 79;  // DB_PATH, DAT_FILE, IDX_FILE less their NUL
constexpr size_t kNameRoom = 15;  // DB_NAME less its NUL

std::string backslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// The directory ending in a separator, as the store's names are built from
// it: the store itself adds none to a one-character directory such as ".",
// which would put the files beside it instead of in it.
std::string with_separator(const std::string& dir) {
  if (!dir.empty() && dir.back() != '\\') return dir + '\\';
  return dir;
}

// A directory without a drive letter is the sysop's host path: it must name
// the same host directory wherever the current directory is, never a place
// on the current drive.
std::string dos_directory(const std::string& dir) {
  if (dir.empty() || (dir.size() >= 2 && dir[1] == ':')) return dir;
  return dos::from_host_path(dir);
}

}  // namespace

std::string shown_path(const std::string& dos_path) {
  const std::string host_drive = dos::from_host_path("");
  if (dos_path.compare(0, host_drive.size(), host_drive) != 0) return dos_path;
  std::string host = dos_path.substr(host_drive.size());
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

std::string StorePath::file(const char* extension) const {
  return with_separator(dir) + name + extension;
}

std::string store_name(const StorePath& path) {
  std::string host, error;
  if (!host_path(path.file(".CTL"), &host, &error)) return shown_path(path.file(""));
  return host.substr(0, host.size() - 4);
}

bool split_store_path(const std::string& store, StorePath* out, std::string* error) {
  std::string s = backslashes(store);
  // Either file of the store names it (what a shell's completion gives).
  if (s.size() > 4) {
    std::string ext = s.substr(s.size() - 4);
    ext = ascii_upper(ext);
    if (ext == ".CTL" || ext == ".IDX") s.resize(s.size() - 4);
  }
  size_t cut = s.find_last_of('\\');
  if (cut == std::string::npos && s.size() >= 2 && s[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    out->dir.clear();
    out->name = s;
  } else {
    out->dir = with_separator(dos_directory(s.substr(0, cut + 1)));
    out->name = s.substr(cut + 1);
  }
  if (out->name.empty()) {
    *error = "store \"" + store + "\" has no name";
    return false;
  }
  if (out->name.size() > kNameRoom) {
    *error = "store name \"" + out->name + "\" is longer than 15 characters";
    return false;
  }
  if (with_separator(out->dir).size() > kPathRoom || out->file(".CTL").size() > kPathRoom) {
    *error = "store path \"" + store + "\" is longer than 79 characters with its extension";
    return false;
  }
  return true;
}

bool directory_path(const std::string& dir, std::string* out, std::string* error) {
  *out = with_separator(dos_directory(backslashes(dir)));
  if (out->size() + 11 > kPathRoom) {
    *error = "directory \"" + dir + "\" is too long for the store's file names";
    return false;
  }
  return true;
}

bool host_path(const std::string& dos_path, std::string* out, std::string* error) {
  std::vector<char> buf(4096);
  if (dos::resolve(dos_path.c_str(), buf.data(), buf.size()) != 0) {
    uint16_t code = dos::last_error();
    char drive = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path[0] : 0;
    drive = ascii_upper(drive);
    std::string variable = std::string("DOSDRIVE_") + drive;
    if (drive >= 'A' && drive <= 'Z' && dos::get_env(variable.c_str()) == nullptr)
      *error = std::string("drive ") + drive + ": is not mapped: set " + variable;
    else
      *error = "cannot open " + shown_path(dos_path) + ": " + dos::reason(code);
    return false;
  }
  *out = buf.data();
  return true;
}

std::string open_problem(const std::string& dos_path, bool write) {
  std::string host, error;
  if (!host_path(dos_path, &host, &error)) return error;
  // Non-blocking, so that a FIFO in the store's place cannot hold the tool.
  int fd = ::open(host.c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + host + ": " + std::strerror(errno);
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return "cannot open " + host + ": not a regular file";
  return "";
}

std::string irregular_file(const std::string& dos_path) {
  std::string host, error;
  struct stat st;
  if (!host_path(dos_path, &host, &error) || ::stat(host.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return "cannot open " + host + ": not a regular file";
}

std::string swap_reason(uint16_t code) {
  if (code == orda::kSwapNoRoom) return "an entry found no free slot in the new index";
  return dos::reason(code);
}


}  // namespace orda_tool

