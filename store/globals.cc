// The program-wide work areas that every store operation shares, and the
// globals a host program shares with the store.
#include "store/orda.h"

#include <cstring>

namespace orda {

uint8_t DAT_REC[256];
char DAT_FILE[80];
char IDX_FILE[80];
uint16_t HASH_MAX;
uint16_t HASH_CRC;
uint16_t HASH_FIRST;
uint16_t HASH_VALUE;
uint16_t DELTA_HASH;
int16_t SEARCH;
uint16_t CRC_REG_HI;
uint16_t CRC_REG_LO;

const uint16_t default_primes[7] = {503, 2017, 4127, 8123, 16127, 32749, 65521};
uint16_t PRIME[7] = {503, 2017, 4127, 8123, 16127, 32749, 65521};
uint16_t BEGIN_PRIME = 503;

char LAN_PATH[80];

std::FILE* message_file = stdout;

void set_primes(const uint16_t table[7]) { std::memcpy(PRIME, table, sizeof PRIME); }

void reset_primes() {
  set_primes(default_primes);
  BEGIN_PRIME = default_primes[0];
}

}  // namespace orda
