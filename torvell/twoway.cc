/*
 * Splits TWOWAY_TEXT into fields: EXTRACT copies one and SKIPPER steps to the next, both stopping
 * at TWOWAY_COUNT.
 */
#include "torvell/twoway.h"

namespace torvell {

char TWOWAY_TEXT[4096];
uint16_t TWOWAY_COUNT;

namespace {

bool IS_FIELD_BYTE(char c) {
  uint8_t b = static_cast<uint8_t>(c);
  return b >= 0x21 && b <= 0x7F;
}

}  // namespace

uint16_t SKIPPER(const char* text, uint16_t pos) {
  while (pos < TWOWAY_COUNT && text[pos] != 0 && !IS_FIELD_BYTE(text[pos])) ++pos;
  return pos;
}

uint16_t EXTRACT(char* dest, uint16_t* pos, uint16_t size) {
  uint16_t p = *pos;
  uint16_t copied = 0;
  // Starting on a separator copies nothing, but SKIPPER still moves on to the next field.
  while (p < TWOWAY_COUNT && IS_FIELD_BYTE(TWOWAY_TEXT[p])) {
    if (copied < size) dest[copied++] = TWOWAY_TEXT[p];
    ++p;
  }
  *pos = SKIPPER(TWOWAY_TEXT, p);
  return *pos;
}

}  // namespace torvell
