#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestShowController;

TkvSlideElement* AddElement(TkvSlide* S, const String& UID, TkvSlideElementStyleType StyleType = estNone) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(UID);
  if (StyleType != estNone) E->SetElementStyleType(StyleType);
  return E;
}

void Put(TkvSlideElement* E, const String& Section, const String& Key, TkvFieldType T, const Variant& V) {
  E->StyleProperties()->Field(Section, Key, true, T)->SetAsVariant(V);
}

int64_t Rev(const TkvSlideElement* E, const String& Section) {
  return E->StyleProperties()->GetPropertyValue(Section, u"$revision$", Variant(int64_t(0))).AsInt64();
}

Ref<IkvUndoActionPropSet> LastAction(const Ref<IkvUndoStack>& Stack) {
  TkvUndoSequenceInfo Info;
  if (!Stack->GetUndoSeqInfo(Info)) return nullptr;
  return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Info.LastInSequence.get()));
}

// A song presentation with a global theme of four kind slides; the presentation's slide S
// follows the theme's "SONG" slide.
class ElementStyles : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Global = new TkvPresentation(P->Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    GMaster = AddSlide(Global, u"MASTER");
    GPres = AddSlide(Global, u"PRESENTATION");
    GSong = AddSlide(Global, u"SONG");
    GScripture = AddSlide(Global, u"SCRIPTURE");
    S = AddSlide(P, u"S");
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }

  TModelController SC;
  TkvPresentation *P = nullptr, *Global = nullptr;
  TkvSlide *GMaster = nullptr, *GPres = nullptr, *GSong = nullptr, *GScripture = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(ElementStyles, TheGlobalThemeReadsSuffixSectionsByStyleType) {
  const struct {
    const char16_t* UID;
    TkvSlideElementStyleType StyleType;
    const char16_t* Section;
    const char16_t* Key;
    Variant Expected;
  } Cases[] = {
      {u"CONTENT_SCRIPTURE", estNone, u"Text_Format", u"Capitalize_Proper", false},
      {u"CONTENT_SONG", estNone, u"Text_Format", u"Capitalize_Proper", true},
      {u"X1", estText, u"Text_Format", u"Capitalize_Proper", true},
      {u"CONTENT_PRESENTATION", estNone, u"Text_Layout", u"Vertical_Alignment", uint8_t(0)},
      {u"CONTENT_SONG", estNone, u"Text_Layout", u"Vertical_Alignment", uint8_t(1)},
      {u"COPYRIGHT", estNone, u"Text_Format", u"Word_Wrapping", false},
      {u"NEXT_SLIDE", estNone, u"text_format", u"Word_Wrapping", Variant()},  // no "text_format_..." default
      {u"FOLDBACK_CLOCK", estNone, u"Text_Margins", u"Top", 0.0},
      {u"FOLDBACK_CLOCK", estNone, u"Text_Margins", u"Left", 0.01},
      {u"NURSERY_ALERT", estNone, u"Text_Format", u"Auto_Size", uint8_t(0)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(C.UID) + u" " + C.Section + u"/" + C.Key));
    TkvSlideElement* E = AddElement(GPres, C.UID, C.StyleType);
    const Variant V = E->GetStylePropertyValue(C.Section, C.Key);
    if (VarIsClear(C.Expected))
      EXPECT_TRUE(VarIsClear(V));
    else
      EXPECT_TRUE(V == C.Expected) << UTF16ToUTF8(VarToStr(V));
  }
  // The same elements outside the global theme read the plain defaults.
  TkvSlideElement* Scripture = AddElement(S, u"CONTENT_SCRIPTURE");
  EXPECT_TRUE(Scripture->GetStylePropertyValue(u"Text_Format", u"Capitalize_Proper").AsBoolean());
}

