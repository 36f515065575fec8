#include "storecheck/check.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <map>

#include "platform/bytes.h"
#include "platform/hex.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "tallydex/catalogue.h"

namespace storecheck {

namespace {

// Longest key text the store accepts, without its NUL.
constexpr size_t kMaxKey = 79;

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// The key text of a text-key record; false when no NUL ends it within the
// record and the store's 80-byte key area.
bool text_key(const uint8_t* rec, const RecordLayout& layout, std::string* key) {
  size_t room = static_cast<size_t>(layout.rec_len - layout.key_offset);
  if (room > kMaxKey + 1) room = kMaxKey + 1;
  const uint8_t* p = rec + layout.key_offset;
  for (size_t i = 0; i < room; ++i) {
    if (p[i] == 0) {
      key->assign(reinterpret_cast<const char*>(p), i);
      return true;
    }
  }
  return false;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Which slots (1..N) a search for their own CRC reaches: a search walks
// the CRC's probe path and stops at the first empty slot. One walk per CRC,
// ended once it has met every slot of that CRC: a table whose slots share
// one CRC costs one walk, not one per slot.
std::vector<bool> reachable_slots(const StoreImage& image) {
  const uint16_t n = image.table_size();
  std::vector<bool> reached(static_cast<size_t>(n) + 1, false);
  std::vector<uint32_t> left(65536, 0);
  for (uint32_t j = 1; j <= n; ++j) {
    Slot s = image.slot(j);
    if (!s.empty()) ++left[s.crc];
  }
  for (uint32_t crc = 0; crc < 65536; ++crc) {
    if (left[crc] == 0) continue;
    Probe probe(static_cast<uint16_t>(crc), n);
    do {
      uint32_t at = static_cast<uint32_t>(probe.value()) + 1;
      Slot s = image.slot(at);
      if (s.empty()) break;
      if (s.crc == crc && !reached[at]) {
        reached[at] = true;
        if (--left[crc] == 0) break;
      }
    } while (probe.next());
  }
  return reached;
}

std::string join_primes(const std::vector<uint16_t>& primes) {
  std::string s;
  for (uint16_t p : primes) {
    if (!s.empty()) s += ',';
    s += std::to_string(p);
  }
  return s;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += fmt("\\x%02X", c);
    }
  }
  return out;
}

std::vector<SizeTable> known_size_tables() {
  return {{"the library's", {503, 2017, 4127, 8123, 16127, 32749, 65521}},
          {"TALLYDEX's", {std::begin(tallydex::kIndexSizes), std::end(tallydex::kIndexSizes)}}};
}

CheckResult check_store(const StoreImage& image, const RecordLayout& layout,
                        const std::vector<uint16_t>& primes) {
  return check_store(image, layout, std::vector<SizeTable>{{"the PRIME", primes}});
}

CheckResult check_store(const StoreImage& image, const RecordLayout& layout, const std::vector<SizeTable>& tables) {
  CheckResult r;
  auto& problems = r.problems;
  const bool text = layout.key_type == 0;

  if (image.idx.size() < 12) {
    problems.push_back(fmt("index of %zu bytes holds no slot", image.idx.size()));
    return r;
  }
  // Bytes after the last whole slot are never read as a slot: the table
  // ends before them.
  const uint8_t* header = image.idx.data();
  if (header[0] || header[1] || header[4] || header[5])
    problems.push_back("index header slot " + to_hex(header, 6) + " has nonzero bytes besides REC_COUNT");

  r.table_size = image.table_size();
  std::string all;
  for (const SizeTable& t : tables) {
    bool listed = false;
    for (uint16_t p : t.sizes) listed = listed || p == r.table_size;
    if (listed) r.size_table += (r.size_table.empty() ? "" : " and ") + t.owner;
    all += (all.empty() ? "" : "; ") + t.owner + " " + join_primes(t.sizes);
  }
  if (r.size_table.empty() && tables.size() == 1)
    problems.push_back(fmt("table size %u is not in %s table (%s)", r.table_size, tables[0].owner.c_str(),
                           join_primes(tables[0].sizes).c_str()));
  else if (r.size_table.empty())
    problems.push_back(fmt("table size %u is in no size table (%s)", r.table_size, all.c_str()));

  const size_t len = static_cast<size_t>(layout.rec_len);
  if (image.ctl.size() < len)
    problems.push_back(fmt("data file of %zu bytes lacks its header record", image.ctl.size()));
  else if (image.ctl.size() % len != 0)
    problems.push_back(fmt("data file length %zu is not a multiple of the record length %d",
                           image.ctl.size(), layout.rec_len));
  r.records = image.records(layout);
  if (image.rec_count() != r.records)
    problems.push_back(fmt("REC_COUNT %u disagrees with the data file's %u records",
                           image.rec_count(), r.records));

  // Slots naming each record (reclaimed slots no longer own theirs).
  std::vector<std::vector<uint32_t>> owners(r.records + 1);
  const std::vector<bool> reached = reachable_slots(image);
  for (uint32_t j = 1; j <= r.table_size; ++j) {
    Slot s = image.slot(j);
    if (s.empty()) continue;
    ++r.entries;
    // A reclaimed slot only keeps probe paths open: the record it named
    // belongs to another key, and may be gone with the data file's end.
    if (s.reclaimed) {
      ++r.reclaimed;
      continue;
    }
    if (s.rec_no > r.records) {
      problems.push_back(fmt("slot %u names record %u beyond the data file's %u records", j,
                             s.rec_no, r.records));
      continue;
    }
    owners[s.rec_no].push_back(j);
    const uint8_t* rec = image.record(layout, s.rec_no);
    if ((s.deleted != 0) != (rec[0] != 0))
      problems.push_back(fmt("slot %u is marked %s but record %u is %s", j,
                             s.deleted ? "deleted" : "live", s.rec_no,
                             rec[0] ? "deleted" : "live"));
    if (text) {
      std::string key;
      if (!text_key(rec, layout, &key)) {
        problems.push_back(fmt("slot %u: record %u has no key text ending within 80 bytes", j,
                               s.rec_no));
      } else if (key_crc(key) != s.crc) {
        problems.push_back(fmt("slot %u: CRC %04X does not match the key \"%s\" of record %u (CRC %04X)",
                               j, s.crc, printable(key).c_str(), s.rec_no, key_crc(key)));
      }
    }
    // Add stores the key's CRC in the record where the record has room.
    int crc_at = text ? 154 : 9;
    if (layout.rec_len >= crc_at + 2 && le::get16(rec + crc_at) != s.crc)
      problems.push_back(fmt("slot %u: CRC %04X differs from the CRC %04X stored in record %u", j,
                             s.crc, le::get16(rec + crc_at), s.rec_no));
    if (!reached[j])
      problems.push_back(fmt("slot %u (CRC %04X) lies off its key's probe path: a search cannot reach it",
                             j, s.crc));
  }

  std::map<std::string, uint32_t> text_keys;
  std::map<uint32_t, uint32_t> number_keys;
  for (uint32_t n = 1; n <= r.records; ++n) {
    const uint8_t* rec = image.record(layout, n);
    const auto& slots = owners[n];
    if (slots.size() > 1) {
      std::string list;
      for (uint32_t j : slots) list += (list.empty() ? "" : ", ") + std::to_string(j);
      problems.push_back(fmt("record %u is indexed by %zu slots: %s", n, slots.size(), list.c_str()));
    }
    if (rec[0] != 0) continue;
    ++r.live_records;
    std::string label;
    uint32_t first = 0;
    if (text) {
      std::string key;
      if (!text_key(rec, layout, &key)) {
        if (slots.empty())
          problems.push_back(fmt("record %u is live but not indexed (its key text is not terminated)", n));
        continue;
      }
      label = "\"" + printable(key) + "\"";
      first = text_keys.emplace(upper(key), n).first->second;
    } else {
      uint32_t key = le::get32(rec + layout.key_offset);
      label = std::to_string(key);
      first = number_keys.emplace(key, n).first->second;
    }
    if (slots.empty())
      problems.push_back(fmt("record %u (key %s) is live but not indexed", n, label.c_str()));
    if (first != n)
      problems.push_back(fmt("records %u and %u are both live with the key %s", first, n, label.c_str()));
  }
  return r;
}

void print_check(const CheckResult& result, std::ostream& out) {
  for (const auto& p : result.problems) out << p << '\n';
  if (result.problems.empty()) {
    out << "clean: " << result.records << " records (" << result.live_records << " live), "
        << result.entries << " index entries (" << result.reclaimed << " reclaimed) in "
        << result.table_size << " slots, a size of " << result.size_table << " table\n";
  } else {
    out << result.problems.size() << (result.problems.size() == 1 ? " problem\n" : " problems\n");
  }
}

}  // namespace storecheck
