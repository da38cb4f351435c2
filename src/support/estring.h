// STRING: the language's string value, which is also the compiler's own.
//
// A STRING has a fixed capacity (at most 65535 characters), a current
// length, its characters followed by a zero byte, and a link to a next
// STRING (for lists of strings such as the conditional symbols). Every
// operation keeps within the capacity: what does not fit is dropped, and
// the length and the zero byte are always set.
//
// The operations take their source text as zero-terminated text, as the
// run time does: they stop at the first zero byte (for a string_view also
// at its end).
#pragma once
#include <cstdint>
#include <string_view>

namespace qel {

struct EString {
  EString* next = nullptr;
  uint16_t capacity = 0;
  uint16_t length = 0;

  char* chars() { return reinterpret_cast<char*>(this + 1); }
  const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
  const char* c_str() const { return chars(); }
  std::string_view view() const { return {chars(), length}; }
};

// A new empty STRING; null when the capacity is out of range (negative or
// above 65535) or memory is exhausted (the callers raise "MEM").
EString* String(int32_t capacity);
// Frees s and every STRING linked behind it.
void DisposeLink(EString* s);

// Copies at most n characters of src (n < 0: all) up to its zero byte and
// dest's capacity; returns dest.
EString* StrCopy(EString* dest, std::string_view src, int32_t n = -1);
EString* StrCopy(EString* dest, const char* src, int32_t n = -1);
// Appends like StrCopy within the remaining capacity.
EString* StrAdd(EString* dest, std::string_view src, int32_t n = -1);
EString* StrAdd(EString* dest, const char* src, int32_t n = -1);

// True when a and b hold the same characters over at most n characters
// (n < 0: the whole texts; texts that end together within n are equal;
// n = 0 is always equal). With n = a word's length it tests a prefix.
bool StrCmp(const char* a, const char* b, int32_t n = -1);
// The number of characters before the zero byte.
int32_t StrLen(const char* s);
// The position of the first t in s at or behind start, or -1 (also for a
// start outside s).
int32_t InStr(const char* s, const char* t, int32_t start = 0);
// ASCII letters to upper or lower case, in place; return s.
char* UpperStr(char* s);
char* LowerStr(char* s);
EString* UpperStr(EString* s);
EString* LowerStr(EString* s);
// The first character of s above 0x20, or its zero byte.
const char* TrimStr(const char* s);
// Copies at most size - 1 bytes of src and a zero byte into a plain
// buffer; size 0 writes nothing; a negative size copies up to the zero
// byte (only for texts whose length the caller knows fits).
void AstrCopy(char* buffer, const char* src, int32_t size);

}  // namespace qel