TEST_F(ElementStyles, HiddenIsInheritedOnlyFromAMasterOfTheSameUIDOnTheMasterSlide) {
  TkvSlideElement* Theme = AddElement(GSong, u"PHOTO");
  Put(Theme, u"Element", u"Hidden", dtBoolean, true);
  Put(Theme, u"Element", u"Opacity", dtByte, uint8_t(40));
  TkvSlideElement* Same = AddElement(S, u"PHOTO");
  Same->SetMasterElement(Theme);
  TkvSlideElement* Other = AddElement(S, u"PHOTO:2");
  Other->SetMasterElement(Theme);
  // Without a master slide the master's visibility is inherited by the same uid only.
  EXPECT_TRUE(Same->Hidden());
  EXPECT_FALSE(Other->Hidden());
  EXPECT_EQ(Other->Opacity(), 40);  // other values do come through
  // With a master slide that does not hold the master element, the element is hidden.
  TkvSlide* Local = AddSlide(P, u"LOCAL");
  Local->AddChildSlide(S);
  Put(Theme, u"Element", u"Hidden", dtBoolean, false);
  EXPECT_TRUE(Same->Hidden());
  EXPECT_FALSE(Other->Hidden());
  GSong->AddChildSlide(S);
  EXPECT_FALSE(Same->Hidden());
  Same->ResetHidden();
  Put(Same, u"Element", u"Hidden", dtBoolean, true);
  EXPECT_TRUE(Same->Hidden());
  Same->ResetHidden();
  EXPECT_FALSE(Same->Hidden());
}

TEST_F(ElementStyles, TheThemeCounterpartIsFoundByKindSlideDefaultElementAndMaster) {
  TkvSlideElement* Title = AddElement(S, u"TITLE");  // estTitle
  auto ReadSize = [&] { return Title->GetStylePropertyValue(u"Border", u"Size").AsInteger(); };
  EXPECT_EQ(ReadSize(), 4);  // the default
  TkvSlideElement* MasterDefault = AddElement(GMaster, u"M-D", estDefault);
  Put(MasterDefault, u"Border", u"Size", dtInt, 11);
  EXPECT_EQ(ReadSize(), 11);  // "MASTER" last
  TkvSlideElement* PresDefault = AddElement(GPres, u"P-D", estDefault);
  Put(PresDefault, u"Border", u"Size", dtInt, 12);
  EXPECT_EQ(ReadSize(), 12);  // the kind slide's estDefault element
  TkvSlideElement* PresTitle = AddElement(GPres, u"TITLE");
  Put(PresTitle, u"Border", u"Size", dtInt, 13);
  EXPECT_EQ(ReadSize(), 13);  // the kind slide's element of the same style type first
  // An own master is no counterpart: the title follows PresTitle, so the kind slide gives
  // none and "MASTER" answers.
  Title->SetMasterElement(PresTitle);
  PresTitle->StyleProperties()->Clear();
  EXPECT_EQ(ReadSize(), 11);
  // A kind-less element goes to "MASTER" directly.
  TkvSlideElement* Photo = AddElement(S, u"PHOTO", estText);
  EXPECT_EQ(Photo->GetStylePropertyValue(u"Border", u"Size").AsInteger(), 11);
  // Without a global theme only the defaults remain.
  Global->SetUID(u"OTHER");
  EXPECT_EQ(ReadSize(), 4);
}

