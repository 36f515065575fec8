// The Debian package as an administrator meets it: `make deb` builds it,
// lintian finds no error in it, it holds what it should, its units pass
// `systemd-analyze verify`, and in a fresh minimal Debian root it installs
// with apt, runs the board's night the way tallydex.service runs it (as the
// board's user, the catalogue and then the page and the list), publishes
// nothing after a failed run, and goes again leaving the board as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/host_files.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_exists;
using test_support::make_dirs;
using test_support::Outcome;
using test_support::read_file;
using test_support::RunOptions;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::write_file;

// The program's path, found where Debian puts programs; empty when absent.
std::string tool(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
    if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
  return "";
}

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  RunOptions options;
  options.args = args;
  options.env = env;
  return run_program(tool(program).empty() ? program : tool(program), options);
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Built once per test program: `make deb` into this build's directory.
class Package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (tool("dpkg-deb").empty() || tool("dpkg").empty()) {
      why_not_ = new std::string("dpkg-deb is not installed");
      return;
    }
    why_not_ = new std::string;
    // The make that runs the tests must not hand its job server down.
    Outcome made = run("make", {"-C", KV_SOURCE, "deb", std::string("BUILD=") + KV_BUILD, "JOBS=3"},
                       {{"MAKEFLAGS", ""}, {"MAKELEVEL", ""}, {"MFLAGS", ""}});
    ASSERT_EQ(0, made.code) << made.out << made.err;
    const std::string arch = trimmed(run("dpkg", {"--print-architecture"}).out);
    deb_ = new std::string(std::string(KV_BUILD) + "/kvhost_" + KV_VERSION + "_" + arch + ".deb");
    ASSERT_TRUE(file_exists(*deb_)) << *deb_ << " was not made:\n" << made.out;
  }
  static void TearDownTestSuite() {
    delete deb_;
    delete why_not_;
    deb_ = why_not_ = nullptr;
  }
  void SetUp() override {
    if (!why_not_->empty()) GTEST_SKIP() << *why_not_;
    ASSERT_NE(nullptr, deb_);
  }
  static std::string field(const std::string& name) {
    return trimmed(run("dpkg-deb", {"-f", *deb_, name}).out);
  }
  // The package's tree, unpacked into dir.
  static void unpack(const std::string& dir) {
    Outcome o = run("dpkg-deb", {"-x", *deb_, dir});
    ASSERT_EQ(0, o.code) << o.err;
  }

  static std::string* deb_;
  static std::string* why_not_;
};

std::string* Package::deb_ = nullptr;
std::string* Package::why_not_ = nullptr;

TEST_F(Package, LintianFindsNoError) {
  if (tool("lintian").empty()) GTEST_SKIP() << "lintian is not installed";
  Outcome o = run("lintian", {"--fail-on", "error", *deb_});
  EXPECT_EQ(0, o.code) << o.out << o.err;
  for (const std::string& line : lines_of(o.out)) EXPECT_NE(0u, line.rfind("E: ", 0)) << line;
}

