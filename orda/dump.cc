/*
 * Writes a store's two files as text, in file order: sizes, header record, data records, index
 * header, slots. dump_store makes one pass over each file and leaves the bytes to hex_lines, the
 * keys to key_text and the slot marks to slot_state. It judges nothing, so a damaged store is
 * listed as it stands, and bytes that fill no whole record or slot are shown as trailing.
 */
#include "orda/dump.h"

#include <cstdio>
#include <string>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/check.h"

using namespace storecheck;

namespace orda_tool {

namespace {

// 16 bytes a line: offset, hex, and the printable characters.
void hex_lines(const uint8_t* bytes, size_t count, std::ostream& out) {
  char buf[32];
  for (size_t at = 0; at < count; at += 16) {
    size_t n = count - at < 16 ? count - at : 16;
    std::snprintf(buf, sizeof buf, "  %04zX:", at);
    out << buf;
    // The loop runs to 16 even on a short last line, so that the text column stays aligned: a line
    // of 4 bytes gets 12 gaps of three blanks.
    for (size_t i = 0; i < 16; ++i) {
      if (i < n)
        out << ' ' << to_hex(bytes + at + i, 1);
      else
        out << "   ";
    }
    out << "  |";
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = bytes[at + i];
      out << (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    out << "|\n";
  }
}

std::string key_text(const uint8_t* rec, const RecordLayout& layout) {
  if (layout.key_type != 0) {
    // A number key takes four bytes; where they would run past the record's end, nothing is read.
    if (layout.key_offset + 4 > layout.rec_len) return "?";
    return std::to_string(le::get32(rec + layout.key_offset));
  }
  std::string key;
  // A text key that fills the record has no terminating zero, so the record's length has to end
  // the loop too.
  for (int i = layout.key_offset; i < layout.rec_len && rec[i] != 0; ++i)
    key += static_cast<char>(rec[i]);
  return "\"" + printable(key) + "\"";
}

const char* slot_state(const Slot& s) {
  // The order matters: the reclaimed mark counts only on a slot that is also marked deleted.
  if (s.empty()) return "empty";
  if (!s.deleted) return "live";
  return s.reclaimed ? "reclaimed" : "deleted";
}

void empty_run(uint32_t from, uint32_t to, std::ostream& out) {
  if (from == to)
    out << "slot " << from << ": empty\n";
  else
    out << "slots " << from << "-" << to << ": empty\n";
}

}  // namespace

// layout.rec_len must be at least 1, because the file size is divided by it below.
void dump_store(const StoreView& image, const RecordLayout& layout, std::ostream& out) {
  const size_t len = static_cast<size_t>(layout.rec_len);
  const uint32_t records = image.records(layout);
  out << "data file: " << image.ctl.size() << " bytes, record length " << len << ", " << records
      << " records\n";
  out << "index file: " << image.idx.size() << " bytes, " << image.table_size() << " slots, REC_COUNT "
      << image.rec_count() << "\n";

  if (image.ctl.size() >= len) {
    out << "header record:\n";
    hex_lines(image.ctl.data(), len, out);
  }
  char buf[96];
  for (uint32_t n = 1; n <= records; ++n) {
    const uint8_t* rec = image.record(layout, n);
    std::snprintf(buf, sizeof buf, "record %u: %s, key ", n, rec[0] ? "deleted" : "live");
    out << buf << key_text(rec, layout) << "\n";
    hex_lines(rec, len, out);
  }
  // With 20-byte records, a file of 61 bytes has a tail of 1. A file too short for the header
  // record is all tail.
  size_t tail = image.ctl.size() >= len ? image.ctl.size() % len : image.ctl.size();
  if (tail != 0) {
    out << "data file trailing " << tail << " bytes:\n";
    hex_lines(image.ctl.data() + image.ctl.size() - tail, tail, out);
  }

  if (image.idx.size() >= 6) out << "index header: " << to_hex(image.idx.data(), 6) << "\n";
  // Slots count from 1, so 0 can mean that no run of empty slots is open.
  uint32_t run_start = 0;
  for (uint32_t j = 1; j <= image.table_size(); ++j) {
    Slot s = image.slot(j);
    if (s.empty()) {
      if (run_start == 0) run_start = j;
      continue;
    }
    if (run_start != 0) empty_run(run_start, j - 1, out);
    run_start = 0;
    std::snprintf(buf, sizeof buf, "slot %u: %s, CRC %04X, record %u", j, slot_state(s), s.crc, s.rec_no);
    out << buf;
    // The marks are normally 0 or 1; other values are shown raw, as the state word would hide
    // them. Slot j lies at byte j * 6, after the 6-byte header.
    if (s.deleted > 1 || s.reclaimed > 1)
      out << " (bytes " << to_hex(&image.idx[static_cast<size_t>(j) * 6], 2) << ")";
    out << "\n";
  }
  // A run that reaches the last slot has no used slot after it to close it.
  if (run_start != 0) empty_run(run_start, image.table_size(), out);
  size_t itail = image.idx.size() % 6;
  if (itail != 0)
    out << "index trailing " << itail << " bytes: "
        << to_hex(image.idx.data() + image.idx.size() - itail, itail) << "\n";
}

}  // namespace orda_tool
