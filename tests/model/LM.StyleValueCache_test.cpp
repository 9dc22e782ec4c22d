#include "LM.StyleValueCache.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "ModelTestSupport.h"
#include "System.Variants.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

TkvSlideElement* AddElement(TkvSlide* S, const String& UID, TkvSlideElementType Type = etText) {
  TkvSlideElement* E = S->CreateElement(Type, -1);
  E->SetUID(UID);
  E->SetPositionLow(0.1f, 0.1f, 0.3f, 0.3f);
  return E;
}

// The sections and keys the steps write and the checks read: own values, master and theme
// values, text styles with their parent, suffix sections of the global theme, revisions.
const char16_t* const Sections[] = {u"Element", u"Border",       u"Shadow",         u"Text_Format",
                                    u"Overrides", u"Text_Style_0", u"Text_Style_101", u"Background"};
const char16_t* const Keys[] = {u"Opacity", u"Hidden", u"Width", u"Capitalize_Proper", u"$revision$", u"Color", u"Tag"};

// Each key keeps the type the model reads it as ("Tag", which nothing reads, holds texts).
Variant RandomValue(std::mt19937& Rng, const String& Key, TkvFieldType& Type) {
  if (Key == u"$revision$") {
    Type = dtInt64;
    return Variant(int64_t(Rng() % 1000));
  }
  if (Key == u"Hidden" || Key == u"Capitalize_Proper") {
    Type = dtBoolean;
    return Variant(Rng() % 2 == 0);
  }
  if (Key == u"Tag") {
    Type = dtStr;
    return Variant(String(1 + Rng() % 3, char16_t(u'a' + Rng() % 3)));
  }
  Type = dtInt;
  return Variant(int32_t(Rng() % 5));
}

// Equal type and text, or both clear.
bool SameValue(const Variant& A, const Variant& B) {
  if (VarIsClear(A) || VarIsClear(B)) return VarIsClear(A) && VarIsClear(B);
  return A.VType() == B.VType() && A.AsString() == B.AsString();
}

// A song presentation P (slides S1, S2) following the theme slide M ("SONG", following the
// theme's "MASTER" TM) of a song theme, beside a global theme whose "SONG" and "MASTER" slides
// give the theme counterparts; every slide holds a few elements of shared uids.
class StyleValueCache : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.SetSizes(320, 180);
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    Global = new TkvPresentation(P->Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    GMaster = AddSlide(Global, u"MASTER");
    GSong = AddSlide(Global, u"SONG");
    TM = AddSlide(Theme, u"MASTER");
    M = AddSlide(Theme, u"SONG");
    for (TkvSlide* Sl : {GMaster, GSong, TM, M}) {
      AddElement(Sl, u"TITLE");
      AddElement(Sl, u"PHOTO", etImage);
    }
    AddElement(GSong, u"LYRICS")->SetElementStyleType(estSong);
    M->SetMasterSlide(TM);
    S1 = AddSlide(P, u"S1");
    S2 = AddSlide(P, u"S2");
    P->InitUndoStackInfo(Stack);
    Theme->InitUndoStackInfo(Stack);
    Global->InitUndoStackInfo(Stack);
    S1->SetMasterSlide(M);
    S2->SetMasterSlide(M);
    AddElement(S1, u"LYRICS")->SetElementStyleType(estSong);
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }

  std::vector<TkvSlide*> Slides() const { return {GMaster, GSong, TM, M, S1, S2}; }
  std::vector<TkvSlideElement*> Elements() const {
    std::vector<TkvSlideElement*> Result;
    for (TkvSlide* Sl : Slides())
      for (int32_t I = 0; I < Sl->ElementList()->Count(); ++I) Result.push_back(Sl->ElementList()->Items(I));
    return Result;
  }

  // Every element's every checked value, read through the cache, equals the value resolved
  // afresh; the first difference is reported.
  ::testing::AssertionResult CachedEqualsUncached() const {
    for (TkvSlideElement* E : Elements())
      for (const char16_t* Section : Sections)
        for (const char16_t* Key : Keys) {
          const Variant Cached = E->GetStylePropertyValue(Section, Key);
          const Variant Fresh = E->GetStylePropertyValueUncached(Section, Key);
          if (!SameValue(Cached, Fresh))
            return ::testing::AssertionFailure()
                   << UTF16ToUTF8(E->Slide()->UID() + u"/" + E->UID() + u" " + Section + u"/" + Key) << ": cached "
                   << UTF16ToUTF8(VarIsClear(Cached) ? u"(clear)" : Cached.AsString()) << ", afresh "
                   << UTF16ToUTF8(VarIsClear(Fresh) ? u"(clear)" : Fresh.AsString());
        }
    return ::testing::AssertionSuccess();
  }

  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation *P = nullptr, *Global = nullptr, *Theme = nullptr;
  TkvSlide *GMaster = nullptr, *GSong = nullptr, *TM = nullptr, *M = nullptr, *S1 = nullptr, *S2 = nullptr;
  Ref<IkvUndoStack> Stack;
};

