#include "KitDemoDialogs.h"

#include "FMX.Platform.Fakes.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

// The three dialogs as they look when shown, in the light scheme on the software canvas.
TEST(KvKitDemoDialogs, PaintsTheDialogsIntoPictures) {
  TFakePlatform Platform;
  ResetInterfaceColorState();
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
  lmrtest::RenderKitDemoDialogs("kit-demo-dialog");
  for (const char* Name : {"message", "remove", "input-query"}) {
    TBitmap Saved(UTF8ToUTF16(std::string("kit-demo-dialog-") + Name + ".png"));
    EXPECT_GT(Saved.Width(), 400) << Name;
    EXPECT_GT(Saved.Height(), 90) << Name;
  }
  TBitmap Message(u"kit-demo-dialog-message.png");
  // The button bar's colour at the bottom left, the window's behind the message.
  EXPECT_NE(lmrtest::PixelAt(Message, 2, Message.Height() - 3), lmrtest::PixelAt(Message, Message.Width() - 3, 3));
}

}  // namespace
