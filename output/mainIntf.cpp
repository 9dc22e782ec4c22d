/*
 * Keeps the pointer in a function-local static, null until first set.
 */
#include "mainIntf.h"

namespace {

IkvMain*& MainReference() noexcept {
  static IkvMain* Main = nullptr;
  return Main;
}

}  // namespace

IkvMain* MainIntf() noexcept { return MainReference(); }

void SetMainIntf(IkvMain* Value) noexcept { MainReference() = Value; }
