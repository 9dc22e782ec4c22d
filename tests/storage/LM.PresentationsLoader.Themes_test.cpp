// The loader's in-memory operations: a theme applied to a presentation or a slide, a
// presentation brought up to date from a newer copy, and a presentation's song text.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

// Every test gets its own instance of this fixture, so no presentation or theme passes from one
// test to the next.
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
      // Revisions follow from the uid's first character, not from the position: "A" (65) gives 165
      // and 265, "C" gives 167 and 267. A slide therefore keeps its values when it moves. Uids
      // that begin with the same character would share them.
      const int64_t K = S->UID().empty() ? 0 : int64_t(S->UID()[0]);
      S->SetLayoutRev(100 + K);
      S->SetThumbDesiredRev(200 + K);
    }
  }
  // The uids are joined without a separator, so the result is unambiguous only for uids of one
  // character, such as "CAB".
  static String Order(TkvPresentation* P) {
    String R;
    for (int32_t I = 0; I < P->SlideCount(); ++I) R += P->Slides(I)->UID();
    return R;
  }

  // Presentations made through its list are not deleted by the tests; only those created with a
  // null list are held by a unique_ptr.
  TModelController SC;
};

// The third argument of ThemeToPresentationLow is a slide's row id and the fourth a kind, of which
// only 1 has an effect here. The calls build on each other: first those that must leave the state
// alone, then those that change it.
TEST_F(LoaderInMemory, ThemeToASlideOrNoneAndTheKindsThatChangeNothing) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P, u"A");
  S->SetRowID(5);
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  Theme->SetUID(u"T1");
  AddSlide(Theme, u"SONG");
  P->SetVendorID(77);
  // Without this precondition the later check that AutoTheme was lost could pass with nothing
  // having happened.
  ASSERT_TRUE(P->AutoTheme());
  // Taken after all the setup, so that a difference later can come only from the loader calls.
  const int64_t Rev = P->ThumbDesiredRev();

  TkvPresentationsLoader Loader;
  // Neither the whole presentation nor a slide: nothing at all.
  Loader.ThemeToPresentationLow(P, Theme, 5, 2, u"", true);
  // Kind 1 is the right one, but row id 0 does not count as naming a slide.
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
  // "SONG" is the uid of the slide added to the theme above. AutoTheme is already off by now, so
  // this step checks only what the slide itself receives.
  TkvPresentationsLoaderOps::ThemeToPresentationLow(P, Theme, 5, 1, u"SONG", true);
  EXPECT_EQ(S->Theme(), Theme);
  EXPECT_EQ(S->ThemeSlideUID(), u"SONG");
  EXPECT_NE(S->ThumbDesiredRev(), SlideRev);
}

// Dst is updated three times in a row and each step starts from the result of the last. Comparing
// slide pointers tells a slide that was kept from one that was replaced by an equal copy.
TEST_F(LoaderInMemory, UpdateKeepsUnchangedSlidesAndFollowsTheOrder) {
  TkvPresentation* Src = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Dst = SC.List()->CreatePresentation(ptSong);
  for (TkvPresentation* P : {Src, Dst}) {
    P->SetUID(u"SAME");
    for (const Char* UID : {u"A", u"B", u"C"}) AddSlide(P, UID);
    StampRevisions(P);
  }
  // These pointers are only compared, never dereferenced, because the last update deletes B and
  // replaces A.
  const std::vector<TkvSlide*> Before = {Dst->Slides(0), Dst->Slides(1), Dst->Slides(2)};

  // Equal in uid, revisions and themes: nothing to do.
  EXPECT_FALSE(TkvPresentationsLoaderOps::UpdatePresentation(Dst, Src));
  EXPECT_EQ(Order(Dst), u"ABC");

  // C moved to the front of a newer copy: moved in Dst, no slide replaced.
  Src->MoveSlide(2, 0);
  // Selection and row id are set on the source alone, to show that they reach the kept slide
  // although its revisions are equal.
  Src->Slides(0)->SetSelected(true);
  Src->Slides(0)->SetRowID(42);
  // Stamping again undoes whatever the move and the setters did to the revisions, so the slides
  // count as unchanged. Only the presentation's own revision, 1001 against 1000, then differs.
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
  // This must follow the stamping, which would set A back to 165. C keeps 167 and so remains the
  // same object in Dst.
  Src->Slides(1)->SetLayoutRev(999);
  Src->SetLayoutRev(1002);
  EXPECT_TRUE(TkvPresentationsLoader::UpdatePresentation(Dst, Src));
  EXPECT_EQ(Order(Dst), u"CA");
  EXPECT_EQ(Dst->Slides(0), Before[2]);
}

