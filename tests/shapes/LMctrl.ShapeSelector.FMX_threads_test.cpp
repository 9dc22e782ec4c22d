// The picker's lists under load: their refresh threads draw thumbnails of the preset gallery
// while the main thread changes the search on every keystroke, fills the rows a paint loads,
// and the lists go (as the popup closing frees them) while passes still run. The gallery
// outlives every pass, and a list that stays ends with the ids of its last text.
#include "LMctrl.ShapeSelector.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "ShapeGalleryFixture.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

using namespace shapegallerytest;

TEST(ShapePickerThreads, ThumbnailsDrawnWhileTheSearchChangesAndTheListsGo) {
  shapelisttest::TGalleryFolder G("picker-threads");
  WritePresetGallery(G);
  const String Texts[] = {u"arrow", u"star", u"flow chart", u"callout", u"rect"};
  for (int Popup = 0; Popup < 6; ++Popup) {
    SCOPED_TRACE(Popup);
    std::shared_ptr<TkvShapeList> Gallery = OpenShared(G);
    std::weak_ptr<TkvShapeList> Weak = Gallery;
    auto Search = std::make_unique<TkvShapeSelector>(nullptr);
    Search->SetShapeList(Gallery);
    auto Category = std::make_unique<TkvShapeSelector>(nullptr);
    Category->SetCategoryRowID(Gallery->GetCategoryID(Popup % Gallery->CategoryCount()));
    Category->SetShapeList(Gallery);
    // The popup's own reference goes first, as its Destroy lets the gallery go.
    Gallery.reset();
    String Last;
    const int Keys = 10 + Popup * 4;
    for (int K = 0; K < Keys; ++K) {
      const String& Text = Texts[size_t(K / 8 + Popup) % 5];
      Last = Text.substr(0, size_t(K % 8) % Text.size() + 1);
      Search->SetSearchText(Last, 255);
      Pump();
      for (TkvShapeSelector* S : {Search.get(), Category.get()})
        for (int32_t I = 1; I <= std::min(S->GetCount(), 6); ++I) {
          TkvDataSet Row;
          S->DataSourceShapes()->FillRowData(I, nullptr, &Row);
        }
    }
    if (Popup % 2 == 0) {
      // Closed while the last keystroke's pass may still draw.
      Category.reset();
      Search.reset();
      EXPECT_TRUE(Weak.expired()) << "the last list let the gallery go";
      continue;
    }
    // The same text on a list loaded inline gives the ids the list must end with.
    TkvShapeSelector Single(nullptr);
    std::shared_ptr<TkvShapeList> Again = Weak.lock();
    ASSERT_TRUE(Again);
    Single.SetShapeList(Again);
    Single.SetSearchText(Last, 255);
    Single.RefreshDataInline(nullptr);
    const std::vector<int64_t> Expected = Visible(Single);
    EXPECT_TRUE(Settle(*Search, [&] { return Search->SearchText() == Last && Visible(*Search) == Expected; }));
    EXPECT_EQ(Visible(*Search), Expected) << UTF16ToUTF8(Last);
    // Every shown row has its thumbnail.
    for (int64_t ID : Expected) EXPECT_TRUE(Search->DataSourceShapes()->Thumbnail(ID)) << ID;
    Search.reset();
    Category.reset();
  }
}

}  // namespace
