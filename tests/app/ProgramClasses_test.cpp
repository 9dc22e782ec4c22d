#include "ProgramClasses.h"

#include <gtest/gtest.h>

#include "FMX.Menus.h"
#include "KV.ImageList.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.SVGImage.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// The root of a form stream: reads and owns the components the stream holds.
class TStartupTestForm : public TComponent {
 public:
  using TComponent::TComponent;
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (int32_t I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  TComponent* GetChildOwner() override { return this; }
};

String Hex(const std::string& Bytes) {
  String Out;
  for (char C : Bytes) Out += Format(u"%.2X", {int32_t(uint8_t(C))});
  return Out;
}

// A form of the program holds its pictures in image collections: after the program's
// class registrations (and nothing else), such a form reads, and its pictures are found by
// the collection's name as controls look them up.
TEST(ProgramClasses, AFormWithAnImageCollectionReadsAfterTheProgramsRegistrations) {
  RegisterProgramClasses();
  RegisterClass<TStartupTestForm>(u"TStartupTestForm");
  const std::string Svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#0078D4"/></svg>)";
  const String Text =
      u"object Form1: TStartupTestForm\n"
      u"  object buttons_small: TkvImageCollection\n"
      u"    Items = <\n"
      u"      item\n"
      u"        Image.SVG = {" +
      Hex(Svg) +
      u"}\n"
      u"        Name = 'play'\n"
      u"      end>\n"
      u"  end\n"
      u"end\n";
  TStartupTestForm Form(nullptr);
  ASSERT_NO_THROW(ReadComponentFromText(Text, &Form));
  ASSERT_EQ(Form.ComponentCount(), 1);
  auto* C = dynamic_cast<TkvImageCollection*>(Form.Components(0));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(TkvImageCollectionList::FindImageCollection(u"buttons_small"), C);
  TkvSVGImage* Play = C->GetSVG(u"play");
  ASSERT_NE(Play, nullptr);
  EXPECT_EQ(Play->Width(), 16);
}

// A context menu takes the window's own menu items as copies made by class: after the
// program's registrations the copies carry the items' texts and check marks.
TEST(ProgramClasses, MenuItemsAreCopiedIntoAContextMenuAfterTheProgramsRegistrations) {
  RegisterProgramClasses();
  TComponent Owner(nullptr);
  auto* Own = new TPopupMenu(&Owner);
  auto* Item = new TMenuItem(Own);
  Item->SetText(u"Show Grid");
  Item->SetIsChecked(true);
  Item->SetParent(Own);
  auto* Context = new TPopupMenu(&Owner);
  ASSERT_NO_THROW(TkvMenuUtils::AppendMenus(Context, Own));
  ASSERT_EQ(Context->ItemsCount(), 1);
  EXPECT_NE(Context->Items(0), Item);
  EXPECT_EQ(Context->Items(0)->Text(), u"Show Grid");
  EXPECT_TRUE(Context->Items(0)->IsChecked());
}

}  // namespace
