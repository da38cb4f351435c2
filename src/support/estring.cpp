/*
 * Builds and edits strings whose characters lie directly behind their header in one block, and
 * offers searching, comparing and case changes on plain zero-terminated text. Copying and
 * appending bound the source first by sourceLength and then by the room in the destination, before
 * they move bytes and set length and zero byte together. Their char* overloads turn null into an
 * empty view and pass it on.
 */
#include "support/estring.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qel {

namespace {

// The characters of src that an operation may take: up to the zero byte,
// the end of the view and n.
size_t sourceLength(std::string_view src, int32_t n) {
  size_t len = src.find('\0');
  if (len == std::string_view::npos) len = src.size();
  if (n >= 0 && static_cast<size_t>(n) < len) len = static_cast<size_t>(n);
  return len;
}

std::string_view textOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

EString* String(int32_t capacity) {
  if (capacity < 0 || capacity > 0xffff) return nullptr;
  // The extra byte holds the zero byte of a full string. The zeros from calloc also make the new
  // text empty from the start.
  void* mem = std::calloc(1, sizeof(EString) + static_cast<size_t>(capacity) + 1);
  if (!mem) return nullptr;
  auto* s = new (mem) EString;
  s->capacity = static_cast<uint16_t>(capacity);
  return s;
}

void DisposeLink(EString* s) {
  while (s) {
    // The link must be read before the block that holds it is freed.
    EString* next = s->next;
    s->~EString();
    std::free(s);
    s = next;
  }
}

EString* StrCopy(EString* dest, std::string_view src, int32_t n) {
  size_t len = sourceLength(src, n);
  if (len > dest->capacity) len = dest->capacity;
  // memmove, because src may be part of dest's own text.
  if (len) std::memmove(dest->chars(), src.data(), len);
  dest->chars()[len] = 0;
  dest->length = static_cast<uint16_t>(len);
  return dest;
}

EString* StrCopy(EString* dest, const char* src, int32_t n) { return StrCopy(dest, textOf(src), n); }

EString* StrAdd(EString* dest, std::string_view src, int32_t n) {
  size_t len = sourceLength(src, n);
  // Relies on length never exceeding capacity, or room would wrap to a huge number. With capacity
  // 5 and length 3, adding "xyz" takes only "xy".
  size_t room = dest->capacity - dest->length;
  if (len > room) len = room;
  if (len) std::memmove(dest->chars() + dest->length, src.data(), len);
  dest->length = static_cast<uint16_t>(dest->length + len);
  dest->chars()[dest->length] = 0;
  return dest;
}

EString* StrAdd(EString* dest, const char* src, int32_t n) { return StrAdd(dest, textOf(src), n); }

bool StrCmp(const char* a, const char* b, int32_t n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int64_t i = 0; n < 0 || i < n; ++i) {
    // When one text is shorter, its zero byte differs here, so the loop reads past neither end.
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

int32_t StrLen(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }

int32_t InStr(const char* s, const char* t, int32_t start) {
  if (!s || !t) return -1;
  size_t len = std::strlen(s);
  // A start equal to the length is valid: an empty t is found there.
  if (start < 0 || static_cast<size_t>(start) > len) return -1;
  const char* hit = std::strstr(s + start, t);
  return hit ? static_cast<int32_t>(hit - s) : -1;
}

char* UpperStr(char* s) {
  for (char* p = s; p && *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return s;
}

char* LowerStr(char* s) {
  for (char* p = s; p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return s;
}

EString* UpperStr(EString* s) {
  UpperStr(s->chars());
  return s;
}

EString* LowerStr(EString* s) {
  LowerStr(s->chars());
  return s;
}

// s must not be null. The unsigned cast keeps bytes from 0x80 up from counting as blanks where
// char is signed.
const char* TrimStr(const char* s) {
  while (*s && static_cast<unsigned char>(*s) <= 0x20) ++s;
  return s;
}

void AstrCopy(char* buffer, const char* src, int32_t size) {
  if (size == 0) return;
  // With size 5, "abcdef" is stored as "abcd" and a zero byte.
  size_t len = size > 0 ? strnlen(src, static_cast<size_t>(size - 1)) : std::strlen(src);
  std::memmove(buffer, src, len);
  buffer[len] = 0;
}

}  // namespace qel