// Uid, slides and stamped revisions agree in both copies, which leaves the revision uid as the
// only difference.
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
    // A refused update must also leave the old revision uid in place, not just return false.
    EXPECT_EQ(Dst->RevUID(), C.Updated ? u"R2" : u"R1");
  }
}

TEST_F(LoaderInMemory, SongTextOfAPresentationWithoutSongContent) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P, u"A");
  // A text element alone is not enough: its uid is not the one that marks song text, so it adds
  // nothing to the result.
  S->CreateElement(etText, -1)->SetUID(u"TITLE");
  TaeRTFSong Empty;
  EXPECT_EQ(TkvPresentationsLoader::PresentationToRTF(P), Empty.RTF());
}

// The uids of a slide's elements that are muted ("m"), hidden ("h") or neither, in order.
String Elements(TkvSlide* S) {
  String R;
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    TkvSlideElement* E = S->Elements(I);
    // Each entry ends with a space, the last one too, and "m" comes before "h": a muted and hidden
    // background reads "BACKGROUNDmh ". Expected strings need the trailing space.
    R += E->UID() + (E->InternalMute() ? u"m" : u"") + (E->Hidden() ? u"h" : u"") + u" ";
  }
  return R;
}

// Every element of that uid on the slide: its count, and how many are muted.
void CountUID(TkvSlide* S, const String& UID, int& Count, int& Muted, TkvSlideElementType& Type) {
  // The counters restart on each call, but Type is written only on a match and otherwise keeps its
  // earlier value. With several matches the last one decides it, so check Count before relying on
  // Type.
  Count = Muted = 0;
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    TkvSlideElement* E = S->Elements(I);
    if (E->UID() != UID) continue;
    ++Count;
    if (E->InternalMute()) ++Muted;
    Type = E->ElementType();
  }
}

// The media elements have uids of their own, "SOUND" and "CLIP", so finding "AUDIO" and
// "BACKGROUND" in the results shows that the merge assigns the uid.
TEST_F(LoaderInMemory, MergedMediaReachEverySlide) {
  TkvPresentation* Show = SC.List()->CreatePresentation(ptPresentation);
  for (const Char* UID : {u"A", u"B"}) AddSlide(Show, UID)->CreateElement(etImage, -1)->SetUID(u"BACKGROUND");
  TkvPresentation* Audio = SC.List()->CreatePresentation(ptAudio);
  AddSlide(Audio, u"X")->CreateElement(etAudio, -1)->SetUID(u"SOUND");
  TkvPresentation* Video = SC.List()->CreatePresentation(ptVideo);
  AddSlide(Video, u"V")->CreateElement(etVideo, -1)->SetUID(u"CLIP");
  TkvPresentation* Song = SC.List()->CreatePresentation(ptSong);
  for (const Char* UID : {u"1", u"2"}) AddSlide(Song, UID);
  TkvPresentation* Text = SC.List()->CreatePresentation(ptPresentation);
  AddSlide(Text, u"T");
  // Taken before any merge, as the reference for the checks that the arguments were not altered.
  const String ShowBefore = Elements(Show->Slides(0)), SongBefore = Elements(Song->Slides(0));
  int Count = 0, Muted = 0;
  TkvSlideElementType Type = etNone;

  TkvPresentationsLoader Loader;
  const int32_t Before = SC.List()->Count();
  // Audio into slides with a background: an "AUDIO" element each (a slide keeps one of that
  // uid), and every background muted.
  TkvPresentation* R = Loader.MergePresentationsLow(SC.List(), Show, Audio, false);
  EXPECT_EQ(SC.List()->Count(), Before + 1);
  EXPECT_EQ(R->PresentationType(), ptPresentation);
  ASSERT_EQ(R->SlideCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    CountUID(R->Slides(I), u"AUDIO", Count, Muted, Type);
    EXPECT_EQ(Count, 1) << I;
    // Type has to be checked here, since the next CountUID call overwrites it with the
    // background's type.
    EXPECT_EQ(Type, etAudio);
    CountUID(R->Slides(I), u"BACKGROUND", Count, Muted, Type);
    EXPECT_EQ(Count, 1);
    EXPECT_EQ(Muted, 1);
  }

  // Video into a song: a song whose slides all get an unmuted "BACKGROUND" video.
  R = Loader.MergePresentationsLow(SC.List(), Video, Song, false);
  // The media came second in the audio merge and comes first here, yet the result takes the song's
  // type and its two slides. The argument order does not decide which side lends the media.
  EXPECT_EQ(R->PresentationType(), ptSong);
  ASSERT_EQ(R->SlideCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    TkvSlideElement* Bk = R->Slides(I)->FindElementByUID(u"BACKGROUND");
    ASSERT_NE(Bk, nullptr) << I;
    EXPECT_EQ(Bk->ElementType(), etVideo);
    EXPECT_FALSE(Bk->InternalMute());
  }

  // A kind that lends no media, and a free-standing result the caller owns.
  std::unique_ptr<TkvPresentation> Free(Loader.MergePresentationsLow(nullptr, Show, Text, false));
  EXPECT_EQ(Elements(Free->Slides(0)), ShowBefore);
  // The arguments stay as they were.
  EXPECT_EQ(Elements(Show->Slides(0)), ShowBefore);
  EXPECT_EQ(Elements(Song->Slides(0)), SongBefore);
}

