// Failure ids, their messages and the exit statuses they map to.
#include "hunkview.h"

namespace hunkview {

namespace {

struct FailureRow {
  uint32_t id;
  const char* message;
  int status;
};

constexpr FailureRow failureTable[] = {
    {makeId("ARGS"), "Error: wrong arguments!\n", 10},
    {makeId("OPEN"), "Error: could not open file!\n", 11},
    {makeId("FLEN"), "Error: file is empty!\n", 12},
    {makeId("MEM"), "Error: out of memory!\n", 13},
    {makeId("READ"), "Error: unknown!\n", 14},
    // Ids without a message of their own print the general one; the exit
    // status still tells a truncated file apart.
    {makeId("TRNC"), "Error: unknown!\n", 15},
};

constexpr int otherFailureStatus = 20;

}  // namespace

void raise(uint32_t id) { throw Failure{id}; }

int exitStatus(uint32_t id) {
  if (id == 0) return 0;
  for (const FailureRow& row : failureTable)
    if (row.id == id) return row.status;
  return otherFailureStatus;
}

const char* failureMessage(uint32_t id) {
  if (id == 0) return "";
  for (const FailureRow& row : failureTable)
    if (row.id == id) return row.message;
  return "Error: unknown!\n";
}

}  // namespace hunkview
