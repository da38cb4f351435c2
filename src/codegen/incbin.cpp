// INCBIN: the bytes of a file at the current place of the code, padded with
// zeros to a multiple of 4.
#include <cstring>
#include <string>

#include "codegen/code_buffer.h"
#include "codegen/codegen_interface.h"
#include "parser/records.h"
#include "platform/platform.h"
#include "support/estring.h"
#include "support/exception_id.h"

namespace qel {

Item* codegen::doIncbin(Item* item) {
  const IncbinFile* f = itemRecord<IncbinFile>(*item);
  const EString* name = f->path;
  const std::string path(name->view());
  // Exactly the size measured when the statement was read: the code
  // buffer was sized for it, whatever the file holds now.
  const int64_t size = f->size < 0 ? 0 : f->size;
  const int64_t padded = (size + 3) & ~int64_t{3};
  ensureCodeRoom(static_cast<size_t>(padded));
  FileData file = readWholeFile(path);
  if (file.error == FileError::missing || file.error == FileError::unopenable) Throw(makeId("OPEN"), path);
  if (!file.ok() || static_cast<int64_t>(file.bytes.size()) < size) Throw(makeId("READ"), path);
  uint8_t* at = codeState.codePtr;
  if (size > 0) std::memcpy(at, file.bytes.data(), static_cast<size_t>(size));
  std::memset(at + size, 0, static_cast<size_t>(padded - size));
  codeState.codePtr += padded;
  return item + 1;
}

}  // namespace qel
