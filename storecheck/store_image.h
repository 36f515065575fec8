// The raw bytes of a store's two files, and the few rules for reading them:
// records of REC_LEN bytes back to back (record 0 the header), and an index
// of 6-byte slots (slot 0 the header holding REC_COUNT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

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

// Bytes held elsewhere, read only.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The two files' bytes as the checker reads them, held by a StoreImage or
// by mapped files (StoreFiles).
struct StoreView {
  ByteView ctl;
  ByteView idx;

  // Table size N: index length / 6 - 1, 0 when the index holds no slot.
  uint16_t table_size() const;
  uint16_t rec_count() const;
  // Slot j (0 is the header); the index must hold it.
  Slot slot(uint32_t j) const {
    const uint8_t* p = idx.data() + static_cast<size_t>(j) * 6;
    return Slot{p[0], p[1], le::get16(p + 2), le::get16(p + 4)};
  }
  // Whole records after the header.
  uint32_t records(const RecordLayout& layout) const;
  // Record n (0 is the header); the data file must hold it.
  const uint8_t* record(const RecordLayout& layout, uint32_t n) const {
    return ctl.data() + static_cast<size_t>(n) * static_cast<size_t>(layout.rec_len);
  }
};

// The two files' bytes held in memory, where tests build and change them.
struct StoreImage {
  std::vector<uint8_t> ctl;
  std::vector<uint8_t> idx;

  StoreView view() const { return {{ctl.data(), ctl.size()}, {idx.data(), idx.size()}}; }
  operator StoreView() const { return view(); }
  uint16_t table_size() const { return view().table_size(); }
  uint16_t rec_count() const { return view().rec_count(); }
  Slot slot(uint32_t j) const { return view().slot(j); }
  uint32_t records(const RecordLayout& layout) const { return view().records(layout); }
  const uint8_t* record(const RecordLayout& layout, uint32_t n) const { return view().record(layout, n); }
};

// A whole host file's bytes, mapped read-only where the system allows (no
// copy, and no page of the file touched before it is read), else read.
// No other program may shorten the file while it is mapped: a read past its
// new end would kill the process. The store's programs shorten its files
// only under its data lock.
class HostFileBytes {
 public:
  HostFileBytes() = default;
  HostFileBytes(const HostFileBytes&) = delete;
  HostFileBytes& operator=(const HostFileBytes&) = delete;
  ~HostFileBytes();
  // False, with a message, when the file cannot be opened or read.
  bool load(const std::string& path, std::string* error);
  ByteView bytes() const { return mapped_ != nullptr ? ByteView(mapped_, size_) : ByteView(read_.data(), read_.size()); }

 private:
  void release();
  const uint8_t* mapped_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> read_;
};

// A store's two files, held as HostFileBytes.
struct StoreFiles {
  HostFileBytes ctl, idx;
  StoreView view() const { return {ctl.bytes(), idx.bytes()}; }
};

// Reads a whole host file. False, with a message, when it cannot be read.
bool read_host_file(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace storecheck
