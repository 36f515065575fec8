// Small in-place text routines of the catalogue builder. All work on
// zero-terminated text.
#pragma once

#include <cstddef>

namespace tallydex {

// Removes count characters from the 1-based position; when fewer follow, the
// text ends at that position. An empty text is left alone.
void DELETE(char* text, int position, int count);
// Copies at most size - 1 characters and always terminates the destination.
void COPY_P(char* dest, const char* src, size_t size);
// 0-based index of the first occurrence of pattern in text, -1 when there is
// none, 0 for an empty pattern.
int POS(const char* pattern, const char* text);
// Removes every blank (0x20).
void SQUEEZE_BLANKS(char* text);
// Upper-cases a to z only, as the DOS runtime does.
void str_upper(char* text);
// Normalises a directory path in place: upper case, a trailing LF and then a
// trailing CR removed, a backslash appended unless there is one already. An
// empty path stays empty. The buffer must have room for one more character.
void PROCESS_PATHNAME(char* path);

}  // namespace tallydex
