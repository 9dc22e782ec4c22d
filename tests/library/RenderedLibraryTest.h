// A profile with empty libraries (PresentationLibraryTest) whose presentations render: the
// software GL display, the rendering context, and show controllers made as the program makes
// them, given up again before the profile.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../platform/gpu/GpuTestSupport.h"
#include "KV.Context.DX9.h"
#include "LM.ShowController.h"
#include "PresentationListSupport.h"

namespace prestest {

class RenderedLibraryTest : public PresentationLibraryTest {
 protected:
  // A fixture's own SetUp goes on only when this one had no fatal failure.
  void SetUp() override {
    PresentationLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    TkvShowControllerBase::RegisterDefaultCreateMethod(
        []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
  }
  void TearDown() override {
    TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
    PresentationLibraryTest::TearDown();
  }
};

}  // namespace prestest