TEST_F(ElementStyles, TextStylesInheritStyleZeroAndSomeReadItThroughTheTheme) {
  TkvSlideElement* E = AddElement(S, u"X");
  EXPECT_DOUBLE_EQ(E->GetStylePropertyValue(u"Text_Style_101", u"Font_Size").AsDouble(), 0.09);
  EXPECT_TRUE(E->GetStylePropertyValue(u"Text_Style_203", u"Font_Superscript").AsBoolean());
  EXPECT_TRUE(VarIsClear(E->GetStylePropertyValue(u"Text_Style_777", u"Font_Size")));  // no such style
  TkvSlideElement* Target = AddElement(S, u"FOLDBACK_TARGET");
  for (TkvSlideElement* On : {E, Target}) Put(On, u"Text_Style_0", u"Font_Name", dtStr, u"Own");
  struct TCase {
    TkvSlideElement* On;
    const char16_t* Section;
    const char16_t* Expected;
  };
  auto Check = [](std::initializer_list<TCase> Cases) {
    for (const TCase& C : Cases)
      EXPECT_EQ(C.On->GetStylePropertyValue(C.Section, u"Font_Name").AsString(), C.Expected)
          << UTF16ToUTF8(C.On->UID() + u" " + C.Section);
  };
  // Without a counterpart: the own style 0, but the fold-back styles and the fold-back target
  // read style 0 through the theme step (here the defaults).
  Check({{E, u"Text_Style_101", u"Own"},
         {E, u"Text_Style_400", u"Tahoma"},
         {E, u"Text_Style_402", u"Tahoma"},
         {Target, u"Text_Style_101", u"Tahoma"}});
  // A counterpart in the global theme answers before the parent style.
  TkvSlideElement* Counterpart = AddElement(GMaster, u"M-D", estDefault);
  Put(Counterpart, u"Text_Style_0", u"Font_Name", dtStr, u"Theme");
  // The counterpart's fold-back style reads style 0 through its own theme step, which in the
  // global theme is the default set.
  Check({{E, u"Text_Style_101", u"Theme"}, {E, u"Text_Style_400", u"Tahoma"}, {E, u"Text_Style_0", u"Own"}});
  // A text style's revision covers its parent style.
  Put(E, u"Text_Style_0", u"$revision$", dtInt64, int64_t(90));
  Put(E, u"Text_Style_101", u"$revision$", dtInt64, int64_t(20));
  EXPECT_EQ(E->GetStylePropertyValue(u"Text_Style_101", u"$revision$").AsInt64(), 90);
  EXPECT_EQ(E->GetStylePropertyValue(u"Text_Style_202", u"$revision$").AsInt64(), 90);
  EXPECT_EQ(E->GetStylePropertyValue(u"Border", u"$revision$").AsInt64(), 1);
}

TEST_F(ElementStyles, AnElementOutsideAListCannotReadStyles) {
  TkvSlideElement* E = AddElement(S, u"X");
  E->PrepareForDestroy();
  try {
    E->GetStylePropertyValue(u"Border", u"Size");
    FAIL() << "no exception";
  } catch (const Exception& X) {
    EXPECT_EQ(X.Message(), u"Cannot get properties from a slide element with no owner.");
  }
  delete E;
}

TEST_F(ElementStyles, WritesStoreOnlyWhatDiffersAndAnnounceOnce) {
  TkvSlideElement* E = AddElement(S, u"X");
  SC.GoLive(lsSlide, S, false, true);
  Stack->Clear();
  SC.ClearCalls();
  const int64_t Before = NextStyleRevision();
  EXPECT_FALSE(E->SetStylePropertyValue(u"Element", u"Opacity", dtInt, 100));  // equals the default byte
  EXPECT_FALSE(E->StyleProperties()->Contains(u"Element", u"Opacity"));
  EXPECT_GT(Rev(E, u"Element"), Before);
  ASSERT_TRUE(LastAction(Stack));
  EXPECT_EQ(LastAction(Stack)->PropSet()->GetPropertyValue(u"spc-styleprop-field", Variant()).AsString(), u"Opacity");
  std::vector<std::string> Names = SC.CallNames();
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "RepaintIfSlideChanged"), 1);
  EXPECT_TRUE(E->SetStylePropertyValue(u"Element", u"Opacity", dtByte, uint8_t(50)));
  EXPECT_EQ(E->Opacity(), 50);
  EXPECT_TRUE(E->StyleProperties()->Contains(u"Element", u"@changed"));
  // The revision only renews the revision and unprepares, without undo.
  E->SetPreparedTree(true);
  const int32_t Actions = Stack->ActionCount();
  EXPECT_FALSE(E->SetStylePropertyValue(u"Element", u"$revision$", dtInt64, int64_t(3)));
  EXPECT_FALSE(E->PreparedFlag());
  EXPECT_EQ(Stack->ActionCount(), Actions);
  P->SetForceStyles(true);
  EXPECT_TRUE(E->SetStylePropertyValue(u"Border", u"Size", dtInt, 4));
}

