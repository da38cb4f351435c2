// The address range that holds a compile's records.
//
// An item carries a record reference in a 32-bit value, as the item format
// has it. The records therefore live in one range of the address space below
// 2 GB, reserved once per process and handed out from its start upwards;
// every address inside it is a non-negative 32-bit number. Pages cost memory
// only once written, and pages given back read as zero again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

namespace qel {

// Zeroed bytes from the range, aligned to align (a power of two up to the
// page size). Raises "MEM" once the range is used up.
void* regionTake(size_t bytes, size_t align);
// Zeroed bytes of the range that stay for the life of the process, for
// the tables that items of every compile refer to (the registers and
// mnemonics of the inline assemblers). They come from the range's end and
// are never given back.
void* regionTakeLasting(size_t bytes, size_t align);
// A T built in lasting bytes of the range (never destroyed).
template <typename T, typename... Args>
T& lastingInRegion(Args&&... args) {
  return *new (regionTakeLasting(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
}
// Gives the pages inside [p, p + bytes) back: they read as zero afterwards,
// and (under AddressSanitizer) a read of them is caught until they are
// handed out again.
void regionDrop(void* p, size_t bytes);
// Gives every page back and starts handing out from the start again.
void regionReset();
// Whether p lies inside the range.
bool inRegion(const void* p);

}  // namespace qel