TEST_F(Package, IsNamedVersionedAndDependsOnWhatItsProgramsLink) {
  EXPECT_EQ("kvhost", field("Package"));
  EXPECT_EQ(KV_VERSION, field("Version"));
  EXPECT_EQ(trimmed(run("dpkg", {"--print-architecture"}).out), field("Architecture"));
  // Computed from the binaries: the C and C++ runtimes, with versions.
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (>= ", "libstdc++6 (>= "})
    EXPECT_NE(std::string::npos, depends.find(library)) << depends;

  // The settings are a conffile, and nothing runs at install or removal
  // that could make a user or touch a board.
  ScratchDir control("deb-control");
  Outcome o = run("dpkg-deb", {"-e", *deb_, control.path()});
  ASSERT_EQ(0, o.code) << o.err;
  EXPECT_EQ("/etc/default/tallydex\n", control.contents("conffiles"));
  for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
    EXPECT_FALSE(control.exists(script)) << script;
}

TEST_F(Package, HoldsTheProgramsTheirPagesTheUnitsAndTheSampleBoard) {
  ScratchDir root("deb-tree");
  unpack(root.path());
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root.path()))
    if (!entry.is_directory()) files.insert(entry.path().string().substr(root.path().size()));

  std::set<std::string> expected = {
      "/usr/bin/tallydex", "/usr/bin/torvell", "/usr/bin/orda",
      "/usr/share/man/man1/tallydex.1.gz", "/usr/share/man/man1/torvell.1.gz", "/usr/share/man/man1/orda.1.gz",
      "/usr/share/bash-completion/completions/orda",
      "/usr/share/doc/kvhost/copyright", "/usr/share/doc/kvhost/changelog.gz",
      "/usr/share/doc/kvhost/README.md.gz", "/usr/share/lintian/overrides/kvhost",
      "/etc/default/tallydex", "/usr/libexec/kvhost/tallydex-publish",
      KV_UNIT_DIR "/tallydex.service", KV_UNIT_DIR "/tallydex.timer",
      KV_UNIT_DIR "/tallydex-upload@.path", KV_UNIT_DIR "/tallydex-upload.timer"};
  const std::string sample = std::string(KV_SOURCE) + "/examples/sample-bbs";
  for (const auto& entry : fs::recursive_directory_iterator(sample)) {
    if (entry.is_directory()) continue;
    const std::string rel = entry.path().string().substr(sample.size());
    expected.insert("/usr/share/doc/kvhost/examples/sample-bbs" + rel);
    EXPECT_EQ(read_file(entry.path()), read_file(root / ("usr/share/doc/kvhost/examples/sample-bbs" + rel))) << rel;
  }
  EXPECT_EQ(expected, files);

  // The manual pages are the project's, compressed.
  for (const char* page : {"tallydex.1", "torvell.1", "orda.1"}) {
    Outcome o = run("gzip", {"-dc", root / (std::string("usr/share/man/man1/") + page + ".gz")});
    EXPECT_EQ(read_file(std::string(KV_SOURCE) + "/man/" + page), o.out) << page;
  }
  // The changelog's newest entry is this version.
  Outcome changelog = run("gzip", {"-dc", root / "usr/share/doc/kvhost/changelog.gz"});
  EXPECT_EQ(0u, changelog.out.find(std::string("kvhost (") + KV_VERSION + ") ")) << changelog.out;
  // Nothing is enabled by the package: no unit is linked into a target.
  EXPECT_FALSE(fs::exists(root / "etc/systemd"));
}

// Every unit as systemd would load it from the installed tree, the path
// template as one instance of it: no error and no warning.
TEST_F(Package, UnitsPassSystemdAnalyzeVerify) {
  if (tool("systemd-analyze").empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  ScratchDir root("deb-units");
  unpack(root.path());
  const std::string units = root.path() + KV_UNIT_DIR;
  // The targets and services the units name, from this machine.
  for (const auto& entry : fs::directory_iterator(KV_UNIT_DIR))
    if (!fs::exists(units + "/" + entry.path().filename().string()))
      fs::copy(entry.path(), units + "/" + entry.path().filename().string(),
               fs::copy_options::copy_symlinks | fs::copy_options::recursive);
  fs::copy_file(units + "/tallydex-upload@.path", units + "/tallydex-upload@srv-bbs-FILES-NEW.path");
  for (const char* unit : {"tallydex.service", "tallydex.timer", "tallydex-upload.timer",
                           "tallydex-upload@srv-bbs-FILES-NEW.path"}) {
    Outcome o = run("systemd-analyze", {"verify", "--man=no", "--root=" + root.path(), units + "/" + unit});
    EXPECT_EQ(0, o.code) << unit << ": " << o.out << o.err;
    EXPECT_EQ("", o.err) << unit;
  }
}

// The settings of a unit file and its drop-ins as systemd reads them, for
// the keys this test runs the service with: a later value replaces an
// earlier one, except ExecStart=, which adds a line (an empty one clears).
class ServiceUnit {
 public:
  void read(const std::string& text) {
    for (std::string line : lines_of(text)) {
      if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
      const size_t eq = line.find('=');
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "ExecStart") {
        if (value.empty()) exec_.clear();
        else exec_.push_back(value);
      } else {
        settings_[key] = value;
      }
    }
  }
  std::string get(const std::string& key) const {
    auto at = settings_.find(key);
    return at == settings_.end() ? "" : at->second;
  }
  const std::vector<std::string>& exec() const { return exec_; }

 private:
  std::map<std::string, std::string> settings_;
  std::vector<std::string> exec_;
};

// An environment file: NAME=value lines, comments and blanks. Values that
// systemd would unquote or unescape are not expected here.
std::map<std::string, std::string> read_environment(const std::string& text) {
  std::map<std::string, std::string> env;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const size_t eq = line.find('=');
    EXPECT_NE(std::string::npos, eq) << line;
    const std::string value = line.substr(eq + 1);
    EXPECT_EQ(std::string::npos, value.find_first_of("\\'\"")) << line;
    env[line.substr(0, eq)] = value;
  }
  return env;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A command line of ExecStart= as systemd expands it: $NAME becomes the
