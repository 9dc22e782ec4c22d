#include "LMframe.PopupShapeSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Edit.h"
#include "FMX.ListBox.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "LM.FileMgr.h"
#include "LMctrl.ShapeSelector.FMX.h"
#include "ShapeGalleryFixture.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using namespace shapegallerytest;

// The entries of the log about the shape gallery.
int32_t GalleryLines(const String& Text) {
  int32_t N = 0;
  for (size_t At = Text.find(u"Shape gallery:"); At != String::npos; At = Text.find(u"Shape gallery:", At + 1)) ++N;
  return N;
}

class ShapePickerPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLMframePopupShapeSelectorClasses();
    RegisterKVFormsClasses();
    lmrtest::LoadKitStyles(Kit, Controls);
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 700);
    Main->Show();
    const String Shapes = ExtractFilePath(GetFileMgr()->ShapesListFile());
    ForceDirectories(Shapes);
    Folder = UTF16ToUTF8(ExcludeTrailingPathDelimiter(Shapes));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    shapelisttest::TGalleryFolder G("unused");
    G.Dir = Folder;
    WritePresetGallery(G, "<item name=\"Other\" tags=\"other kind\"><spPr><prstGeom prst=\"rect\"/></spPr></item>");
  }
  void TearDown() override {
    Pump();
    Main.reset();
    Pump();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  std::unique_ptr<TFrame_PopupShapeSelector> MakePopup() {
    std::unique_ptr<TFrame_PopupShapeSelector> F(TFrame::Create<TFrame_PopupShapeSelector>(nullptr));
    TFrame_BasePopup::AdoptFrame(F.get(), Main.get());
    F->SetParent(Main.get());
    F->SetBounds(0, 0, 480, 400);
    F->FOnShapeSelect = [this](TObject*, const String& Text) { Picked.push_back(Text); };
    F->FOnNewShape = [this](TObject*) { ++NewShapes; };
    return F;
  }
  static void Type(TFrame_PopupShapeSelector& F, const String& Text) {
    F.Edit_Search->SetText(Text);
    if (!Text.empty()) Settle(*F.ShapeSelectorSearch, [&] { return F.ShapeSelectorSearch->SearchText() == Text; });
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  std::unique_ptr<TkvForm> Main;
  std::string Folder;
  std::vector<String> Picked;
  int NewShapes = 0;
};

// The popup opens with the categories listed, the first selected, every category a group
// (the first without its title), and the search grid and its cancel button hidden.
TEST_F(ShapePickerPopup, OpensWithTheCategoriesAsGroups) {
  auto F = MakePopup();
  ASSERT_TRUE(F->ShapeList());
  const int32_t Categories = F->ShapeList()->CategoryCount();
  EXPECT_EQ(Categories, int32_t(CategoryCount()));
  EXPECT_EQ(F->ListBox_Categories->Count(), Categories);
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), 0);
  TFrame_ShapeSelectorList* List = F->Frame_ShapeSelector->FrameList();
  ASSERT_EQ(List->Count(), Categories);
  EXPECT_FALSE(List->Items(0)->Panel_ToolBar->Visible());
  EXPECT_TRUE(List->Items(1)->Panel_ToolBar->Visible());
  EXPECT_EQ(UTF16ToUTF8(List->Items(1)->Label_Title->Text()), CategoryName(1));
  EXPECT_EQ(UTF16ToUTF8(List->Items(2)->Name()), "ShapeSelectorItem2");
  EXPECT_EQ(List->Items(0)->ShapeSelector->GetCount(), kPerCategory);
  EXPECT_TRUE(F->Frame_ShapeSelector->Visible());
  EXPECT_FALSE(F->ShapeSelectorSearch->Visible());
  EXPECT_FALSE(F->Button_CancelSearch->Visible());
  EXPECT_EQ(F->ShapeSelectorSearch->GetCount(), int32_t(Presets().size()) + 1);
  EXPECT_EQ(F->Button_NewShape->Text(), u"Create New Shape");
  EXPECT_EQ(F->Edit_Search->TextPrompt(), u"Search");
}