TEST_F(ElementStyles, FindMasterElementFollowsUIDThenRoleThenContent) {
  TkvSlide* Master = AddSlide(P, u"LOCAL");
  GSong->AddChildSlide(Master);
  Master->AddChildSlide(S);
  TkvSlideElement* Photo = AddElement(Master, u"PHOTO");
  TkvSlideElement* Photo2 = AddElement(S, u"PHOTO:2");
  EXPECT_EQ(Photo2->FindMasterElement(), nullptr);  // "PHOTO" is another uid
  (void)Photo;
  TkvSlideElement* Content = AddElement(Master, u"CONTENT");
  TkvSlideElement* T = AddElement(S, u"T1", estTitle);
  EXPECT_EQ(T->FindMasterElement(), Content);
  TkvSlideElement* MasterTitle = AddElement(Master, u"TITLE");
  EXPECT_EQ(T->FindMasterElement(), MasterTitle);
  // estText does not fall back to "CONTENT" on the master slide, but does on the theme's
  // "MASTER" slide, reached when the master slide itself follows "MASTER".
  TkvSlideElement* Text = AddElement(S, u"T2", estText);
  EXPECT_EQ(Text->FindMasterElement(), nullptr);
  GSong->RemoveChildSlide(Master);
  GMaster->AddChildSlide(Master);
  TkvSlideElement* ThemeContent = AddElement(GMaster, u"CONTENT");
  EXPECT_EQ(Text->FindMasterElement(), ThemeContent);
  TkvSlideElement* SameUID = AddElement(GMaster, u"T2");
  EXPECT_EQ(Text->FindMasterElement(), SameUID);
}

TEST_F(ElementStyles, ResolveMasterElementByScopeAndUID) {
  TkvSlide* Master = AddSlide(P, u"LOCAL");
  Master->AddChildSlide(S);
  TkvSlideElement* OnMaster = AddElement(Master, u"A");
  TkvSlideElement* InTheme = AddElement(GSong, u"A");
  TkvSlideElement* Role = AddElement(GSong, u"R", estSong);
  TkvSlideElement* E = AddElement(S, u"A");
  EXPECT_EQ(E->ResolveMasterElement(0, true), E);  // no master element
  const struct {
    TkvSlideElement* Master;
    int32_t Scope;
    bool ByUID;
    TkvSlideElement* Expected;
  } Cases[] = {
      {OnMaster, 0, true, OnMaster},
      {OnMaster, 1, true, OnMaster},
      {OnMaster, 2, true, OnMaster},
      {InTheme, 0, false, E},
      {InTheme, 1, false, E},
      {InTheme, 2, false, InTheme},
      {Role, 2, true, E},
      {Role, 2, false, Role},
      {OnMaster, 5, false, E},
  };
  for (const auto& C : Cases) {
    E->SetMasterElement(C.Master);
    EXPECT_EQ(E->ResolveMasterElement(C.Scope, C.ByUID), C.Expected) << C.Scope << C.ByUID;
  }
  // Role-matched masters count as the same for by-uid lookups.
  TkvSlideElement* Song = AddElement(S, u"CONTENT_SONG");
  Song->SetMasterElement(Role);
  EXPECT_EQ(Song->ResolveMasterElement(2, true), Role);
  // Scopes 0 and 1 need a master slide.
  Master->RemoveChildSlide(S);
  E->SetMasterElement(OnMaster);
  EXPECT_EQ(E->ResolveMasterElement(0, true), nullptr);
  EXPECT_TRUE(E->HasMasterSource(1, false));
}

