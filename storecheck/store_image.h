// The raw bytes of a store's two files, and the few rules for reading them:
// records of REC_LEN bytes back to back (record 0 the header), and an index
// of 6-byte slots (slot 0 the header holding REC_COUNT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storecheck {

struct RecordLayout {
  int rec_len = 112;
  int key_offset = 1;
  int key_type = 0;  // 0 text key, 1 number key
};

struct Slot {
  uint8_t deleted = 0;
  uint8_t reclaimed = 0;
  uint16_t crc = 0;
  uint16_t rec_no = 0;
  bool empty() const { return rec_no == 0; }
};

struct StoreImage {
  std::vector<uint8_t> ctl;
  std::vector<uint8_t> idx;

  // Table size N: index length / 6 - 1, 0 when the index holds no slot.
  uint16_t table_size() const;
  uint16_t rec_count() const;
  // Slot j (0 is the header); the index must hold it.
  Slot slot(uint32_t j) const;
  // Whole records after the header.
  uint32_t records(const RecordLayout& layout) const;
  const uint8_t* record(const RecordLayout& layout, uint32_t n) const;
};

// Reads a whole host file. False, with a message, when it cannot be read.
bool read_host_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace storecheck