// The last argument is true here and the second presentation is itself a theme. "GLOBAL" is one
// kind and the other uids another, so a merged theme displaces only its counterpart.
TEST_F(LoaderInMemory, MergedThemesReplaceThoseOfTheirKind) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  for (const Char* UID : {u"A", u"B"}) AddSlide(P, UID);
  // The theme is constructed on the owner's theme list and not deleted here; its place in that
  // list gives the order that Names reports.
  auto AddTheme = [](TkvPresentation* Owner, const String& UID, const String& Rev) {
    auto* T = new TkvPresentation(Owner->Themes(), ptSongTheme);
    T->SetUID(UID);
    T->SetRevUID(Rev);
    return T;
  };
  AddTheme(P, u"GLOBAL", u"OLD");
  AddTheme(P, u"T1", u"1");
  TkvPresentation* Themes = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* NewGlobal = AddTheme(Themes, u"GLOBAL", u"NEW");
  TkvPresentation* T2 = AddTheme(Themes, u"T2", u"2");
  AddSlide(T2, u"SONG");
  auto Names = [](TkvPresentation* R) {
    String S;
    for (int32_t I = 0; I < R->Themes()->Count(); ++I)
      S += R->Themes()->Items(I)->UID() + u"/" + R->Themes()->Items(I)->RevUID() + u" ";
    return S;
  };

  TkvPresentationsLoader Loader;
  TkvPresentation* R = Loader.MergePresentationsLow(SC.List(), P, NewGlobal, true);
  // The old "GLOBAL" is gone and the new one stands at the end, which is why T1 now comes first.
  EXPECT_EQ(Names(R), u"T1/1 GLOBAL/NEW ");
  R = Loader.MergePresentationsLow(SC.List(), P, T2, true);
  // This merge starts from P again, not from the previous result, so "GLOBAL" is back at OLD. T2
  // displaces T1 although their uids differ.
  EXPECT_EQ(Names(R), u"GLOBAL/OLD T2/2 ");
  for (int32_t I = 0; I < R->SlideCount(); ++I) {
    ASSERT_NE(R->Slides(I)->Theme(), nullptr);
    EXPECT_EQ(R->Slides(I)->Theme()->UID(), u"T2");
  }
  EXPECT_EQ(Names(P), u"GLOBAL/OLD T1/1 ");
}

TEST_F(LoaderInMemory, RemovedBackgroundAndAudio) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = AddSlide(P, u"A");
  TkvSlideElement* Bk = S->CreateElement(etVideo, -1);
  Bk->SetUID(u"BACKGROUND");
  Bk->SetInternalMute(true);
  S->CreateElement(etAudio, -1)->SetUID(u"AUDIO");
  S->CreateElement(etText, -1)->SetUID(u"TEXT");
  struct TCase {
    bool RemoveBK, RemoveAudio;
    const Char* Result;
  };
  // The background's mute depends on the audio: removing the audio hides that element and also
  // unmutes the background, even one that is being hidden. Removing only the background leaves it
  // muted.
  const TCase Cases[] = {
      {false, false, u"BACKGROUNDm AUDIO TEXT "},
      {true, false, u"BACKGROUNDmh AUDIO TEXT "},
      {false, true, u"BACKGROUND AUDIOh TEXT "},
      {true, true, u"BACKGROUNDh AUDIOh TEXT "},
  };
  for (const TCase& C : Cases) {
    TkvPresentation* R = TkvPresentationsLoader::RemoveElementsLow(&SC, P, C.RemoveBK, C.RemoveAudio);
    // The result is a separate presentation even when nothing is to be removed, so every case
    // starts from the same unmodified P.
    EXPECT_NE(R, P);
    EXPECT_EQ(Elements(R->Slides(0)), C.Result) << C.RemoveBK << C.RemoveAudio;
  }
  EXPECT_EQ(Elements(S), u"BACKGROUNDm AUDIO TEXT ");
}

