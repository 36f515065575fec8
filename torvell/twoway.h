// The text of TWOWAY.BBS and its field reader. Field bytes are 0x21 to 0x7F;
// every other byte but 0x00 separates fields, and 0x00 ends the text.
#pragma once

#include <cstdint>

namespace torvell {

constexpr uint16_t TWOWAY_READ_MAX = 4080;

extern char TWOWAY_TEXT[4096];
extern uint16_t TWOWAY_COUNT;

// The first position at or after pos holding a field byte or 0x00, or
// TWOWAY_COUNT if that comes first.
uint16_t SKIPPER(const char* text, uint16_t pos);
// Copies the field at *pos into dest (at most size bytes; a longer field is
// cut, and still read to its end), moves *pos past the field and the
// separators after it and returns the new position. Writes no terminator:
// whatever dest held fills the rest.
uint16_t EXTRACT(char* dest, uint16_t* pos, uint16_t size);

}  // namespace torvell