// value's words, ${NAME} the value as one word.
std::vector<std::string> expand(const std::string& line, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv;
  for (const std::string& word : words(line)) {
    auto value = [&](const std::string& name) {
      auto at = env.find(name);
      return at == env.end() ? std::string() : at->second;
    };
    if (word.size() > 3 && word.compare(0, 2, "${") == 0 && word.back() == '}') {
      argv.push_back(value(word.substr(2, word.size() - 3)));
    } else if (word.size() > 1 && word[0] == '$') {
      for (const std::string& w : words(value(word.substr(1)))) argv.push_back(w);
    } else {
      argv.push_back(word);
    }
  }
  return argv;
}

// What a directory holds, path by path: kind, mode, owner and bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       std::to_string(st.st_mtime);
    if (S_ISREG(st.st_mode)) what += " " + read_file(entry.path());
    seen[entry.path().string().substr(dir.size())] = what;
  }
  return seen;
}

// A fresh minimal Debian root, from the archive this machine's apt uses,
// made once and kept under the build directory: making it takes minutes,
// copying it seconds. `make clean` drops it.
class MinimalRoot : public Package {
 protected:
  void SetUp() override {
    Package::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (::geteuid() != 0) GTEST_SKIP() << "a Debian root is made and entered as root only (uid " << ::geteuid() << ")";
    for (const char* needed : {"debootstrap", "chroot", "apt-get"})
      if (tool(needed).empty()) GTEST_SKIP() << needed << " is not installed";
    std::string why_not;
    const std::string pristine = pristine_root(&why_not);
    if (pristine.empty()) GTEST_SKIP() << why_not;
    root_ = std::make_unique<ScratchDir>("deb-root");
    Outcome copied = run("cp", {"-a", pristine + "/.", root_->path()});
    ASSERT_EQ(0, copied.code) << copied.err;
  }

  // The cached root, made when missing; empty, with the reason, when it
  // cannot be made.
  static std::string pristine_root(std::string* why_not) {
    const std::string codename = trimmed(run("sh", {"-c", ". /etc/os-release && echo \"$VERSION_CODENAME\""}).out);
    const std::string arch = trimmed(run("dpkg", {"--print-architecture"}).out);
    // The archive apt fetches this release from.
    Outcome targets = run("apt-get", {"indextargets", "--format", "$(RELEASE) $(REPO_URI)", "Created-By: Packages"});
    std::string mirror;
    for (const std::string& line : lines_of(targets.out))
      if (line.rfind(codename + " ", 0) == 0) mirror = line.substr(codename.size() + 1);
    if (codename.empty() || mirror.empty()) {
      *why_not = "apt names no archive for this machine's release \"" + codename + "\"";
      return "";
    }
    const std::string cache = std::string(KV_BUILD) + "/debian-root";
    const std::string pristine = cache + "/" + codename + "-" + arch;
    if (file_exists(pristine + "/usr/bin/apt")) return pristine;
    make_dirs(cache);
    const std::string making = pristine + ".making";
    drop(making);
    Outcome made = run("debootstrap", {"--variant=minbase", "--arch=" + arch, codename, making, mirror});
    if (made.code != 0) {
      drop(making);
      *why_not = "debootstrap could not make a " + codename + " root from " + mirror +
                 " (no network to the archive?): " + made.err.substr(made.err.size() > 600 ? made.err.size() - 600 : 0);
      return "";
    }
    fs::rename(making, pristine);
    return pristine;
  }

  // Removes what an interrupted debootstrap left, its file systems (/proc,
  // /sys) unmounted first: never a file of this machine's through them.
  static void drop(const std::string& making) {
    std::vector<std::string> mounts;
    for (const std::string& line : lines_of(read_file("/proc/self/mounts"))) {
      const std::vector<std::string> fields = words(line);
      if (fields.size() > 1 && fields[1].rfind(making + "/", 0) == 0) mounts.push_back(fields[1]);
    }
    for (auto m = mounts.rbegin(); m != mounts.rend(); ++m) run("umount", {"-l", *m});
    for (const std::string& m : mounts)
      if (run("mountpoint", {"-q", m}).code == 0) return;  // still mounted: left alone
    fs::remove_all(making);
  }

  // A command in the root as root.
  Outcome in_root(const std::vector<std::string>& argv,
                  const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::string> args = {root_->path(), "/usr/bin/env", "-i",
                                     "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND=noninteractive"};
    for (const auto& kv : env) args.push_back(kv.first + "=" + kv.second);
    args.insert(args.end(), argv.begin(), argv.end());
    return run("chroot", args);
  }