// Seeded random writes through every path that changes what an element resolves, each step
// read back through the cache and afresh.
TEST_F(StyleValueCache, RandomWritesReadBackAsAnUncachedRead) {
  std::mt19937 Rng(20270101);
  ASSERT_TRUE(CachedEqualsUncached());
  const char* const Names[] = {"set",          "reset",      "apply theme", "undo",         "redo",
                               "master slide", "master link", "Field write", "Field remove", "style type"};
  for (int Step = 0; Step < 2000; ++Step) {
    const std::vector<TkvSlideElement*> All = Elements();
    TkvSlideElement* E = All[Rng() % All.size()];
    const String Section = Sections[Rng() % std::size(Sections)];
    const String Key = Keys[Rng() % std::size(Keys)];
    const uint32_t Op = Rng() % std::size(Names);
    TkvFieldType Type = dtInt;
    switch (Op) {
      case 0: {
        const Variant V = RandomValue(Rng, Key, Type);
        E->SetStylePropertyValue(Section, Key, Type, V);
        break;
      }
      case 1: E->ResetStyleProperties(Section); break;
      case 2:
        if (Rng() % 2)
          (Rng() % 2 ? S1 : S2)->ApplySlideToTheme();
        else
          E->ApplyStyleProperties(Section, All[Rng() % All.size()]);
        break;
      case 3: Stack->Undo(); break;
      case 4: Stack->Redo(); break;
      case 5: (Rng() % 2 ? S1 : S2)->SetMasterSlide(Rng() % 3 ? M : TM); break;
      case 6: {
        // Links point up the chain, as the model makes them: P's slides to the theme's, its
        // "SONG" slide to its "MASTER".
        TkvSlide* Own = E->Slide();
        if (Own != S1 && Own != S2 && Own != M) break;
        TkvSlide* Up = Own == M || Rng() % 2 ? TM : M;
        TkvSlideElementList* L = Up->ElementList();
        E->SetMasterElement(Rng() % 4 && L->Count() > 0 ? L->Items(int32_t(Rng() % uint32_t(L->Count()))) : nullptr);
        break;
      }
      case 7: {
        const Variant V = RandomValue(Rng, Key, Type);
        if (TkvPropertyValue* Existing = E->StyleProperties()->Field(Section, Key); Existing && Rng() % 2)
          Existing->SetAsVariant(V);
        else
          E->StyleProperties()->Field(Section, Key, true, Type)->SetAsVariant(V);
        break;
      }
      case 8:
        if (Rng() % 2)
          E->StyleProperties()->Remove(Section, Key);
        else
          E->StyleProperties()->Remove(Section);
        break;
      default: E->SetElementStyleType(Rng() % 2 ? estSong : estNone); break;
    }
    ASSERT_TRUE(CachedEqualsUncached()) << "after step " << Step << " (" << Names[Op] << " "
                                        << UTF16ToUTF8(E->UID() + u" " + Section + u"/" + Key) << ")";
  }
}

