/*
 * Checks that a failure keeps its status and its message on the way from an exception in the
 * callee to an exception in the caller. SafeCall turns what the operation throws into a status,
 * and OleCheck turns a failed status back into a ComError. The message travels beside the status,
 * not in it, so the tests also cover a failure that has none and one that follows a success.
 */
#include <comfw/ComError.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <new>

namespace {

// Runs an operation the way a server does and checks the status the way a caller does.
template <class Operation>
void CallAcrossInterface(Operation operation) {
  comfw::OleCheck(comfw::SafeCall(operation));
}

TEST(ComError, AnExceptionInTheCalleeReachesTheCallerWithItsMessage) {
  try {
    CallAcrossInterface([] { throw std::runtime_error("No bin capacity"); });
    FAIL() << "no exception";
  } catch (const comfw::ComError& e) {
    EXPECT_STREQ(e.what(), "No bin capacity");
    EXPECT_EQ(e.Status(), comrt::E_UNEXPECTED);
  }
}

TEST(ComError, KeepsTheStatusOfAComErrorAndNamesOutOfMemory) {
  try {
    CallAcrossInterface([] { throw comfw::ComError(comrt::E_INVALIDARG, "bad"); });
    FAIL();
  } catch (const comfw::ComError& e) {
    EXPECT_EQ(e.Status(), comrt::E_INVALIDARG);
  }
  try {
    CallAcrossInterface([] { throw std::bad_alloc(); });
    FAIL();
  } catch (const comfw::ComError& e) {
    EXPECT_EQ(e.Status(), comrt::E_OUTOFMEMORY);
    EXPECT_STREQ(e.what(), "Not enough memory to complete this operation");
  }
}

TEST(ComError, AFailureWithoutMessageUsesTheStatusMessage) {
  try {
    comfw::OleCheck(comrt::REGDB_E_CLASSNOTREG);
    FAIL();
  } catch (const comfw::ComError& e) {
    EXPECT_STREQ(e.what(), "Class not registered");
  }
}

TEST(ComError, SuccessLeavesNoStaleMessageForALaterFailure) {
  // This status never reaches OleCheck, so the message "old" is still pending when the next call
  // starts; the success there has to clear it.
  EXPECT_EQ(comfw::SafeCall([] { throw std::runtime_error("old"); }), comrt::E_UNEXPECTED);
  EXPECT_EQ(comfw::SafeCall([] {}), comrt::S_OK);
  try {
    comfw::OleCheck(comrt::E_FAIL);
    FAIL();
  } catch (const comfw::ComError& e) {
    EXPECT_STREQ(e.what(), "Unspecified error");
  }
}

}  // namespace
