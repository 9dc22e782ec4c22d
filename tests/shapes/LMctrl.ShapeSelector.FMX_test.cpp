#include "LMctrl.ShapeSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.SVG.h"
#include "ShapeGalleryFixture.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using namespace shapegallerytest;

// Three shapes beside the presets: an SVG, a row the test turns into type 2 and a shape whose
// formula cannot be evaluated.
const std::string kExtra =
    "<item name=\"Badge\" tags=\"badge round\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
    "height=\"10\"><rect width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg></item>"
    "<item name=\"Other\" tags=\"other kind\"><spPr><prstGeom prst=\"rect\"/></spPr></item>"
    "<item name=\"Broken\" tags=\"broken\"><spPr><custGeom><gdLst><gd name=\"g\" fmla=\"*/ a b\"/></gdLst>"
    "<pathLst><path w=\"100\" h=\"100\"><moveTo><pt x=\"g\" y=\"0\"/></moveTo><lnTo><pt x=\"100\" y=\"100\"/>"
    "</lnTo><close/></path></pathLst></custGeom></spPr></item>";

class ShapePickerList : public ::testing::Test {
 protected:
  void SetUp() override {
    WritePresetGallery(G, kExtra);
    Gallery = OpenShared(G);
    Gallery->DB()->ExecSQL(u"UPDATE shape_item SET type=2 WHERE name='Other'");
  }

  int64_t RowOf(const String& Name) {
    return Gallery->DB()->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM shape_item WHERE name=%s", {QuotedStr(Name)}));
  }

  std::unique_ptr<TkvShapeSelector> MakeList(int64_t CategoryRowID) {
    auto S = std::make_unique<TkvShapeSelector>(nullptr);
    S->SetCategoryRowID(CategoryRowID);
    S->SetShapeList(Gallery);
    S->RefreshDataInline(nullptr);
    return S;
  }

  shapelisttest::TGalleryFolder G{"picker"};
  std::shared_ptr<TkvShapeList> Gallery;
};