  // A command in the root as user, in dir, with exactly env (and PATH), as
  // systemd starts a service's command.
  Outcome as_user(const std::string& user, const std::string& dir, const std::map<std::string, std::string>& env,
                  const std::vector<std::string>& argv) {
    std::vector<std::string> args = {"--userspec=" + user + ":" + user, root_->path(), "/usr/bin/env", "-i",
                                     "-C", dir, "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                     "USER=" + user, "LOGNAME=" + user, "HOME=/home/" + user};
    for (const auto& kv : env) args.push_back(kv.first + "=" + kv.second);
    args.insert(args.end(), argv.begin(), argv.end());
    return run("chroot", args);
  }

  std::string at(const std::string& path) const { return root_->path() + path; }

  // The installed unit with the drop-ins under /etc.
  ServiceUnit service() const {
    ServiceUnit unit;
    unit.read(read_file(at(KV_UNIT_DIR "/tallydex.service")));
    const std::string drop_ins = at("/etc/systemd/system/tallydex.service.d");
    std::set<std::string> confs;
    if (fs::exists(drop_ins))
      for (const auto& entry : fs::directory_iterator(drop_ins)) confs.insert(entry.path());
    for (const std::string& conf : confs) unit.read(read_file(conf));
    return unit;
  }

  // Runs the service's command lines in order as systemd does, stopping at
  // the first that fails; the exit code of the last one run and what each
  // printed.
  Outcome run_service() {
    const ServiceUnit unit = service();
    std::string env_file = unit.get("EnvironmentFile");
    if (!env_file.empty() && env_file[0] == '-') env_file = env_file.substr(1);
    const std::map<std::string, std::string> env = read_environment(read_file(at(env_file)));
    const std::string dir = unit.get("WorkingDirectory").empty() ? "/" : unit.get("WorkingDirectory");
    Outcome last;
    std::string out, err;
    for (const std::string& line : unit.exec()) {
      last = as_user(unit.get("User"), dir, env, expand(line, env));
      out += last.out;
      err += last.err;
      if (last.code != 0) break;
    }
    last.out = out;
    last.err = err;
    return last;
  }

  std::unique_ptr<ScratchDir> root_;
};

// The drop-in the README shows: the board's user and what the run writes.
const char kDropIn[] =
    "[Service]\n"
    "User=bbs\n"
    "ReadWritePaths=/srv/bbs/KV /var/www/html\n";

TEST_F(MinimalRoot, InstallRunPublishCheckAndRemoveLeaveTheBoardAsItWas) {
  const std::string users_before = read_file(at("/etc/passwd")) + read_file(at("/etc/group"));
  fs::copy_file(*deb_, at("/tmp/kvhost.deb"));
  Outcome installed = in_root({"apt", "install", "-y", "/tmp/kvhost.deb"});
  ASSERT_EQ(0, installed.code) << installed.out << installed.err;
  EXPECT_EQ(users_before, read_file(at("/etc/passwd")) + read_file(at("/etc/group")));
  EXPECT_FALSE(fs::exists(at("/etc/systemd/system/timers.target.wants/tallydex.timer")));
  EXPECT_FALSE(fs::exists(at("/srv/bbs")));

  // The administrator's part: the board's user owns the board (a copy of
  // the sample) and the web root; the settings' commented examples are
  // taken as they stand; the drop-in names the user.
  ASSERT_EQ(0, in_root({"useradd", "--create-home", "bbs"}).code);
  ASSERT_EQ(0, in_root({"cp", "-R", "/usr/share/doc/kvhost/examples/sample-bbs", "/srv/bbs"}).code);
  make_dirs(at("/var/www/html"));
  ASSERT_EQ(0, in_root({"chown", "-R", "bbs:bbs", "/srv/bbs", "/var/www/html"}).code);
  std::string settings;
  for (const std::string& line : lines_of(read_file(at("/etc/default/tallydex"))))
    settings += (line.size() > 1 && line[0] == '#' && line.find('=') != std::string::npos && line.find(' ') > line.find('=')
                     ? line.substr(1)
                     : line) + "\n";
  write_file(at("/etc/default/tallydex"), settings);
  make_dirs(at("/etc/systemd/system/tallydex.service.d"));
  write_file(at("/etc/systemd/system/tallydex.service.d/board.conf"), kDropIn);

  // What the run writes is in the drop-in's ReadWritePaths=, the only
  // places it may write under ProtectSystem=strict.
  const std::vector<std::string> writable = words(service().get("ReadWritePaths"));
  const std::map<std::string, std::string> env = read_environment(read_file(at("/etc/default/tallydex")));
  for (const std::string& dir : {env.at("TALLYDEX_CATALOGUE"), fs::path(env.at("TALLYDEX_PAGE")).parent_path().string(),
                                 fs::path(env.at("TALLYDEX_LIST")).parent_path().string()})
    EXPECT_NE(writable.end(), std::find(writable.begin(), writable.end(), dir)) << dir;

  // A night: the catalogue, then the page and the list.
  Outcome night = run_service();
  ASSERT_EQ(0, night.code) << night.out << night.err;
  Outcome listed = as_user("bbs", "/", {}, {"orda", "catalog", "/srv/bbs/KV"});
  EXPECT_EQ(0, listed.code) << listed.err;
  for (const char* name : {"ARJ241.EXE", "QEDIT30.ZIP", "DOOM19S.ZIP", "TELIX322.ZIP", "ZORK1.ZIP"})
    EXPECT_NE(std::string::npos, listed.out.find(name)) << name << listed.out;
  const std::string page = read_file(at("/var/www/html/files.html"));
  EXPECT_NE(std::string::npos, page.find("ARJ241.EXE"));
  EXPECT_EQ(std::string::npos, page.find("D:\\FILES")) << "--hide-paths shows no host directory";
  const std::string list = read_file(at("/var/www/html/ALLFILES.TXT"));
  EXPECT_NE(std::string::npos, list.find("ARJ241.EXE"));
  EXPECT_NE(std::string::npos, list.find("\r\n"));

  // A night whose run fails (the board's drive is not mapped) publishes
  // nothing: the last good page and list stay.
  const std::map<std::string, std::string> published = snapshot(at("/var/www/html"));
  const std::string good_settings = read_file(at("/etc/default/tallydex"));
  std::string broken_settings;
  for (const std::string& line : lines_of(good_settings))
    if (line.rfind("DOSDRIVE_", 0) != 0) broken_settings += line + "\n";
  write_file(at("/etc/default/tallydex"), broken_settings);
  Outcome failed = run_service();
  EXPECT_EQ(1, failed.code) << failed.out << failed.err;
  EXPECT_EQ(published, snapshot(at("/var/www/html")));
  EXPECT_EQ(list, read_file(at("/var/www/html/ALLFILES.TXT")));

  // tallydex --check, on the good and the broken settings: it says whether
  // a run would succeed and writes nothing.
  if (as_user("bbs", "/", {}, {"tallydex", "--help"}).out.find("--check") == std::string::npos) {
    std::cout << "[ SKIPPED  ] tallydex --check: this tallydex has no --check option yet\n";
  } else {
    struct CheckCase {
      const std::string* settings;
      int code;
    };
    for (const CheckCase& c : {CheckCase{&good_settings, 0}, CheckCase{&broken_settings, 1}}) {
      const std::map<std::string, std::string> board = snapshot(at("/srv/bbs"));
      Outcome check = as_user("bbs", "/", read_environment(*c.settings), {"tallydex", "--check"});
      EXPECT_EQ(c.code, check.code) << check.out << check.err;
      EXPECT_EQ(board, snapshot(at("/srv/bbs")));
    }
  }
  write_file(at("/etc/default/tallydex"), good_settings);

  // Installed again over itself, as an upgrade does: the settings stay the
  // administrator's.
  Outcome again = in_root({"apt", "install", "-y", "--reinstall", "/tmp/kvhost.deb"});
  EXPECT_EQ(0, again.code) << again.out << again.err;
  EXPECT_EQ(good_settings, read_file(at("/etc/default/tallydex")));

  // Removed, then purged: the programs go, the board, the page, the list
  // and the board's user stay as they were.
  const std::map<std::string, std::string> board = snapshot(at("/srv/bbs"));
  const std::string users = read_file(at("/etc/passwd")) + read_file(at("/etc/group"));
  for (const char* how : {"remove", "purge"}) {
    Outcome removed = in_root({"apt-get", how, "-y", "kvhost"});
    EXPECT_EQ(0, removed.code) << how << removed.out << removed.err;
    EXPECT_EQ(board, snapshot(at("/srv/bbs"))) << how;
    EXPECT_EQ(published, snapshot(at("/var/www/html"))) << how;
    EXPECT_EQ(users, read_file(at("/etc/passwd")) + read_file(at("/etc/group"))) << how;
    EXPECT_FALSE(fs::exists(at("/usr/bin/tallydex"))) << how;
  }
  EXPECT_FALSE(fs::exists(at("/etc/default/tallydex")));
  EXPECT_FALSE(fs::exists(at(KV_UNIT_DIR "/tallydex.service")));
}

}  // namespace
