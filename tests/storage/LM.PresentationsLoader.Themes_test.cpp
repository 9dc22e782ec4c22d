// The loader's in-memory operations: a theme applied to a presentation or a slide, a
// presentation brought up to date from a newer copy, and a presentation's song text.
#include <gtest/gtest.h>

#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

class LoaderInMemory : public ::testing::Test {
 protected:
  void SetUp() override { InitPresentationsLoader(); }

  // The same revisions on every slide of that uid in both presentations, and on the
  // presentations themselves.
  static void StampRevisions(TkvPresentation* P) {
    P->SetLayoutRev(1000);
    P->SetThumbDesiredRev(2000);
    for (int32_t I = 0; I < P->SlideCount(); ++I) {
      TkvSlide* S = P->Slides(I);
      const int64_t K = S->UID().empty() ? 0 : int64_t(S->UID()[0]);
      S->SetLayoutRev(100 + K);
      S->SetThumbDesiredRev(200 + K);
    }
  }
  static String Order(TkvPresentation* P) {
    String R;
    for (int32_t I = 0; I < P->SlideCount(); ++I) R += P->Slides(I)->UID();
    return R;
  }

  TModelController SC;
};

TEST_F(LoaderInMemory, ThemeToASlideOrNoneAndTheKindsThatChangeNothing) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P, u"A");
  S->SetRowID(5);
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"T1");
  AddSlide(Theme, u"SONG");
  P->SetVendorID(77);
  ASSERT_TRUE(P->AutoTheme());
  const int64_t Rev = P->ThumbDesiredRev();

  TkvPresentationsLoader Loader;
  // Neither the whole presentation nor a slide: nothing at all.
  Loader.ThemeToPresentationLow(P, Theme, 5, 2, u"", true);
  Loader.ThemeToPresentationLow(P, Theme, 0, 1, u"", true);
  EXPECT_TRUE(P->AutoTheme());
  EXPECT_EQ(P->VendorID(), 77);
  EXPECT_EQ(P->ThumbDesiredRev(), Rev);
  EXPECT_EQ(S->Theme(), nullptr);

  // A row id no slide has: the presentation still loses AutoTheme and its vendor id.
  Loader.ThemeToPresentationLow(P, Theme, 99, 1, u"", true);
  EXPECT_FALSE(P->AutoTheme());
  EXPECT_EQ(P->VendorID(), 0);
  EXPECT_NE(P->ThumbDesiredRev(), Rev);
  EXPECT_EQ(S->Theme(), nullptr);

  // The slide of that row id takes the theme and its theme slide; through the model's slot.
  const int64_t SlideRev = S->ThumbDesiredRev();
  TkvPresentationsLoaderOps::ThemeToPresentationLow(P, Theme, 5, 1, u"SONG", true);
  EXPECT_EQ(S->Theme(), Theme);
  EXPECT_EQ(S->ThemeSlideUID(), u"SONG");
  EXPECT_NE(S->ThumbDesiredRev(), SlideRev);
}

TEST_F(LoaderInMemory, UpdateKeepsUnchangedSlidesAndFollowsTheOrder) {
  TkvPresentation* Src = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Dst = SC.List()->CreatePresentation(ptSong);
  for (TkvPresentation* P : {Src, Dst}) {
    P->SetUID(u"SAME");
    for (const Char* UID : {u"A", u"B", u"C"}) AddSlide(P, UID);
    StampRevisions(P);
  }
  const std::vector<TkvSlide*> Before = {Dst->Slides(0), Dst->Slides(1), Dst->Slides(2)};

  // Equal in uid, revisions and themes: nothing to do.
  EXPECT_FALSE(TkvPresentationsLoaderOps::UpdatePresentation(Dst, Src));
  EXPECT_EQ(Order(Dst), u"ABC");

  // C moved to the front of a newer copy: moved in Dst, no slide replaced.
  Src->MoveSlide(2, 0);
  Src->Slides(0)->SetSelected(true);
  Src->Slides(0)->SetRowID(42);
  StampRevisions(Src);
  Src->SetLayoutRev(1001);
  EXPECT_TRUE(TkvPresentationsLoader::UpdatePresentation(Dst, Src));
  EXPECT_EQ(Order(Dst), u"CAB");
  EXPECT_EQ(Dst->Slides(0), Before[2]);
  EXPECT_EQ(Dst->Slides(1), Before[0]);
  EXPECT_EQ(Dst->Slides(2), Before[1]);
  EXPECT_EQ(Dst->Slides(0)->RowID(), 42);
  EXPECT_TRUE(Dst->Slides(0)->Selected());

  // A slide that changed is copied in; one that went is deleted.
  Src->DeleteSlide(2);
  StampRevisions(Src);
  Src->Slides(1)->SetLayoutRev(999);
  Src->SetLayoutRev(1002);
  EXPECT_TRUE(TkvPresentationsLoader::UpdatePresentation(Dst, Src));
  EXPECT_EQ(Order(Dst), u"CA");
  EXPECT_EQ(Dst->Slides(0), Before[2]);
}

TEST_F(LoaderInMemory, AWebPresentationWithOnlyANewRevisionUidIsNotUpdated) {
  struct TCase {
    TkvPresentationType Type;
    bool Updated;
  };
  for (const TCase C : {TCase{ptWeb, false}, TCase{ptPresentation, true}}) {
    TkvPresentation* Src = SC.List()->CreatePresentation(C.Type);
    TkvPresentation* Dst = SC.List()->CreatePresentation(C.Type);
    for (TkvPresentation* P : {Src, Dst}) {
      P->SetUID(u"W");
      AddSlide(P, u"A");
      StampRevisions(P);
    }
    Src->SetRevUID(u"R2");
    Dst->SetRevUID(u"R1");
    EXPECT_EQ(TkvPresentationsLoader::UpdatePresentation(Dst, Src), C.Updated) << int(C.Type);
    EXPECT_EQ(Dst->RevUID(), C.Updated ? u"R2" : u"R1");
  }
}

TEST_F(LoaderInMemory, SongTextOfAPresentationWithoutSongContent) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P, u"A");
  S->CreateElement(etText, -1)->SetUID(u"TITLE");
  TaeRTFSong Empty;
  EXPECT_EQ(TkvPresentationsLoader::PresentationToRTF(P), Empty.RTF());
}

}  // namespace
