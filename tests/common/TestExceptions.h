// Test support: the message of the exception a call raises.
#pragma once

#include "System.SysUtils.h"

namespace lmrtest {

// The Message() of the E that Fn raises, or "<no exception>" when it returns.
template <typename E, typename F>
String MessageOf(F&& Fn) {
  try {
    Fn();
  } catch (const E& e) {
    return e.Message();
  }
  return u"<no exception>";
}

}  // namespace lmrtest
