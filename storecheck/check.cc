#include "storecheck/check.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <sys/mman.h>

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

// The key text of a text-key record, inside the record; false when no NUL
// ends it within the record and the store's 80-byte key area.
bool text_key(const uint8_t* rec, const RecordLayout& layout, std::string_view* key) {
  size_t room = static_cast<size_t>(layout.rec_len - layout.key_offset);
  if (room > kMaxKey + 1) room = kMaxKey + 1;
  const uint8_t* p = rec + layout.key_offset;
  const void* end = std::memchr(p, 0, room);
  if (end == nullptr) return false;
  *key = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(end) - p));
  return true;
}

// Marks in reached[1..N] the slots a search for their own CRC reaches: a
// search walks the CRC's probe path and stops at the first empty slot. One
// walk per CRC, ended once it has met every slot of that CRC: a table whose
// slots share one CRC costs one walk, not one per slot. `left` holds 65,536
// zeroed counts, `reached` N + 1 zeroed marks.
void reach_slots(const StoreView& image, uint16_t* left, uint8_t* reached) {
  const uint16_t n = image.table_size();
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
        reached[at] = 1;
        if (--left[crc] == 0) break;
      }
    } while (probe.next());
  }
}

// A text key's length when no NUL ends it.
constexpr uint8_t kNoKey = 0xFF;

// Keys compare without regard to the case of ASCII letters, as the store
// compares text keys (a number key's bytes hold no letters that matter:
// they compare as they are).
uint8_t fold(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b;
}

