/*
 * Checks how a handler sees, passes on or swallows an exception. runHandled calls its second
 * function only after an exception, runHandledAlways in either case. Both leave the id and
 * information in the globals exception and exceptionInfo, which outlive a test, so some tests
 * reset them with restoreException.
 */
#include <gtest/gtest.h>

#include <new>

#include "support/exception_id.h"

namespace qel {
namespace {

TEST(Handlers, ExceptPartSeesTheCurrentException) {
  restoreException({});
  std::string seen;
  runHandled([] { Throw(makeId("OPEN"), "a.e"); },
             [&] { seen = idText(exception) + ":" + exceptionInfo; });
  EXPECT_EQ(seen, "OPEN:a.e");

  // Raise keeps the information of the last Throw, as the run time does.
  runHandled([] { Raise(makeId("MEM")); }, [&] { seen = idText(exception) + ":" + exceptionInfo; });
  EXPECT_EQ(seen, "MEM:a.e");

  bool ran = false;
  runHandled([] {}, [&] { ran = true; });
  EXPECT_FALSE(ran);

  // A failed C++ allocation reaches the handler under the id MEM, like a raised one.
  runHandled([] { throw std::bad_alloc(); }, [&] { seen = idText(exception); });
  EXPECT_EQ(seen, "MEM");
}

TEST(Handlers, ExceptDoAlwaysRunsAndReThrowPassesOn) {
  // Starts at 1 so that the expected 0 can come only from the handler.
  exceptionId seen = 1;
  runHandledAlways([] {}, [&] { seen = exception; });
  EXPECT_EQ(seen, 0u);
  // ReThrow of no exception returns.
  runHandledAlways([] {}, [] { ReThrow(); });

  try {
    runHandledAlways([] { Throw(makeId("WRIT"), "out"); }, [&] {
      seen = exception;
      ReThrow();
    });
    FAIL() << "ReThrow returned";
  } catch (const QelException& e) {
    EXPECT_EQ(seen, makeId("WRIT"));
    EXPECT_EQ(e.id, makeId("WRIT"));
    EXPECT_EQ(e.info, "out");
  }
}

TEST(Handlers, SwallowingHandlerRestoresItsCallersState) {
  // Plays the state of an outer handler. The inner Raise replaces ERR by WRIT, and only the
  // restore brings ERR back.
  restoreException({makeId("ERR"), "x", true});
  SavedException saved = saveException();
  runHandled([] { Raise(makeId("WRIT")); }, [&] { restoreException(saved); });
  EXPECT_EQ(exception, makeId("ERR"));
  EXPECT_EQ(exceptionInfo, "x");
  restoreException({});
}

}  // namespace
}  // namespace qel