TEST_F(ElementStyles, OverridesAreKeysWhateverTheirValueAndForceTheirSection) {
  TkvSlideElement* E = AddElement(S, u"X");
  Put(E, u"Overrides", u"mofText", dtBoolean, false);
  EXPECT_TRUE(E->IsMasterOverride(mofText));
  EXPECT_FALSE(E->IsMasterOverride(static_cast<TkvMasterOverrideFlag>(9)));
  E->SetMasterOverrides(TkvMasterOverrides{mofDims, mofShape});
  EXPECT_EQ(E->MasterOverrides(), (TkvMasterOverrides{mofDims, mofShape}));
  EXPECT_EQ(E->StyleProperties()->Field(u"Overrides")->GetPropSet()->Dictionary().size(), 2u);
  E->SetMasterOverrides(TkvMasterOverrides{});
  EXPECT_FALSE(E->StyleProperties()->Contains(u"Overrides"));
  // The layer order forces "Element"; an ordinal above 7 changes nothing.
  E->AddMasterOverride(mofLayerOrder, true);
  EXPECT_TRUE(E->IsMasterOverride(mofLayerOrder));
  EXPECT_TRUE(E->StyleProperties()->Contains(u"Element", u"@mofChanged"));
  EXPECT_FALSE(E->StyleProperties()->Contains(u"LayerOrder"));
  E->AddMasterOverride(static_cast<TkvMasterOverrideFlag>(8), false);
  EXPECT_EQ(E->MasterOverrides(), TkvMasterOverrides{mofLayerOrder});
  // While loading the flag is added but nothing is forced.
  P->BeginLoad();
  E->AddMasterOverride(mofBackground, false);
  P->EndLoad();
  EXPECT_TRUE(E->IsMasterOverride(mofBackground));
  EXPECT_FALSE(E->StyleProperties()->Contains(u"Background"));
  // Forcing dims and layer order forces "Element" twice: four records.
  Stack->Clear();
  E->AddMasterOverride(mofDims, false);
  auto ActionsOfForcing = [&](TkvMasterOverrides Set) {
    const int32_t Before = Stack->ActionCount();
    EXPECT_TRUE(E->BeginLoggingUndoAction(false, u"force", u"Force"));
    E->ForceChangedProperties(Set);
    E->EndLoggingUndoAction();
    return Stack->ActionCount() - Before;
  };
  // Each forced section is two records; mofText is not an override of E and forces nothing.
  EXPECT_EQ(ActionsOfForcing({mofDims, mofLayerOrder, mofText}) - ActionsOfForcing({mofDims}), 2);
}

TEST_F(ElementStyles, ResolvedOverridesFollowTheSameUIDOrRole) {
  TkvSlideElement* Theme = AddElement(GSong, u"X");
  Put(Theme, u"Overrides", u"mofDims", dtBoolean, true);
  TkvSlideElement* Far = AddElement(GSong, u"Y");
  Put(Far, u"Overrides", u"mofShape", dtBoolean, true);
  Theme->SetMasterElement(Far);
  TkvSlideElement* E = AddElement(S, u"X");
  Put(E, u"Overrides", u"mofText", dtBoolean, true);
  E->SetMasterElement(Theme);
  EXPECT_EQ(E->ResolvedMasterOverrides(), (TkvMasterOverrides{mofDims, mofText}));
  TkvSlideElement* SongTheme = AddElement(GSong, u"S1", estSong);
  Put(SongTheme, u"Overrides", u"mofForeground", dtBoolean, true);
  TkvSlideElement* Song = AddElement(S, u"S2", estSong);
  Song->SetMasterElement(SongTheme);
  EXPECT_EQ(Song->ResolvedMasterOverrides(), TkvMasterOverrides{mofForeground});
  // Flattening walks the same chain: the nearest value wins.
  Put(Theme, u"Border", u"Size", dtInt, 7);
  Put(Theme, u"Shadow", u"Radius", dtInt, 2);
  Put(E, u"Border", u"Size", dtInt, 1);
  Put(Far, u"Reflection", u"Size", dtInt, 3);
  TkvSlideElement* Flat = AddElement(S, u"F");
  Flat->AssignFlattenedStyleProperties(E);
  EXPECT_EQ(Flat->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(), 1);
  EXPECT_EQ(Flat->StyleProperties()->GetPropertyValue(u"Shadow", u"Radius", Variant()).AsInteger(), 2);
  EXPECT_FALSE(Flat->StyleProperties()->Contains(u"Reflection"));
}

