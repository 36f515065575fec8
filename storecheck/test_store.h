// Builds store images in memory for tests, placing records the way the
// library does: appended to the data file, slot at the first empty slot of
// the key's probe path, REC_COUNT counting appends.
#pragma once

#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "storecheck/crc.h"
#include "storecheck/probe.h"
#include "storecheck/store_image.h"

namespace storecheck {

class TestStore {
 public:
  explicit TestStore(uint16_t slots = 503, RecordLayout layout = RecordLayout{}) : layout_(layout) {
    image_.ctl.assign(static_cast<size_t>(layout.rec_len), 0);
    image_.idx.assign((static_cast<size_t>(slots) + 1) * 6, 0);
  }

  // Appends a text-key record and indexes it; returns its record number.
  uint16_t add(const std::string& key, uint8_t deleted = 0) {
    uint16_t crc = key_crc(key);
    uint16_t n = append(key, deleted, crc);
    index(n, crc, deleted);
    return n;
  }

  // Appends a record without indexing it (REC_COUNT still counts it).
  uint16_t append(const std::string& key, uint8_t deleted, uint16_t crc) {
    std::vector<uint8_t> rec(static_cast<size_t>(layout_.rec_len), 0);
    rec[0] = deleted;
    std::memcpy(&rec[static_cast<size_t>(layout_.key_offset)], key.data(), key.size());
    if (layout_.rec_len >= 156) le::put16(&rec[154], crc);
    return append_raw(rec);
  }

  uint16_t append_raw(const std::vector<uint8_t>& rec) {
    image_.ctl.insert(image_.ctl.end(), rec.begin(), rec.end());
    uint16_t n = static_cast<uint16_t>(image_.records(layout_));
    le::put16(&image_.idx[2], n);
    return n;
  }

  // Writes a slot for record n at the first empty slot of crc's path;
  // returns the slot number.
  uint32_t index(uint16_t n, uint16_t crc, uint8_t deleted = 0, uint8_t reclaimed = 0) {
    Probe p(crc, image_.table_size());
    while (!image_.slot(p.value() + 1u).empty()) p.next();
    uint32_t j = p.value() + 1u;
    set_slot(j, deleted, reclaimed, crc, n);
    return j;
  }

  void set_slot(uint32_t j, uint8_t deleted, uint8_t reclaimed, uint16_t crc, uint16_t rec_no) {
    uint8_t* s = &image_.idx[j * 6];
    s[0] = deleted;
    s[1] = reclaimed;
    le::put16(s + 2, crc);
    le::put16(s + 4, rec_no);
  }

  // The slot that names record n (first one), or 0.
  uint32_t slot_of(uint16_t n) const {
    for (uint32_t j = 1; j <= image_.table_size(); ++j)
      if (image_.slot(j).rec_no == n) return j;
    return 0;
  }

  uint8_t* record(uint16_t n) { return &image_.ctl[static_cast<size_t>(n) * static_cast<size_t>(layout_.rec_len)]; }
  StoreImage& image() { return image_; }
  const RecordLayout& layout() const { return layout_; }

 private:
  RecordLayout layout_;
  StoreImage image_;
};

}  // namespace storecheck
