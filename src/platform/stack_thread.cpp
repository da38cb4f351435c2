// The compile's own stack: a thread of known stack size, and the lowest
// address of the stack that the free-stack measure counts from.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <limits.h>

#include "platform/platform.h"
#include "support/exception_id.h"

namespace qel {

constinit thread_local uintptr_t recordedStackBottom = 0;

namespace {

uintptr_t queryBottom() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<uintptr_t>(addr);
}

struct ThreadJob {
  const std::function<int()>* fn = nullptr;
  int result = 0;
  std::exception_ptr failure;
};

extern "C" void* runJob(void* p) {
  auto* job = static_cast<ThreadJob*>(p);
  recordedStackBottom = queryBottom();
  try {
    job->result = (*job->fn)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

uintptr_t queryStackBottom() {
  recordedStackBottom = queryBottom();
  return recordedStackBottom;
}

// The stack is mapped here rather than left to the thread library, which
// may hand out a larger cached stack; below it lies one inaccessible page,
// so that running off the bottom faults instead of overwriting memory.
int runOnOwnStack(size_t stackSize, const std::function<int()>& fn) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  if (stackSize < minimum) stackSize = minimum;
  stackSize = (stackSize + page - 1) / page * page;

  void* map = mmap(nullptr, stackSize + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  // No memory for the stack: the allocation failure of the run time.
  if (map == MAP_FAILED) Raise(makeId("MEM"));
  mprotect(map, page, PROT_NONE);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstack(&attr, static_cast<char*>(map) + page, stackSize);
  ThreadJob job;
  job.fn = &fn;
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, runJob, &job);
  pthread_attr_destroy(&attr);
  if (err == 0) pthread_join(thread, nullptr);
  munmap(map, stackSize + page);
  if (err != 0) Raise(makeId("MEM"));
  if (job.failure) std::rethrow_exception(job.failure);
  return job.result;
}

}  // namespace qel
