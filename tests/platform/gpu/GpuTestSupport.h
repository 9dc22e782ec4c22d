// What the GPU tests share: the process's display on Mesa's software rasteriser, a fixture
// with a context current on the test's thread, pixel read-back with a tolerance, fresh runs
// of the test executable (the display is chosen once per process) and an X server of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GPU.Display.h"
#include "GPU.GL.h"
#include "TestXvfb.h"

namespace gputest {

// The display, on llvmpipe: the test main forces it before any thread starts (a setenv
// here could race another thread's getenv).
inline TGpuDisplay* SoftwareDisplay() {
  static TGpuDisplay* D = TGpuDisplay::Get();
  return D;
}

// A test with a context of the share group current on its thread. Tests keep their GL
// objects in locals, so they go while the context is still current.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display = SoftwareDisplay();
    ASSERT_NE(Display, nullptr) << TGpuDisplay::Error();
    Context = Display->CreateContext();
    ASSERT_NE(Context, nullptr) << TGpuDisplay::LastEGLError();
    ASSERT_TRUE(Context->MakeCurrent()) << TGpuDisplay::LastEGLError();
  }
  void TearDown() override {
    TGpuContext::ReleaseCurrent();
    Context.reset();
  }
  TGpuDisplay* Display = nullptr;
  std::unique_ptr<TGpuContext> Context;
};

// The bound read framebuffer's pixels as 0xAARRGGBB words, row 0 first.
inline std::vector<uint32_t> ReadPixels(int Width, int Height) {
  std::vector<uint32_t> Px(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  GL().PixelStorei(GL_PACK_ALIGNMENT, 4);
  GL().ReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, Px.data());
  return Px;
}

inline std::string Hex(uint32_t V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%08X", V);
  return Buf;
}

// Whether every channel of Got is within Tolerance of Want.
inline ::testing::AssertionResult PixelNear(uint32_t Got, uint32_t Want, int Tolerance = 1) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int G = static_cast<int>((Got >> Shift) & 0xFF), W = static_cast<int>((Want >> Shift) & 0xFF);
    if (G - W > Tolerance || W - G > Tolerance)
      return ::testing::AssertionFailure() << "got " << Hex(Got) << ", want " << Hex(Want);
  }
  return ::testing::AssertionSuccess();
}

// Child runs and the X server of a test (tests/common/TestXvfb.h); the GPU tests keep a
// small screen.
using lmrtest::RunSelf;
class TXvfb : public lmrtest::TXvfb {
 public:
  TXvfb() : lmrtest::TXvfb("320x240x24") {}
};

}  // namespace gputest