// A search shows one grid (an empty one without a match); clearing it brings back the
// category selected before; clicking a category while searching clears the search.
TEST_F(ShapePickerPopup, SearchAndCategories) {
  auto F = MakePopup();
  F->ListBox_Categories->SetItemIndex(2);
  Type(*F, u"arrow");
  EXPECT_TRUE(F->Button_CancelSearch->Visible());
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), -1);
  EXPECT_TRUE(F->ShapeSelectorSearch->Visible());
  EXPECT_FALSE(F->Frame_ShapeSelector->Visible());
  size_t Arrows = 0;
  for (const TPreset& P : Presets()) Arrows += P.Tags.find("arrow") != std::string::npos ? 1 : 0;
  EXPECT_EQ(F->ShapeSelectorSearch->GetCount(), int32_t(Arrows));
  Type(*F, u"zebra");
  EXPECT_TRUE(F->ShapeSelectorSearch->Visible());
  EXPECT_EQ(F->ShapeSelectorSearch->GetCount(), 0);
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), -1);

  Type(*F, u"");
  EXPECT_FALSE(F->Button_CancelSearch->Visible());
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), 2) << "the category before the search";
  EXPECT_TRUE(F->Frame_ShapeSelector->Visible());
  EXPECT_FALSE(F->ShapeSelectorSearch->Visible());

  Type(*F, u"star");
  F->ListBox_Categories->SetItemIndex(4);
  F->ListBox_CategoriesClick(F->ListBox_Categories);
  EXPECT_TRUE(F->Edit_Search->Text().empty());
  EXPECT_EQ(F->Frame_ShapeSelector->SelectedCategory(), 4);
  EXPECT_TRUE(F->Frame_ShapeSelector->Visible());
  EXPECT_FALSE(F->ShapeSelectorSearch->Visible());

  Type(*F, u"star");
  F->Button_CancelSearchClick(F->Button_CancelSearch);
  EXPECT_TRUE(F->Edit_Search->Text().empty());
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), 4);
}

// A pick from the search grid or from a group hands over the container text and closes; a
// row of another type is no pick; "Create New Shape" asks for a new shape and closes.
TEST_F(ShapePickerPopup, PicksAndNewShape) {
  auto F = MakePopup();
  F->ShapeList()->DB()->ExecSQL(u"UPDATE shape_item SET type=2 WHERE name='Other'");
  Type(*F, u"other");
  ASSERT_EQ(F->ShapeSelectorSearch->GetCount(), 1);
  F->ShapeSelectorSearch->SetSelectedIndex(1);
  EXPECT_TRUE(Picked.empty());
  EXPECT_EQ(F->PopupResult(), mrNone) << "the popup stays open";

  Type(*F, u"right arrow");
  ASSERT_GT(F->ShapeSelectorSearch->GetCount(), 0);
  F->ShapeSelectorSearch->SetSelectedIndex(1);
  ASSERT_EQ(Picked.size(), 1u);
  EXPECT_NE(UTF16ToUTF8(Picked[0]).find("DMLShape"), std::string::npos);
  EXPECT_EQ(F->PopupResult(), mrOk);

  auto G = MakePopup();
  TkvShapeSelector* Group = G->Frame_ShapeSelector->FrameList()->Items(1)->ShapeSelector;
  Group->SetSelectedIndex(3);
  ASSERT_EQ(Picked.size(), 2u);
  int32_t Type = -1;
  String Want;
  ASSERT_TRUE(Group->GetKVShapeXMLFromRowID(Group->DataSource()->GetRowID(3), Type, Want));
  EXPECT_EQ(Picked[1], Want);

  auto H = MakePopup();
  H->Button_NewShapeClick(H->Button_NewShape);
  EXPECT_EQ(NewShapes, 1);
  EXPECT_EQ(H->PopupResult(), mrOk);
}