TEST_F(ElementStyles, ARelinkMovesAnElementBetweenChildListsOnceAndAFreedMasterLeavesNoChild) {
  TkvSlideElement* A = AddElement(GSong, u"X");
  TkvSlideElement* B = AddElement(GMaster, u"X");
  TkvSlideElement* E = AddElement(S, u"X");
  E->SetMasterElement(A);
  E->SetMasterElement(A);
  EXPECT_EQ(A->ChildElements(), std::vector<TkvSlideElement*>{E});
  E->SetMasterElement(B);
  EXPECT_TRUE(A->ChildElements().empty());
  EXPECT_EQ(B->ChildElements(), std::vector<TkvSlideElement*>{E});
  E->SetMasterElement(E);  // only unlinks
  EXPECT_EQ(E->MasterElement(), nullptr);
  EXPECT_TRUE(B->ChildElements().empty());
  E->SetMasterElement(B);
  GMaster->ElementList()->DeleteElement(GMaster->ElementList()->IndexOfUID(u"X"));  // into undo
  Stack->Clear();                                                                   // frees B
  EXPECT_EQ(E->MasterElement(), nullptr);
  EXPECT_EQ(E->GetStylePropertyValue(u"Border", u"Size").AsInteger(), 4);
  // A freed child leaves its master's list.
  TkvSlideElement* C = AddElement(S, u"C");
  C->SetMasterElement(A);
  delete C;
  EXPECT_TRUE(A->ChildElements().empty());
}

TEST_F(ElementStyles, ApplyAndResetCarryTheElementsRectangleAndOverrides) {
  TkvSlideElement* From = AddElement(S, u"F");
  TkvSlideElement* E = AddElement(S, u"X");
  E->SetPositionLow(0.1f, 0.1f, 0.2f, 0.2f);
  From->SetPositionLow(0.5f, 0.6f, 0.3f, 0.4f);
  // An absent section changes nothing, not even the revision.
  E->ApplyStyleProperties(u"Border", From);
  EXPECT_FALSE(E->StyleProperties()->Contains(u"Border"));
  Put(From, u"Element", u"Opacity", dtByte, uint8_t(30));
  E->ApplyStyleProperties(u"Element", From);  // From has no own dims
  EXPECT_EQ(E->X(), 0.1f);
  EXPECT_EQ(E->Opacity(), 30);
  EXPECT_FALSE(E->IsMasterOverride(mofDims));
  From->SetMasterOverrides(TkvMasterOverrides{mofDims});
  E->ApplyStyleProperties(u"Element", From);
  EXPECT_EQ(E->X(), 0.5f);
  EXPECT_EQ(E->Height(), 0.4f);
  EXPECT_TRUE(E->IsMasterOverride(mofDims));
  // Outside theme editing a reset of "Element" keeps only the text and shape overrides.
  E->SetMasterOverrides(TkvMasterOverrides{mofDims, mofLayerOrder, mofText, mofShape, mofBackground});
  E->ResetStyleProperties(u"Element");
  EXPECT_EQ(E->MasterOverrides(), (TkvMasterOverrides{mofText, mofShape}));
  EXPECT_EQ(E->Opacity(), 100);
  // "Text_Styles" renews all 23 text style revisions, also of styles never held.
  const int64_t Before = NextStyleRevision();
  E->ResetStyleProperties(u"Text_Styles");
  for (const TTemplateStyleInfo& Info : TemplateStyles()) EXPECT_GT(Rev(E, TextStyleKey(Info.StyleNo)), Before);
  // ResetElement resets its sections in order, the text styles between layout and shape.
  Stack->Clear();
  E->ResetElement(false);
  EXPECT_EQ(Stack->UndoCaption(), u"Reset Element");
  std::vector<int64_t> Order;
  for (const char16_t* Section :
       {u"Border", u"Stroke", u"Shadow", u"Reflection", u"Text", u"Text_Format", u"Text_Margins", u"Text_Layout",
        u"Text_Style_0", u"Text_Style_600", u"Shape", u"Element", u"Background", u"Foreground"})
    Order.push_back(Rev(E, Section));
  EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
  EXPECT_LT(Order.front(), Order.back());
}

