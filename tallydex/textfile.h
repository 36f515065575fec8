// Text files read line by line: KV.CNF, KVDIR.BBS and the listings.
#pragma once

#include <cstdint>

namespace tallydex {

struct TEXT_FILE;

// Opens a text file for reading by its DOS path; nullptr when it cannot be
// opened.
TEXT_FILE* text_open(const char* path);
void text_close(TEXT_FILE* file);

// Reads one line into buffer (size bytes, at least 6). At most size - 5
// characters are taken in one call, so a longer line comes back in pieces.
// Returns -1 with an empty buffer at the end of the file and at a line that
// begins with Ctrl-Z (which ends the file); otherwise the length of the line
// once STRIP_NL has cut it.
int16_t FGETS_P(char* buffer, int size, TEXT_FILE* stream);

// Cuts the text at its first LF, CR or NUL, or at index size - 1, and
// returns the resulting length.
int STRIP_NL(char* buffer, int size);

}  // namespace tallydex
