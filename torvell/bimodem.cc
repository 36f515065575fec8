#include "torvell/bimodem.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/shell.h"
#include "torvell/explain.h"
#include "torvell/sfopen.h"
#include "torvell/twoway.h"

namespace torvell {

char BIPATH[BIPATH_SIZE];

namespace {

constexpr int PATH_FIELD_SIZE = 80;
constexpr int PTH_RECORD_SIZE = 248;
// The flag byte of BIMODEM.CFG that gets bits 5 and 6, and the paths after
// it.
constexpr int32_t CFG_FLAGS_OFFSET = 37;
constexpr int32_t CFG_PATHS_OFFSET = 41;

char MODE_FIELD[32];
char XMIT_FIELD[PATH_FIELD_SIZE];
char RECV_FIELD[PATH_FIELD_SIZE];
char PTH_ENTRY[PATH_FIELD_SIZE];
uint8_t CFG_TIME[4];

void UPCASE(char* s) { ascii_upper_in_place(s); }

// Leading blanks, an optional sign and digits, in 16-bit arithmetic; no
// digits give 0.
int16_t DECIMAL16(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint16_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = static_cast<uint16_t>(value * 10 + (*s - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

// The log directive written over the head of TWOWAY.BBS; its path also
// goes into BIMODEM.CFG. Returns its length.
int FORMAT_LOG_LINE(char (&line)[96]) {
  std::memset(line, ' ', sizeof line);
  int n = std::snprintf(line, sizeof line, "L %sBIMODEM.LOG\r\n", BIPATH);
  return n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1;
}

// The shell's DEL of one file, whose "File not found" does not say which
// file: a line on the error stream does.
void delete_file(const char* path) {
  if (shell::del(path) == 0) return;
  const uint16_t code = dos::last_error();
  const std::string named = with_host_path(path);
  if (code == dos::kErrFileNotFound)
    note("nothing deleted: %s does not exist", named.c_str());
  else
    note("cannot delete %s: %s", named.c_str(), failure_cause(path, code).c_str());
}

}  // namespace

bool bimodem_files_present(const char* bipath) {
  char cfg[BIPATH_SIZE + 12];
  std::snprintf(cfg, sizeof cfg, "%sBIMODEM.CFG", bipath);
  UPCASE(cfg);
  for (const char* path : {static_cast<const char*>(cfg), "TWOWAY.BBS"}) {
    const int handle = dos::open(path, static_cast<uint8_t>(O_MODE(dos::kOpenReadWrite)));
    if (handle != -1) {
      dos::close(handle);
      continue;
    }
    if (is_access_refusal(dos::last_error())) continue;
    report_open_failure(path);
    return false;
  }
  return true;
}

int SETUP_BIMODEM() {
  int result = MODE_OTHER;
  int16_t time_value = 120;
  // Room for the longest BIPATH and a name after it.
  char file_name[BIPATH_SIZE + 12];

  std::snprintf(file_name, sizeof file_name, "%sBIMODEM.CFG", BIPATH);
  UPCASE(file_name);
  int cfg = SFOPEN(file_name, dos::kOpenReadWrite);
  if (cfg == -1) return MODE_FAILED;
  int twoway = SFOPEN("TWOWAY.BBS", dos::kOpenReadWrite);
  if (twoway == -1) {
    dos::close(cfg);
    return MODE_FAILED;
  }

  std::memset(TWOWAY_TEXT, 0, sizeof TWOWAY_TEXT);
  dos::seek(twoway, 0, dos::kSeekSet);
  int32_t got = dos::read(twoway, TWOWAY_TEXT, TWOWAY_READ_MAX);
  TWOWAY_COUNT = got > 0 ? static_cast<uint16_t>(got) : 0;

  // The directive goes in before the text is judged, whatever the mode.
  char log_line[96];
  dos::seek(twoway, 0, dos::kSeekSet);
  int log_len = FORMAT_LOG_LINE(log_line);
  dos::write(twoway, log_line, static_cast<uint16_t>(log_len));
  dos::close(twoway);

  std::memset(MODE_FIELD, 0, sizeof MODE_FIELD);
  std::memset(XMIT_FIELD, ' ', sizeof XMIT_FIELD);
  std::memset(RECV_FIELD, ' ', sizeof RECV_FIELD);
  uint16_t pos = 0;
  // One byte of MODE_FIELD stays zero to end the time digits.
  EXTRACT(MODE_FIELD, &pos, sizeof MODE_FIELD - 1);
  EXTRACT(XMIT_FIELD, &pos, sizeof XMIT_FIELD);
  EXTRACT(RECV_FIELD, &pos, sizeof RECV_FIELD);

  // HOST:nn keeps its digits past the cut; the fifth byte is skipped.
  MODE_FIELD[4] = 0;
  if (std::strcmp(MODE_FIELD, "TERM") == 0) {
    result = MODE_TERM;
    time_value = 720;
  } else if (std::strcmp(MODE_FIELD, "MAIL") == 0) {
    result = MODE_MAIL;
  } else if (std::strcmp(MODE_FIELD, "HOST") == 0) {
    result = MODE_HOST;
    time_value = DECIMAL16(MODE_FIELD + 5);
  }

  std::printf("\nMODE = %s", MODE_FIELD);
  std::printf("\nXMIT = %.50s", XMIT_FIELD);
  std::printf("\nRECV = %.50s\n", RECV_FIELD);
  std::printf("\nTIME = %d", time_value);
  std::fflush(stdout);

  CFG_TIME[0] = 0;
  CFG_TIME[1] = 0;
  CFG_TIME[2] = static_cast<uint8_t>(time_value % 60);
  CFG_TIME[3] = static_cast<uint8_t>(time_value / 60);
  dos::seek(cfg, 0, dos::kSeekSet);
  dos::write(cfg, CFG_TIME, sizeof CFG_TIME);

  // A short file reads fewer bytes; the rest of the block is written as
  // zeros rather than as whatever the buffer held.
  uint8_t flags[16] = {};
  dos::seek(cfg, CFG_FLAGS_OFFSET, dos::kSeekSet);
  dos::read(cfg, flags, sizeof flags);
  flags[0] |= 0x60;
  dos::seek(cfg, CFG_FLAGS_OFFSET, dos::kSeekSet);
  dos::write(cfg, flags, sizeof flags);

  dos::seek(cfg, CFG_PATHS_OFFSET, dos::kSeekSet);
  dos::write(cfg, XMIT_FIELD, sizeof XMIT_FIELD);
  dos::write(cfg, RECV_FIELD, sizeof RECV_FIELD);

  // The log path: the directive without "L " and its line end, space-filled
  // to the field's 80 bytes.
  log_line[log_len] = ' ';
  if (log_len >= 1) log_line[log_len - 1] = ' ';
  if (log_len >= 2) log_line[log_len - 2] = ' ';
  dos::write(cfg, log_line + 2, PATH_FIELD_SIZE);
  dos::close(cfg);

  // DEL is done in-process on the one path, so no directory name can turn
  // into further arguments of a command.
  char path[BIPATH_SIZE + 12];
  std::snprintf(path, sizeof path, "%sBIMODEM.LOG", BIPATH);
  delete_file(path);

  std::snprintf(file_name, sizeof file_name, "%sBIMODEM.PTH", BIPATH);
  UPCASE(file_name);
  if (result == MODE_HOST) delete_file(file_name);
  if (result != MODE_MAIL) return result;

  std::memset(RECV_FIELD, ' ', sizeof RECV_FIELD);
  int pth = dos::create(file_name, 0);
  if (pth == -1) return MODE_FAILED;
  while (pos < TWOWAY_COUNT && TWOWAY_TEXT[pos] != 0) {
    std::memset(PTH_ENTRY, ' ', sizeof PTH_ENTRY);
    EXTRACT(PTH_ENTRY, &pos, sizeof PTH_ENTRY);
    char record[PTH_RECORD_SIZE];
    std::memcpy(record, "U       ", 8);
    std::memcpy(record + 8, PTH_ENTRY, PATH_FIELD_SIZE);
    std::memcpy(record + 88, RECV_FIELD, PATH_FIELD_SIZE);
    std::memcpy(record + 168, RECV_FIELD, PATH_FIELD_SIZE);
    dos::write(pth, record, sizeof record);
  }
  dos::close(pth);
  return MODE_MAIL;
}

}  // namespace torvell