TEST_F(ElementStyles, StyleRolesGiveTemplateTextStyles) {
  const struct {
    const char16_t* UID;
    int32_t Level;
    int32_t Para, Template;
    int32_t ForLevel, Resolved;
  } Cases[] = {
      {u"CONTENT_PRESENTATION", 0, 0, 0, 302, 302},
      {u"CONTENT_PRESENTATION", 7, 0, 0, 309, 309},
      {u"CONTENT_PRESENTATION", 8, 0, 0, 0, 302},
      {u"CONTENT_SONG", 1, 102, 0, 102, 102},
      {u"CONTENT_SONG", 2, 0, 0, 0, 101},
      {u"CONTENT_SCRIPTURE", 0, 0, 203, 201, 203},
      {u"CONTENT_SCRIPTURE", 2, 202, 203, 203, 202},
      {u"MESSAGE_ALERT", 0, 0, 5, 600, 600},
      {u"MESSAGE_ALERT", 1, 0, 5, 0, 600},
      {u"PLAIN", 0, 7, 5, 0, 5},
  };
  for (const auto& C : Cases) {
    TkvSlideElement* E = AddElement(S, C.UID);
    EXPECT_EQ(E->TextStyleForLevel(C.Level), C.ForLevel) << UTF16ToUTF8(C.UID) << C.Level;
    EXPECT_EQ(E->ResolveTemplateStyle(C.Level, C.Para, C.Template), C.Resolved) << UTF16ToUTF8(C.UID) << C.Level;
  }
}

TEST_F(ElementStyles, SettingHiddenIsOneLoggedStepWithoutAStyleRecord) {
  TkvSlideElement* E = AddElement(S, u"X");
  Stack->Clear();
  E->SetHidden(false);  // equal: nothing
  EXPECT_FALSE(Stack->CanUndo());
  E->SetHidden(true);
  EXPECT_TRUE(E->Hidden());
  EXPECT_EQ(Stack->UndoCaption(), u"Set Hidden");
  Ref<IkvUndoActionPropSet> A = LastAction(Stack);
  ASSERT_TRUE(A);
  EXPECT_EQ(A->Caption(), u"Set Hidden");
  EXPECT_TRUE(A->PropSet()->GetPropertyValue(u"value", Variant()).AsBoolean());
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 1u);
  // Always hidden, whatever is written.
  TkvSlideElement* Show = AddElement(S, u"POWERPOINT");
  Show->SetHidden(false);
  EXPECT_TRUE(Show->Hidden());
  EXPECT_FALSE(Show->StyleProperties()->Contains(u"Element"));
}

TEST_F(ElementStyles, TheLicenceLineIsTheSongSlidesCopyrightValue) {
  EXPECT_EQ(P->LicenseInfo(), u"");
  TkvSlide* Song = AddSlide(P, u"SONG");
  EXPECT_EQ(P->LicenseInfo(), u"");
  TkvSlideElement* Copyright = AddElement(Song, u"COPYRIGHT");
  EXPECT_EQ(P->LicenseInfo(), u"");
  Put(Copyright, u"Song_Copyright_Attributes", u"License_Info", dtStr, u"Licence #123");
  EXPECT_EQ(P->LicenseInfo(), u"Licence #123");
}

