/*
 * Builds a form from its stream and checks that a content area fills whatever a 39 high button bar
 * at the bottom leaves free, first by the streamed properties, then by the bounds once shown, and
 * last by the styles both parts resolve to.
 */
#include "KVform.BaseButtons.FMX.h"

#include <memory>

#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "KV.StyleResource.FMX.h"

#include <gtest/gtest.h>

namespace {

TEST(KvFormBaseButtons, ContentAboveAButtonBarFromTheStream) {
  // Comes before Create, since the stream names its classes and they have to be known when it is
  // read.
  RegisterKVformBaseButtonsClasses();
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  // Declared after the platform and the kit, so the form is destroyed before both.
  std::unique_ptr<TForm_BaseButtons> Form(TCommonCustomForm::Create<TForm_BaseButtons>(nullptr));
  EXPECT_EQ(Form->Caption(), u"Form_BaseButtons");
  EXPECT_EQ(Form->Position(), TFormPosition::OwnerFormCenter) << "from the base form's stream";
  ASSERT_NE(Form->Layout_Content, nullptr);
  ASSERT_NE(Form->Layout_Buttons, nullptr);
  EXPECT_EQ(Form->Layout_Content->Align(), TAlignLayout::Client);
  EXPECT_EQ(Form->Layout_Content->StyleLookup(), u"kv.window.bk2.style");
  TkvStyledLayout* Bar = Form->Layout_Buttons;
  EXPECT_EQ(Bar->Align(), TAlignLayout::Bottom);
  EXPECT_EQ(Bar->Height(), 39);
  EXPECT_EQ(Bar->Padding()->Rect(), TRectF(14, 8, 14, 6));
  EXPECT_EQ(Bar->StyleLookup(), u"kv.buttonbar.style");

  Form->SetBoundsF(0, 0, 400, 300);
  Form->Show();
  const TSizeF Client = Form->ClientSize();
  // Measured against the client size, not the 400 by 300 set above, which may include the window's
  // frame.
  EXPECT_EQ(Bar->BoundsRect(), TRectF(0, Client.cy - 39, Client.cx, Client.cy));
  EXPECT_EQ(Form->Layout_Content->BoundsRect(), TRectF(0, 0, Client.cx, Client.cy - 39));
  // Both wear the kit's styles.
  Form->Layout_Content->ApplyStyleLookup();
  Bar->ApplyStyleLookup();
  auto* Back = dynamic_cast<TRectangle*>(Form->Layout_Content->ResourceLink());
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->Fill()->Color(), 0xFFF0F0F0u);
  EXPECT_NE(dynamic_cast<TRectangle*>(Bar->ResourceLink()), nullptr);
}

}  // namespace
