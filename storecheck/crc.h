// The store's two CRCs, computed here from the bytes alone so that the
// checker does not trust the library it is checking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace storecheck {

// CRC of a key as the index keeps it: ASCII letters upper-cased, polynomial
// 0x1021 from 0, no reflection (the XMODEM CRC of the upper-cased text).
uint16_t key_crc(std::string_view key);

// The catalogue's database for a file name: CRC-32 (reflected 0xEDB88320)
// of the base name before its first dot, in the register form the store
// keeps (start 0xFFFFFFFF, four zero bytes fed after the text), high and low
// halves exclusive-or'd, modulo 5.
int catalog_database(std::string_view name);

// The register after the base name and four zero bytes (for tests).
uint32_t name_crc32_register(std::string_view name);

}  // namespace storecheck