// A value kept in the cache is the one handed out again while nothing changed, and a change of
// any watched set (also of another element's, through a raw field) leaves it behind.
TEST_F(StyleValueCache, AFieldWriteAnywhereSpoilsTheKeptValue) {
  TkvSlideElement* Title = S1->FindElementByUID(u"TITLE");
  TkvSlideElement* MTitle = M->FindElementByUID(u"TITLE");
  ASSERT_TRUE(Title && MTitle);
  ASSERT_EQ(Title->MasterElement(), MTitle);
  MTitle->StyleProperties()->Field(u"Border", u"Width", true, dtInt)->SetAsVariant(Variant(int32_t(3)));
  EXPECT_EQ(Title->GetStylePropertyValue(u"Border", u"Width").AsInteger(), 3);
  const uint64_t Before = TkvWatchedRevision::Get();
  EXPECT_EQ(Title->GetStylePropertyValue(u"Border", u"Width").AsInteger(), 3);
  EXPECT_EQ(TkvWatchedRevision::Get(), Before) << "a read changes nothing";
  MTitle->StyleProperties()->Field(u"Border", u"Width")->SetAsVariant(Variant(int32_t(9)));
  EXPECT_GT(TkvWatchedRevision::Get(), Before);
  EXPECT_EQ(Title->GetStylePropertyValue(u"Border", u"Width").AsInteger(), 9);
  // A set that is no style set (an undo snapshot, a setting) spoils nothing.
  const uint64_t Kept = TkvWatchedRevision::Get();
  TkvPropertySet Loose;
  Loose.Field(u"Border", u"Width", true, dtInt)->SetAsVariant(Variant(int32_t(1)));
  Loose.Remove(u"Border");
  EXPECT_EQ(TkvWatchedRevision::Get(), Kept);
}

// Names the search tells apart only by comparing them (one length, the same four units at each
// end; names shorter than four units; the empty name) each keep their own value.
TEST(StyleValueCacheNames, NamesThatLookAlikeKeepTheirOwnValues) {
  const struct {
    const char16_t *Section, *FieldName;
  } Keys[] = {
      {u"Text_Style_101", u"Color"},
      {u"Text_Shade_101", u"Color"},
      {u"Text_Style_101", u"Colour"},
      {u"Border", u"AbcdXefgh"},
      {u"Border", u"AbcdYefgh"},
      {u"Border", u"Ab"},
      {u"Border", u"Ac"},
      {u"Border", u""},
      {u"", u"Border"},
      {u"B", u"order"},
  };
  TkvStyleValueCache Cache;
  const uint64_t Revision = 7;
  Variant V;
  EXPECT_FALSE(Cache.Find(Keys[0].Section, Keys[0].FieldName, Revision, V)) << "a fresh cache keeps nothing";
  for (size_t I = 0; I < std::size(Keys); ++I)
    Cache.Store(Keys[I].Section, Keys[I].FieldName, Revision, Variant(int32_t(I)));
  for (size_t I = 0; I < std::size(Keys); ++I) {
    ASSERT_TRUE(Cache.Find(Keys[I].Section, Keys[I].FieldName, Revision, V)) << I;
    EXPECT_EQ(V.AsInteger(), int32_t(I)) << "key " << I;
  }
  EXPECT_FALSE(Cache.Find(u"Text_Stile_101", u"Color", Revision, V)) << "a look-alike never stored";
  EXPECT_FALSE(Cache.Find(Keys[0].Section, Keys[0].FieldName, Revision + 1, V)) << "another revision";
  EXPECT_FALSE(Cache.Find(Keys[1].Section, Keys[1].FieldName, Revision + 1, V)) << "emptied at the new revision";
}

}  // namespace
