#include "tools/store_path.h"

#include <vector>

#include "platform/dos/dos.h"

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

}  // namespace

std::string StorePath::file(const char* extension) const {
  return with_separator(dir) + name + extension;
}

bool split_store_path(const std::string& store, StorePath* out, std::string* error) {
  std::string s = backslashes(store);
  size_t cut = s.find_last_of('\\');
  if (cut == std::string::npos && s.size() >= 2 && s[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    out->dir.clear();
    out->name = s;
  } else {
    out->dir = with_separator(s.substr(0, cut + 1));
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
  *out = with_separator(backslashes(dir));
  if (out->size() + 11 > kPathRoom) {
    *error = "directory \"" + dir + "\" is too long for the store's file names";
    return false;
  }
  return true;
}

bool host_path(const std::string& dos_path, std::string* out, std::string* error) {
  std::vector<char> buf(4096);
  if (dos::resolve(dos_path.c_str(), buf.data(), buf.size()) != 0) {
    *error = "cannot find " + dos_path + " (DOS error " + std::to_string(dos::last_error()) + ")";
    return false;
  }
  *out = buf.data();
  return true;
}

}  // namespace orda_tool

