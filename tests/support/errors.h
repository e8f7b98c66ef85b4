#pragma once
// Catching what a block throws, for tests that look at an error's chain and causes.
#include <gtest/gtest.h>

#include "core/error.h"

namespace larkspool::testing {

// The Error the block throws; a test failure and Error("(no error)") when it throws none.
template <class F>
Error thrown_by(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error was thrown";
  return Error("(no error)");
}

}  // namespace larkspool::testing
