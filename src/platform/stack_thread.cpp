// The compile's own stack: a thread of known stack size, and the lowest
// address of the stack that the free-stack measure counts from.
#include <pthread.h>
#include <unistd.h>

#include <exception>
#include <limits.h>

#include "platform/platform.h"
#include "support/exception_id.h"

namespace qel {

namespace {

thread_local uintptr_t recordedBottom = 0;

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
  recordedBottom = queryBottom();
  try {
    job->result = (*job->fn)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

uintptr_t stackBottom() {
  if (!recordedBottom) recordedBottom = queryBottom();
  return recordedBottom;
}

int runOnOwnStack(size_t stackSize, const std::function<int()>& fn) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  if (stackSize < minimum) stackSize = minimum;
  stackSize = (stackSize + page - 1) / page * page;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, stackSize);
  ThreadJob job;
  job.fn = &fn;
  pthread_t thread;
  if (err == 0) err = pthread_create(&thread, &attr, runJob, &job);
  pthread_attr_destroy(&attr);
  // No thread means no memory for its stack.
  if (err != 0) Raise(makeId("MEM"));
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return job.result;
}

}  // namespace qel
