// REN and DEL done in-process: the command line is split into words here
// and each word is taken as a path, so nothing in it can reach a shell.
#include "platform/dos/shell.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace shell {
namespace {

void say(const char* message) {
  std::fputs(message, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The directory part of a DOS path, up to and including its last separator
// (or the drive).
std::string dir_part(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos) return path.substr(0, cut + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return std::string();
}

std::string last_part(const std::string& path) { return path.substr(dir_part(path).size()); }

bool same_word(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (ascii_upper(a[i]) != b[i]) return false;
  return true;
}

// The names of the files matching a DOS pattern, with the caller's disk
// transfer area left as it was.
std::vector<std::string> matching_files(const std::string& pattern) {
  std::vector<std::string> names;
  dos::FindRecord rec;
  dos::FindRecord* saved = dos::get_dta();
  dos::set_dta(&rec);
  for (int e = dos::find_first(pattern.c_str(), 0); e == 0; e = dos::find_next())
    names.push_back(rec.name);
  dos::set_dta(saved);
  return names;
}

// The new name for `name` under a REN template with wildcards: '?' keeps
// the old name's character at that place, '*' the rest of its part.
std::string apply_template(const std::string& name, const std::string& tmpl) {
  char from[11], to[11];
  if (!dos::detail::to_fcb(name, from, false) || !dos::detail::to_fcb(tmpl, to, true))
    return std::string();
  for (int i = 0; i < 11; i++)
    if (to[i] == '?') to[i] = from[i];
  std::string out;
  for (int i = 0; i < 8 && to[i] != ' '; i++) out += to[i];
  std::string ext;
  for (int i = 8; i < 11 && to[i] != ' '; i++) ext += to[i];
  if (!ext.empty()) out += "." + ext;
  return out;
}

}  // namespace

int ren(const char* old_path, const char* new_name) {
  std::string from = old_path ? old_path : "", to = new_name ? new_name : "";
  if (from.empty() || to.empty()) {
    say("Required parameter missing");
    return 1;
  }
  if (to.find_first_of("\\/:") != std::string::npos) {
    say("Invalid parameter");
    return 1;
  }
  std::string dir = dir_part(from);
  bool ok;
  if (dos::detail::has_wildcards(last_part(from)) || dos::detail::has_wildcards(to)) {
    std::vector<std::string> names = matching_files(from);
    ok = !names.empty();
    for (const std::string& n : names) {
      std::string target = apply_template(n, to);
      if (target.empty() || dos::rename((dir + n).c_str(), (dir + target).c_str()) != 0) ok = false;
    }
  } else {
    ok = dos::rename(from.c_str(), (dir + to).c_str()) == 0;
  }
  if (!ok) say("Duplicate file name or file not found");
  return ok ? 0 : 1;
}

int del(const char* path) {
  std::string p = path ? path : "";
  if (p.empty()) {
    say("Required parameter missing");
    return 1;
  }
  if (!dos::detail::has_wildcards(last_part(p))) {
    if (dos::unlink(p.c_str()) == 0) return 0;
    say(dos::last_error() == dos::kErrAccessDenied ? "Access denied" : "File not found");
    return 1;
  }
  std::vector<std::string> names = matching_files(p);
  if (names.empty()) {
    say("File not found");
    return 1;
  }
  std::string dir = dir_part(p);
  bool denied = false;
  for (const std::string& n : names)
    if (dos::unlink((dir + n).c_str()) != 0) denied = true;
  if (denied) say("Access denied");
  return denied ? 1 : 0;
}

int run(const char* command_line) {
  std::vector<std::string> words;
  std::string cur;
  for (const char* c = command_line ? command_line : ""; ; c++) {
    if (*c == 0 || is_blank(*c)) {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
      if (*c == 0) break;
    } else {
      cur += *c;
    }
  }
  if (words.empty()) return 2;
  const std::string& cmd = words[0];
  if (same_word(cmd, "REN") || same_word(cmd, "RENAME")) {
    if (words.size() > 3) {
      say("Too many parameters");
      return 1;
    }
    return ren(words.size() > 1 ? words[1].c_str() : "", words.size() > 2 ? words[2].c_str() : "");
  }
  if (same_word(cmd, "DEL") || same_word(cmd, "ERASE")) {
    if (words.size() > 2) {
      say("Too many parameters");
      return 1;
    }
    return del(words.size() > 1 ? words[1].c_str() : "");
  }
  return 2;
}

}  // namespace shell
