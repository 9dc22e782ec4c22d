// Window thumbnails without the compositor's service: every road answers -1 and leaves no
// thumbnail registered, whatever the caller passes, so callers take the paint-buffer previews.
#include "KV.DwmThumbnailHelper.Linux.h"

#include <gtest/gtest.h>

#include "FMX.Layouts.h"
#include "OS.Compositor.h"

namespace {

TEST(DwmThumbnailHelper, WithoutTheCompositorsThumbnailsNothingIsRegistered) {
  ASSERT_FALSE(DwmServicesAvailable());
  TLayout Layout(nullptr), Source(nullptr);
  Layout.SetBounds(0, 0, 400, 300);
  Source.SetBounds(10, 10, 1920, 1080);
  struct TCase {
    TControl* SourceControl;
    uint64_t SourceWindow;
    bool ClipToVisible;
  };
  for (const TCase& C : {TCase{&Source, 0, false}, TCase{nullptr, 0x400001, true}, TCase{&Source, 0x400001, true}}) {
    // A handle left from an earlier registration is cleared too.
    HTHUMBNAIL Thumbnail = 7;
    EXPECT_EQ(UpdateDwmThumbnail(Thumbnail, &Layout, C.SourceControl, nullptr, C.SourceWindow, TRect(0, 0, 640, 360),
                                 C.ClipToVisible),
              -1);
    EXPECT_EQ(Thumbnail, 0u);
    Thumbnail = 7;
    EXPECT_EQ(UpdateDwmThumbnailOfControl(Thumbnail, &Layout, C.SourceControl, TRect(0, 0, 640, 360), C.ClipToVisible),
              -1);
    EXPECT_EQ(Thumbnail, 0u);
  }
  HTHUMBNAIL None = 0;
  ReleaseDwmThumbnail(None);
  EXPECT_EQ(None, 0u);
}

}  // namespace