TEST_F(LoaderInMemory, EntryFormsGiveTheResultsOfTheirInstanceOperations) {
  TkvPresentation* Show = SC.List()->CreatePresentation(ptPresentation);
  for (const Char* UID : {u"A", u"B"}) {
    TkvSlide* S = AddSlide(Show, UID);
    S->CreateElement(etImage, -1)->SetUID(u"BACKGROUND");
    S->CreateElement(etAudio, -1)->SetUID(u"AUDIO");
  }
  TkvPresentation* Audio = SC.List()->CreatePresentation(ptAudio);
  AddSlide(Audio, u"X")->CreateElement(etAudio, -1)->SetUID(u"SOUND");
  // Type number, slide uids and element states go into one string, so a single comparison covers
  // the structure of the whole presentation.
  auto AllElements = [](TkvPresentation* P) {
    String R = IntToStr(int32_t(P->PresentationType())) + u": ";
    for (int32_t I = 0; I < P->SlideCount(); ++I) R += P->Slides(I)->UID() + u"[" + Elements(P->Slides(I)) + u"] ";
    return R;
  };

  TkvPresentationsLoader Loader;
  TkvPresentation* Low = Loader.MergePresentationsLow(SC.List(), Show, Audio, false);
  TkvPresentation* Entry = TkvPresentationsLoader::MergePresentations(SC.List(), Show, Audio, false);
  EXPECT_NE(Entry, Low);
  EXPECT_EQ(Entry->Owner(), SC.List());
  EXPECT_EQ(AllElements(Entry), AllElements(Low));
  std::unique_ptr<TkvPresentation> Free(TkvPresentationsLoader::MergePresentations(nullptr, Show, Audio, false));
  EXPECT_EQ(AllElements(Free.get()), AllElements(Low));

  // The theme arguments of the entry form change nothing.
  TkvPresentation* Merged = Low;
  TkvPresentation* Theme = SC.List()->CreatePresentation(ptTheme);
  for (const bool RemoveTheme : {false, true}) {
    // Low is reused for each result, while Merged still points to the merge made above and serves
    // as input for both rounds.
    Low = TkvPresentationsLoader::RemoveElementsLow(&SC, Merged, false, true);
    Entry = TkvPresentationsLoader::RemoveElements(&SC, Merged, false, true, RemoveTheme, Theme);
    EXPECT_NE(Entry, Low);
    EXPECT_EQ(AllElements(Entry), AllElements(Low)) << RemoveTheme;
  }
}

// A round trip: text is split into song slides, stored slide by slide, gathered as RTF and parsed
// again.
TEST_F(LoaderInMemory, SongTextGathersTheSongContentOfEverySlide) {
  TaeRTFSong Words;
  Words.SetText(u"Verse 1\r\nAmazing grace\r\n\r\nChorus\r\nHow sweet");
  // The blank line in the text separates the two song slides; the loop below relies on there being
  // exactly two.
  ASSERT_EQ(Words.SlideCount(), 2);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  for (int32_t I = 0; I < 2; ++I) {
    TkvSlide* S = AddSlide(P, IntToStr(I));
    S->CreateElement(etText, -1)->SetUID(u"TITLE");  // text, but not the song's
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    ASSERT_NE(lmrtest::TextOf(E), nullptr);
    lmrtest::TextOf(E)->RTFSongToResource(Words, I);
  }
  TaeRTFSong Back;
  Back.SetRTF(TkvPresentationsLoader::PresentationToRTF(P));
  ASSERT_EQ(Back.SlideCount(), 2);
  // Each slide's text ends with a line break, also the last one, whose input had none. The
  // separating blank line belongs to neither slide.
  EXPECT_EQ(Back.GetSlidePlainText(0), u"Verse 1\r\nAmazing grace\r\n");
  EXPECT_EQ(Back.GetSlidePlainText(1), u"Chorus\r\nHow sweet\r\n");
}

}  // namespace