// The ids of the list follow its category and its search; a search goes through the tags'
// words (a word's start matches), and a text without a match leaves an empty grid.
TEST_F(ShapePickerList, CategoriesAndSearches) {
  const size_t Categories = CategoryCount();
  ASSERT_EQ(Gallery->CategoryCount(), int32_t(Categories));
  std::vector<int64_t> Arrows;
  for (const TPreset& P : Presets())
    if (P.Tags.find("arrow") != std::string::npos) Arrows.push_back(RowOf(UTF8ToUTF16(P.Name)));
  ASSERT_GT(Arrows.size(), 10u);
  std::vector<int64_t> AllIDs = CategoryIDs(*Gallery, 0);
  ASSERT_EQ(AllIDs.size(), Presets().size() + 3);

  struct TCase {
    const char* Name;
    int64_t Category;
    String Search;
    std::vector<int64_t> Expected;
  };
  const int64_t Second = Gallery->GetCategoryID(1);
  const TCase Cases[] = {
      {"every category", 0, u"", AllIDs},
      {"one category", Second, u"", CategoryIDs(*Gallery, Second)},
      {"a tag word in every category", 0, u"arrow", Arrows},
      {"a word's start", 0, u"badg", {RowOf(u"Badge")}},
      {"two words", 0, u"round badge", {RowOf(u"Badge")}},
      {"no tag matches", 0, u"zebra", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvShapeSelector> S = MakeList(C.Category);
    if (!C.Search.empty()) {
      S->SetSearchText(C.Search, 255);
      S->RefreshDataInline(nullptr);
    }
    std::vector<int64_t> Got = Visible(*S);
    std::vector<int64_t> Want = C.Expected;
    if (!C.Search.empty()) {
      std::sort(Got.begin(), Got.end());
      std::sort(Want.begin(), Want.end());
    }
    EXPECT_EQ(Got, Want);
    // Clearing the search shows the category again.
    S->SetSearchText(u"", 255);
    S->RefreshDataInline(nullptr);
    EXPECT_EQ(Visible(*S), CategoryIDs(*Gallery, C.Category));
  }
}

// Each kind of row gets its thumbnail: a preset drawn centred on transparent, the SVG at its
// aspect, nothing for a type the picker does not know, opaque black for a shape that cannot
// be drawn; each is drawn once, however often rows are filled and the list refreshed.
TEST_F(ShapePickerList, ThumbnailsOfEachKindDrawnOnce) {
  std::unique_ptr<TkvShapeSelector> S = MakeList(0);
  TkvDataSourceShapes* DS = S->DataSourceShapes();
  ASSERT_NE(DS, nullptr);
  const int32_t Count = S->GetCount();
  ASSERT_EQ(Count, int32_t(Presets().size()) + 3);
  // The refresh pass drew every visible row.
  EXPECT_EQ(DS->ThumbnailsDrawn(), Count);

  const auto RowOfIndex = [&](int64_t RowID) { return DS->GetIndex(RowID); };
  struct TCase {
    const char* Name;
    String Shape;
    // What the thumbnail is: "ink" (a centred shape on transparent), "svg", "empty", "black".
    const char* Kind;
  };
  const TCase Cases[] = {
      {"preset", u"ellipse", "ink"},
      {"svg", u"Badge", "svg"},
      {"unknown type", u"Other", "empty"},
      {"undrawable", u"Broken", "black"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int32_t Index = RowOfIndex(RowOf(C.Shape));
    ASSERT_GT(Index, 0);
    TkvDataSet Row;
    ASSERT_TRUE(DS->FillRowData(Index, nullptr, &Row));
    TkvField* Rev = Row.FindField(u"$cache_rev_thumbnail");
    ASSERT_NE(Rev, nullptr);
    EXPECT_EQ(Rev->AsInt64(), 1);
    TkvField* F = Row.FindField(u"thumbnail");
    ASSERT_NE(F, nullptr);
    TkvBitmap* B = F->GetBitmap();
    const std::string Kind = C.Kind;
    if (Kind == "empty") {
      EXPECT_TRUE(F->IsNull() || !B || B->IsEmpty());
      continue;
    }
    ASSERT_TRUE(B && !B->IsEmpty());
    ASSERT_EQ(B->Width(), 36);
    ASSERT_EQ(B->Height(), 36);
    const uint32_t Centre = lmrtest::PixelAt(*B, 18, 18);
    const uint32_t Corner = lmrtest::PixelAt(*B, 0, 0);
    if (Kind == "ink") {
      EXPECT_EQ(Centre >> 24, 0xFFu) << std::hex << Centre;
      EXPECT_EQ(Corner >> 24, 0u) << "the corners stay transparent";
    } else if (Kind == "svg") {
      // 20 x 10 kept in its aspect: red across the middle, transparent above and below.
      EXPECT_EQ(Centre, 0xFFFF0000u) << std::hex << Centre;
      EXPECT_EQ(lmrtest::PixelAt(*B, 18, 2) >> 24, 0u);
    } else {
      for (int32_t Y : {0, 18, 35})
        for (int32_t X : {0, 18, 35}) EXPECT_EQ(lmrtest::PixelAt(*B, X, Y), 0xFF000000u) << X << "," << Y;
    }
  }
  for (int Round = 0; Round < 3; ++Round) {
    S->RefreshData();
    S->RefreshDataInline(nullptr);
    for (int32_t I = 1; I <= Count; I += 7) {
      TkvDataSet Row;
      DS->FillRowData(I, nullptr, &Row);
    }
  }
  EXPECT_EQ(DS->ThumbnailsDrawn(), Count) << "no row is drawn twice";
}

// A pick hands over the container text: the preset expanded into its custom geometry, the SVG
// in its container; another type and a missing row give nothing.
TEST_F(ShapePickerList, PickedShapesAsContainerText) {
  std::unique_ptr<TkvShapeSelector> S = MakeList(0);
  int32_t Type = 9;
  String Text;

  ASSERT_TRUE(S->GetKVShapeXMLFromRowID(RowOf(u"rightArrow"), Type, Text));
  EXPECT_EQ(Type, 0);
  const std::string T8 = UTF16ToUTF8(Text);
  EXPECT_NE(T8.find("<DMLShape xmlns=\"" + UTF16ToUTF8(kShapeContainerNamespace) + "\">"), std::string::npos) << T8;
  EXPECT_EQ(T8.find("prstGeom"), std::string::npos) << "the preset is expanded: " << T8;
  EXPECT_NE(T8.find("custGeom"), std::string::npos) << T8;
  Ref<IkvShape> Shape = ShapeFromXMLText(Text);
  ASSERT_TRUE(Shape);
  EXPECT_FALSE(Shape->GetIsEmpty());

  // The wrapping itself, which the thumbnails read too.
  EXPECT_EQ(UTF16ToUTF8(TkvShapeSelector::WrapDrawingMLShapeXML(u"<spPr/>")),
            "<xml><DMLShape xmlns='" + UTF16ToUTF8(kShapeContainerNamespace) + "'><spPr/></DMLShape></xml>");

  ASSERT_TRUE(S->GetKVShapeXMLFromRowID(RowOf(u"Badge"), Type, Text));
  EXPECT_EQ(Type, 1);
  String SVG = Gallery->DB()->ExecSQLResultString(u"SELECT xml FROM shape_item WHERE name='Badge'");
  EXPECT_EQ(Text, SVGTextToShapeXML(SVG));
  EXPECT_TRUE(ShapeFromXMLText(Text));

  EXPECT_FALSE(S->GetKVShapeXMLFromRowID(RowOf(u"Other"), Type, Text));
  EXPECT_EQ(Type, 2);
  EXPECT_FALSE(S->GetKVShapeXMLFromRowID(999999, Type, Text));
  EXPECT_EQ(Type, -1);
  EXPECT_TRUE(Text.empty());
}

// A category that two list files use is listed twice with one row id: each of its groups
// shows the shapes of both files, the main file's first.
TEST_F(ShapePickerList, CategoryOfTwoListFiles) {
  G.Write("more.List.xml", shapelisttest::kDecl + "<shapes><shapelist><category name=\"" + CategoryName(0) +
                               "\"><item name=\"Extra\" tags=\"extra\"><spPr><prstGeom prst=\"rect\"/></spPr></item>"
                               "</category></shapelist></shapes>\n");
  Gallery = OpenShared(G);
  ASSERT_EQ(Gallery->CategoryCount(), int32_t(CategoryCount()) + 1);
  const int64_t First = Gallery->GetCategoryID(0);
  const int64_t Again = Gallery->GetCategoryID(Gallery->CategoryCount() - 1);
  EXPECT_EQ(First, Again);
  EXPECT_EQ(UTF16ToUTF8(Gallery->GetCategoryName(Gallery->CategoryCount() - 1)), CategoryName(0));
  std::unique_ptr<TkvShapeSelector> S = MakeList(Again);
  const std::vector<int64_t> V = Visible(*S);
  ASSERT_EQ(V.size(), size_t(kPerCategory) + 1);
  EXPECT_EQ(V.front(), RowOf(UTF8ToUTF16(Presets()[0].Name)));
  EXPECT_EQ(V.back(), RowOf(u"Extra"));
}

// The gallery is shared: a list keeps it while its data source lives, and lets it go when it
// is detached (which stops the refresh thread first).
TEST_F(ShapePickerList, GalleryHeldUntilTheListDetaches) {
  std::unique_ptr<TkvShapeSelector> S = MakeList(0);
  std::weak_ptr<TkvShapeList> Weak = Gallery;
  S->SetSearchText(u"arrow", 255);  // a pass on the refresh thread
  Gallery.reset();
  EXPECT_FALSE(Weak.expired()) << "the list holds the gallery";
  S->SetShapeList(nullptr);
  EXPECT_EQ(S->DataSource(), nullptr);
  EXPECT_TRUE(Weak.expired());
  EXPECT_TRUE(Visible(*S).empty());
}

// The picture: two lists beside each other, a category and a search grid.
TEST_F(ShapePickerList, ThePicture) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  {
    lmrtest::TTestScene Scene;
    auto* Category = new TkvShapeSelector(nullptr);
    Category->SetParent(&Scene);
    Category->SetCategoryRowID(Gallery->GetCategoryID(0));
    Category->SetShapeList(Gallery);
    Category->SetBounds(0, 0, 320, 330);
    Category->RefreshDataInline(nullptr);
    auto* Search = new TkvShapeSelector(nullptr);
    Search->SetParent(&Scene);
    Search->SetShapeList(Gallery);
    Search->SetBounds(330, 0, 320, 330);
    Search->SetSearchText(u"arrow", 255);
    Search->RefreshDataInline(nullptr);
    Category->UpdateLayoutFull();
    Search->UpdateLayoutFull();
    TBitmap Target(650, 330);
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, 650, 330)};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "media";
    std::filesystem::create_directories(Dir);
    Target.SaveToFile(UTF8ToUTF16((Dir / "shape-grids.png").string()));
    // The first thumbnail of each list has ink where its cell lies.
    for (TkvShapeSelector* S : {Category, Search}) {
      const TRectF R = S->GetItemRect(1);
      const float X0 = S->Position()->X();
      bool Ink = false;
      for (int32_t Y = int32_t(R.Top) + 8; Y < int32_t(R.Bottom) - 8 && !Ink; ++Y)
        for (int32_t X = int32_t(X0 + R.Left) + 8; X < int32_t(X0 + R.Right) - 8 && !Ink; ++X)
          Ink = lmrtest::PixelAt(Target, X, Y) != 0xFFFFFFFFu;
      EXPECT_TRUE(Ink) << "item 1 at " << R.Left << "," << R.Top;
    }
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