// Scrolling the groups to the very end selects the last category in the list box, back to the
// top the first.
TEST_F(ShapePickerPopup, ScrollingSelectsTheCategory) {
  auto F = MakePopup();
  TFrame_ShapeSelectorList* List = F->Frame_ShapeSelector->FrameList();
  F->Realign();
  F->Frame_ShapeSelector->Realign();
  TkvScrollListScrollBox* Box = List->ScrollBox();
  // The groups size themselves as they are laid out: the content settles first.
  Box->RealignContent();
  Box->VScrollBar()->SetValue(Box->VScrollBar()->Max());
  Box->RealignContent();
  ASSERT_GT(Box->VScrollBar()->Max(), Box->ViewportRect().Height()) << "the groups are taller than the popup";
  Box->VScrollBar()->SetValue(Box->VScrollBar()->Max());
  EXPECT_FLOAT_EQ(List->ScrollPos(), 1.0f);
  EXPECT_EQ(F->Frame_ShapeSelector->SelectedCategory(), List->Count() - 1);
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), List->Count() - 1);
  Box->VScrollBar()->SetValue(0);
  EXPECT_EQ(F->Frame_ShapeSelector->SelectedCategory(), 0);
  EXPECT_EQ(F->ListBox_Categories->ItemIndex(), 0);
}

// A gallery that cannot be opened at all: the popup opens empty with one line in the log, and
// "Create New Shape" still works.
TEST_F(ShapePickerPopup, GalleryThatCannotOpen) {
  std::filesystem::create_directories(Folder + "/shapes.1.db");
  std::filesystem::create_directories(Folder + "/shapes.1.db.tmp");
  const int32_t Before = GalleryLines(TroubleshootingLog().GetText());
  auto F = MakePopup();
  EXPECT_FALSE(F->ShapeList());
  EXPECT_EQ(GalleryLines(TroubleshootingLog().GetText()), Before + 1) << UTF16ToUTF8(TroubleshootingLog().GetText());
  EXPECT_EQ(F->ListBox_Categories->Count(), 0);
  EXPECT_EQ(F->Frame_ShapeSelector->FrameList()->Count(), 0);
  EXPECT_EQ(F->ShapeSelectorSearch->GetCount(), 0);
  Type(*F, u"arrow");
  EXPECT_EQ(F->ShapeSelectorSearch->GetCount(), 0);
  F->Button_NewShapeClick(F->Button_NewShape);
  EXPECT_EQ(NewShapes, 1);
  EXPECT_EQ(F->PopupResult(), mrOk);
}

// The picture: the popup with its categories, and with a search grid.
TEST_F(ShapePickerPopup, ThePicture) {
  TBitmap Target(980, 420);
  Target.Canvas()->BeginScene();
  Target.Canvas()->Clear(0xFFFFFFFF);
  Target.Canvas()->EndScene();
  for (int Shot = 0; Shot < 2; ++Shot) {
    lmrtest::TTestScene Scene;
    auto F = MakePopup();
    // The content as the popup window shows it (the popup control paints only in its window).
    TControl* Content = F->Layout_Main;
    TFmxObject* Home = Content->Parent();
    Content->SetParent(&Scene);
    Content->SetAlign(TAlignLayout::None);
    Content->SetBounds(0, 0, 480, 400);
    if (Shot == 1) Type(*F, u"arrow");
    Content->Realign();
    F->Frame_ShapeSelector->Realign();
    F->Frame_ShapeSelector->FrameList()->ScrollBox()->RealignContent();
    F->ShapeSelectorSearch->UpdateLayoutFull();
    TBitmap Shot1(480, 400);
    Scene.Canvas = Shot1.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, 480, 400)};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    Target.Canvas()->BeginScene();
    Target.Canvas()->DrawBitmap(&Shot1, TRectF(0, 0, 480, 400), TRectF(Shot * 500.f, 10, Shot * 500.f + 480, 410), 1,
                                true);
    Target.Canvas()->EndScene();
    Content->SetParent(Home);
  }
  const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "media";
  std::filesystem::create_directories(Dir);
  Target.SaveToFile(UTF8ToUTF16((Dir / "shape-picker.png").string()));
}

}  // namespace