bool equal_keys(std::string_view a, std::string_view b, bool text) {
  if (a.size() != b.size()) return false;
  if (!text) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// A key's hash (FNV-1a), letters folded where they compare so.
uint32_t key_hash(std::string_view key, bool text) {
  uint32_t h = 2166136261u;
  for (char c : key) h = (h ^ (text ? fold(c) : static_cast<uint8_t>(c))) * 16777619u;
  return h;
}

// What the check asks of a record, read from it once, in file order: the
// index's slots name records in no order, and a record read for each of
// them would come from memory, not the cache, every time.
struct RecordFacts {
  uint32_t hash = 0;        // of its key
  uint16_t key_crc = 0;     // of a text key
  uint16_t stored_crc = 0;  // the key CRC the record keeps, where it has room
  uint8_t mark = 0;         // its first byte: nonzero when deleted
  uint8_t key_len = 0;      // a text key's length (kNoKey when no NUL ends it)
};

// For each keyed record n (live, with a key), the first keyed record with
// its key, in first[n]: one pass through an open-addressed table of record
// numbers, `size` (a power of two, at least twice the keyed records) zeroed
// entries; keys are compared only when their hashes are equal.
template <class Keyed, class KeyOf>
void first_with_key(uint32_t records, const RecordFacts* facts, const Keyed& keyed, const KeyOf& key_of, bool text,
                    uint32_t* table, size_t size, uint32_t* first) {
  for (uint32_t n = 1; n <= records; ++n) {
    if (!keyed(n)) continue;
    const uint32_t h = facts[n].hash;
    size_t at = h & (size - 1);
    while (table[at] != 0 && (facts[table[at]].hash != h || !equal_keys(key_of(table[at]), key_of(n), text)))
      at = (at + 1) & (size - 1);
    if (table[at] == 0) table[at] = n;
    first[n] = table[at];
  }
}

// The check's working arrays, carved from one zeroed block sized from the
// files' sizes. A large block is mapped with its pages entered at once: one
// system call, where faulting each page in as an array first touches it
// costs more than the check's work on it.
class Workspace {
 public:
  // Room for `count` elements of T, aligned for it.
  template <class T>
  void reserve(size_t count) {
    size_ = (size_ + alignof(T) - 1) / alignof(T) * alignof(T) + count * sizeof(T);
  }
  // Takes the block once every array is reserved; false when memory is short.
  bool allocate() {
    used_ = 0;
    if (size_ >= kMapFrom) {
      void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (p != MAP_FAILED) {
        mapped_ = static_cast<uint8_t*>(p);
        return true;
      }
    }
    small_.reset(static_cast<uint8_t*>(std::calloc(size_ == 0 ? 1 : size_, 1)));
    return small_ != nullptr;
  }
  ~Workspace() {
    if (mapped_ != nullptr) ::munmap(mapped_, size_);
  }
  // The next array, in the order reserved.
  template <class T>
  T* take(size_t count) {
    used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    T* p = reinterpret_cast<T*>((mapped_ != nullptr ? mapped_ : small_.get()) + used_);
    used_ += count * sizeof(T);
    return p;
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // Smaller blocks come from the heap, reused from one check to the next.
  static constexpr size_t kMapFrom = size_t(256) << 10;
  std::unique_ptr<uint8_t[], Free> small_;
  uint8_t* mapped_ = nullptr;
  size_t size_ = 0, used_ = 0;
};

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

CheckResult check_store(const StoreView& image, const RecordLayout& layout,
                        const std::vector<uint16_t>& primes) {
  return check_store(image, layout, std::vector<SizeTable>{{"the PRIME", primes}});
}

namespace {

// The check, with its problems and the table size judged when `report`;
// without, only what decides whether the layout reads the store.
CheckResult survey(const StoreView& image, const RecordLayout& layout, const std::vector<SizeTable>& tables,
                   bool report) {
  CheckResult r;
  auto& problems = r.problems;
  const bool text = layout.key_type == 0;

  if (image.idx.size() < 12) {
    if (report) problems.push_back(fmt("index of %zu bytes holds no slot", image.idx.size()));
    return r;
  }
  // Bytes after the last whole slot are never read as a slot: the table
  // ends before them.
  const uint8_t* header = image.idx.data();
  if (report && (header[0] || header[1] || header[4] || header[5]))
    problems.push_back("index header slot " + to_hex(header, 6) + " has nonzero bytes besides REC_COUNT");

  r.table_size = image.table_size();
  std::string all;
  for (const SizeTable& t : tables) {
    bool listed = false;
    for (uint16_t p : t.sizes) listed = listed || p == r.table_size;
    if (listed) r.size_table += (r.size_table.empty() ? "" : " and ") + t.owner;
    all += (all.empty() ? "" : "; ") + t.owner + " " + join_primes(t.sizes);
  }
  if (report && r.size_table.empty() && tables.size() == 1)
    problems.push_back(fmt("table size %u is not in %s table (%s)", r.table_size, tables[0].owner.c_str(),
                           join_primes(tables[0].sizes).c_str()));
  else if (report && r.size_table.empty())
    problems.push_back(fmt("table size %u is in no size table (%s)", r.table_size, all.c_str()));

  const size_t len = static_cast<size_t>(layout.rec_len);
  if (report && image.ctl.size() < len)
    problems.push_back(fmt("data file of %zu bytes lacks its header record", image.ctl.size()));
  else if (report && image.ctl.size() % len != 0)
    problems.push_back(fmt("data file length %zu is not a multiple of the record length %d",
                           image.ctl.size(), layout.rec_len));
  r.records = image.records(layout);
  if (report && image.rec_count() != r.records)
    problems.push_back(fmt("REC_COUNT %u disagrees with the data file's %u records",
                           image.rec_count(), r.records));

  // Add stores the key's CRC in the record where the record has room.
  const int crc_at = text ? 154 : 9;
  const bool stores_crc = layout.rec_len >= crc_at + 2;
  const uint32_t records = r.records;
  const size_t per_record = size_t(records) + 1;
  size_t key_table = 16;
  while (key_table < size_t(records) * 2) key_table *= 2;
  Workspace work;
  work.reserve<RecordFacts>(per_record);
  work.reserve<uint32_t>(per_record);  // first_owner
  work.reserve<uint32_t>(per_record);  // first_of
  work.reserve<uint32_t>(key_table);
  work.reserve<uint16_t>(per_record);  // owner_count
  work.reserve<uint8_t>(per_record);   // named
  work.reserve<uint8_t>(per_record);   // key_named
  if (report) {
    work.reserve<uint16_t>(65536);
    work.reserve<uint8_t>(size_t(r.table_size) + 1);
  }
  if (!work.allocate()) throw std::bad_alloc();
  RecordFacts* const facts = work.take<RecordFacts>(per_record);
  // The records are read in file order, each one's first bytes only: asked
  // for a few records ahead, memory delivers them while the check works.
  constexpr uint32_t kAhead = 16;
  for (uint32_t n = 1; n <= records; ++n) {
    const uint8_t* rec = image.record(layout, n);
    if (n + kAhead <= records) __builtin_prefetch(image.record(layout, n + kAhead));
    RecordFacts& f = facts[n];
    f.mark = rec[0];
    if (stores_crc) f.stored_crc = le::get16(rec + crc_at);
    std::string_view key(reinterpret_cast<const char*>(rec + layout.key_offset), 4);
    if (text && !text_key(rec, layout, &key)) {
      f.key_len = kNoKey;
      continue;
    }
    if (text) {
      f.key_len = static_cast<uint8_t>(key.size());
      f.key_crc = key_crc(key);
    }
    f.hash = key_hash(key, text);
  }
  auto key_of = [&](uint32_t n) {
    const uint8_t* rec = image.record(layout, n);
    return std::string_view(reinterpret_cast<const char*>(rec + layout.key_offset), text ? facts[n].key_len : 4);
  };

  // The slots naming each record (reclaimed slots no longer own theirs):
  // the first, how many, and the others in slot order.
  uint32_t* const first_owner = work.take<uint32_t>(per_record);
  uint32_t* const first_of = work.take<uint32_t>(per_record);
  uint32_t* const table = work.take<uint32_t>(key_table);
  uint16_t* const owner_count = work.take<uint16_t>(per_record);
  std::vector<std::pair<uint32_t, uint32_t>> other_owners;  // (record, slot)
  // Whether the layout reads the store: the entries that name a record
  // holding their key and deleted mark, and the live records they name.
  uint32_t live_entries = 0, fitting = 0, verified = 0;
  uint8_t* const named = work.take<uint8_t>(per_record);
  uint8_t* const key_named = work.take<uint8_t>(per_record);
  uint8_t* reached = nullptr;
  if (report) {
    uint16_t* const left = work.take<uint16_t>(65536);
    reached = work.take<uint8_t>(size_t(r.table_size) + 1);
    reach_slots(image, left, reached);
  }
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
    // The last record may be one whose bytes a power cut kept from the
    // disk, and the one after it one that never reached it: neither they
    // nor an entry naming them are held against the layout.
    const bool spared = s.rec_no == records || s.rec_no == records + 1;
    if (!spared) ++live_entries;
    if (s.rec_no > records) {
      if (report)
        problems.push_back(fmt("slot %u names record %u beyond the data file's %u records", j, s.rec_no, records));
      continue;
    }
    if (owner_count[s.rec_no]++ == 0)
      first_owner[s.rec_no] = j;
    else
      other_owners.emplace_back(s.rec_no, j);
    const RecordFacts& f = facts[s.rec_no];
    bool fits = (s.deleted != 0) == (f.mark != 0);
    if (!fits && report)
      problems.push_back(fmt("slot %u is marked %s but record %u is %s", j, s.deleted ? "deleted" : "live", s.rec_no,
                             f.mark ? "deleted" : "live"));
    if (text) {
      if (f.key_len == kNoKey) {
        fits = false;
        if (report)
          problems.push_back(fmt("slot %u: record %u has no key text ending within 80 bytes", j, s.rec_no));
      } else {
        fits = fits && f.key_len != 0 && f.key_crc == s.crc;
        if (f.key_crc != s.crc && report)
          problems.push_back(fmt("slot %u: CRC %04X does not match the key \"%s\" of record %u (CRC %04X)", j, s.crc,
                                 printable(std::string(key_of(s.rec_no))).c_str(), s.rec_no, f.key_crc));
      }
    }
    if (stores_crc && f.stored_crc != s.crc) {
      fits = false;
      if (report)
        problems.push_back(fmt("slot %u: CRC %04X differs from the CRC %04X stored in record %u", j, s.crc,
                               f.stored_crc, s.rec_no));
    }
    if (report && !reached[j])
      problems.push_back(fmt("slot %u (CRC %04X) lies off its key's probe path: a search cannot reach it", j, s.crc));
    if (fits && !spared) {
      ++fitting;
      if (text || layout.rec_len >= 11) ++verified;
      named[s.rec_no] = 1;
    }
  }

  // Live records with one key: first_of[n] is the first record with n's key.
  auto keyed = [&](uint32_t n) { return facts[n].mark == 0 && (!text || facts[n].key_len != kNoKey); };
  first_with_key(records, facts, keyed, key_of, text, table, key_table, first_of);
  // Entries naming live records of one key: only the first reads its record.
  for (uint32_t n = 1; n <= records; ++n) {
    if (!named[n] || facts[n].mark != 0) continue;
    uint8_t& seen = key_named[first_of[n]];
    if (seen) --fitting;
    seen = 1;
  }

  // Live records that no reading of the layout can index (no key, or the
  // key of an earlier record), against those the index names.
  uint32_t unusable = 0, named_live_records = 0;
  for (uint32_t n = 1; n <= records; ++n) {
    if (owner_count[n] > 1 && report) {
      std::string list = std::to_string(first_owner[n]);
      for (const auto& [rec_no, j] : other_owners)
        if (rec_no == n) list += ", " + std::to_string(j);
      problems.push_back(fmt("record %u is indexed by %u slots: %s", n, unsigned(owner_count[n]), list.c_str()));
    }
    if (facts[n].mark != 0) continue;
    ++r.live_records;
    named_live_records += named[n];
    if (text && facts[n].key_len == kNoKey) {
      if (n != records) ++unusable;
      if (owner_count[n] == 0 && report)
        problems.push_back(fmt("record %u is live but not indexed (its key text is not terminated)", n));
      continue;
    }
    const bool keyless = text ? facts[n].key_len == 0 : layout.rec_len < 11 && !named[n];
    if ((keyless || first_of[n] != n) && n != records) ++unusable;
    if (!report || (owner_count[n] != 0 && first_of[n] == n)) continue;
    const std::string label = text ? "\"" + printable(std::string(key_of(n))) + "\""
                                   : std::to_string(le::get32(image.record(layout, n) + layout.key_offset));
    if (owner_count[n] == 0) problems.push_back(fmt("record %u (key %s) is live but not indexed", n, label.c_str()));
    if (first_of[n] != n)
      problems.push_back(fmt("records %u and %u are both live with the key %s", first_of[n], n, label.c_str()));
  }

  r.fitting_entries = fitting;
  // The options' layout reads the store when its data file holds whole
  // records (or the index vouches for a torn one at its end), most entries
  // name a record that holds their key, and the records no entry could
  // index are not more than those indexed.
  const size_t ctl = image.ctl.size();
  if (ctl > 0 && ctl < len) {
    r.layout = fmt("its data file of %zu bytes is shorter than one record of %zu", ctl, len);
  } else if (fitting * 2 < live_entries) {
    r.layout = fmt("only %u of the index's %u entries name a record holding their key", fitting, live_entries);
  } else if (ctl % len != 0 && verified == 0) {
    r.layout = fmt("its data file of %zu bytes is not a header and whole records of %zu, and no index entry vouches for it",
                   ctl, len);
  } else if (unusable > named_live_records) {
    r.layout = fmt("%u of its %u live records have no key of their own in that layout, more than the %u the index names",
                   unusable, r.live_records, named_live_records);
  }
  return r;
}

}  // namespace

CheckResult check_store(const StoreView& image, const RecordLayout& layout, const std::vector<SizeTable>& tables) {
  return survey(image, layout, tables, true);
}

std::string layout_mismatch(const StoreView& image, const RecordLayout& layout) {
  return survey(image, layout, {}, false).layout;
}

std::string layout_options(const RecordLayout& layout) {
  return fmt("--reclen %d --key-offset %d --key-type %d", layout.rec_len, layout.key_offset, layout.key_type);
}

std::string guess_layout(const StoreView& image) {
  // The layouts stores are made with: text keys from byte 1, number keys at
  // byte 5. The one whose records hold the most entries' keys wins; of two
  // that hold as many, the one whose records keep their key CRC (a number
  // key shorter than 11 bytes does not), so the entries were checked.
  std::vector<RecordLayout> candidates;
  for (int len = 2; len <= 176; ++len) candidates.push_back({len, 1, 0});
  for (int len = 9; len <= 16; ++len) candidates.push_back({len, 5, 1});
  std::string best;
  uint64_t best_score = 0;
  bool tie = false;
  for (const RecordLayout& l : candidates) {
    const CheckResult r = survey(image, l, {}, false);
    if (!r.layout.empty()) continue;
    const uint64_t score = uint64_t(r.fitting_entries) * 2 + (l.key_type == 0 || l.rec_len >= 11 ? 1 : 0);
    if (best.empty() || score > best_score) {
      best = layout_options(l);
      best_score = score;
      tie = false;
    } else if (score == best_score) {
      tie = true;
    }
  }
  return tie ? "" : best;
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
