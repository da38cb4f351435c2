// The compiler's allocators, as the run-time library provides them.
//
// `FastNew` serves every record of the compiler: cleared blocks, sizes up
// to 256 bytes from per-size free lists carved out of 4096-byte chunks,
// larger ones from the system behind a header that links them into the
// run-time memory list. Records are not given back during a compile.
// `NewR`/`New`/`Dispose` are the large cleared blocks (the source and item
// buffers) on the same list. Blocks are aligned for host pointers.
#pragma once
#include <cstddef>

namespace qel {

// A cleared block of at least size bytes. Size 0 or exhausted memory
// raises "MEM"; FastNew never returns null.
void* FastNew(size_t size);
// Gives a block of that size back (null: nothing happens).
void FastDispose(void* block, size_t size);

// A cleared block linked into the run-time memory list; "MEM" when memory
// is exhausted.
void* NewR(size_t size);
// The same, but null when memory is exhausted.
void* New(size_t size);
// Frees a NewR or New block at once (null: nothing happens).
void Dispose(void* block);

// Whether disposed small blocks are served again from the free lists. Under
// AddressSanitizer every block is a real allocation of its own instead, so
// that the sanitizer sees every overrun.
bool fastAllocReuses();

}  // namespace qel
