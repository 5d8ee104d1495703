#pragma once
// The error an action raised, as the kind the test expects; any other outcome
// is reported as a failure of the test.

#include "vcl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

template <class E> E Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& error) {
    return error;
  } catch (const vcl::Exception& other) {
    ADD_FAILURE() << "raised " << other.ClassName() << ": " << other.Message();
    return E("");
  }
  ADD_FAILURE() << "nothing was raised";
  return E("");
}

} // namespace testing_support