TEST_F(ElementStyles, ThemeElementsCompareWithTheirSavedCounterpart) {
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* TMaster = AddSlide(Theme, u"MASTER");
  TkvSlide* TSong = AddSlide(Theme, u"SONG");
  TMaster->AddChildSlide(TSong);
  TkvSlideElement* E = AddElement(TSong, u"X");
  TkvSlideElement* MasterX = AddElement(TMaster, u"X");
  E->SetMasterElement(MasterX);
  // Without a backup the theme's "MASTER" slide holds the counterpart.
  EXPECT_EQ(E->FindThemeSourceElement(), MasterX);
  TkvSlide* Backup = AddSlide(Theme, u"$SONG");
  TkvSlideElement* Saved = AddElement(Backup, u"X");
  EXPECT_EQ(E->FindThemeSourceElement(), Saved);
  EXPECT_TRUE(E->IsFromTheme());  // an unmodified theme slide
  Put(Saved, u"Border", u"Size", dtInt, 8);
  EXPECT_TRUE(E->SetStylePropertyValue(u"Border", u"Size", dtInt, 8));
  EXPECT_FALSE(E->StyleProperties()->Contains(u"Border", u"@changed"));  // as saved
  EXPECT_TRUE(E->SetStylePropertyValue(u"Border", u"Size", dtInt, 9));
  EXPECT_TRUE(E->StyleProperties()->Contains(u"Border", u"@changed"));
  // Levels count once the theme slides are modified, ORed along the master elements.
  EXPECT_EQ(E->GetStylePropertySetLevel(u"Border").AsInteger(), 0);
  Put(MasterX, u"Border", u"@changed", dtBoolean, true);
  for (TkvSlide* Sl : {TMaster, TSong}) Sl->SetIsModifiedTheme(true);
  EXPECT_EQ(E->GetStylePropertySetLevel(u"Border").AsInteger(), 2 | 4);
  // A modified theme slide's forced section counts as changed whatever it holds.
  E->StyleProperties()->Remove(u"Border");
  Put(E, u"Border", u"@mofChanged", dtBoolean, true);
  E->CheckForChange(u"Border");
  EXPECT_TRUE(E->StyleProperties()->Contains(u"Border", u"@changed"));
}

TEST_F(ElementStyles, HiddenAndStaticElementsLeaveLayoutAndSelectionCounts) {
  TkvSlideElement* Title = AddElement(S, u"TITLE");
  TkvSlideElement* Photo = AddElement(S, u"PHOTO");
  const int32_t All = ThemeElementBit(u"BACKGROUND") | ThemeElementBit(u"AUDIO") | ThemeElementBit(u"TITLE") |
                      ThemeElementBit(u"PHOTO");
  EXPECT_EQ(S->LayoutFlag(), All);
  Photo->SetHidden(true);
  EXPECT_EQ(S->LayoutFlag(), All & ~ThemeElementBit(u"PHOTO"));
  Title->SetInternalSelected(true);
  Photo->SetInternalSelected(true);
  EXPECT_EQ(S->ElementList()->SelectedCountValid(), 2);
  Photo->SetStaticElement(true);
  EXPECT_TRUE(Photo->StaticElement());
  EXPECT_EQ(S->ElementList()->SelectedCountValid(), 1);
  EXPECT_EQ(S->ElementList()->SelectedCount(), 2);
  Photo->SetConstrainDims(true);
  EXPECT_TRUE(Photo->ConstrainDims());
  EXPECT_FALSE(Title->ConstrainDims());
}

// In a theme that has no saved copy to reset from, a reset changes nothing and leaves no undo
// step behind (its "before" record was logged without its "after" one).
TEST_F(ElementStyles, AResetWithNothingToResetFromLogsNoUndoStep) {
  auto* Theme = new TkvPresentation(P->Themes(), ptTheme);
  Theme->SetUID(u"OWN");
  Theme->InitUndoStackInfo(Stack);
  TkvSlide* TS = AddSlide(Theme, u"PRESENTATION");
  TkvSlideElement* E = AddElement(TS, u"X");
  TS->InitUndoStackInfo(Stack);
  Put(E, u"Border", u"Size", dtInt, 4);
  Stack->Clear();
  E->ResetElement(false);
  EXPECT_EQ(E->GetStylePropertyValue(u"Border", u"Size").AsInteger(), 4);
  EXPECT_FALSE(Stack->CanUndo());
}

}  // namespace
