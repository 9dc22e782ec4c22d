// The theme elements a slide offers to show or hide (title, subtitle, copyright, main text and
// the others of the theme-element table): the list with each one's visibility, showing one
// (copied from the master slide when the slide lacks it), hiding one, and clearing a slide
// down to its background, audio and title.
#include "LM.Presentations.h"

#include <cstdint>

#include "LM.PresentationsShared.h"

namespace {

// A slide of the "GLOBAL" presentation ends the master chain the list looks along.
bool IsGlobalSlide(TkvSlide* S) {
  TkvPresentation* P = S->Presentation();
  return P != nullptr && P->UID() == u"GLOBAL";
}

TkvSlideElement* FindOnMasterChain(const TkvSlide* Slide, const String& UID) {
  for (TkvSlide* M = Slide->MasterSlide(); M != nullptr && !IsGlobalSlide(M); M = M->MasterSlide())
    if (TkvSlideElement* E = M->FindElementByUID(UID)) return E;
  return nullptr;
}

bool Listed(const TkvThemeElementList& Items, const String& UID) {
  for (const auto& Item : Items)
    if (Item->UID == UID) return true;
  return false;
}

void AddItem(TkvThemeElementList& Items, const String& Title, const String& UID, bool Visible) {
  if (Listed(Items, UID)) return;
  auto Item = std::make_unique<TkvThemeElementItem>();
  Item->Title = Title;
  Item->UID = UID;
  Item->Visible = Visible;
  Items.push_back(std::move(Item));
}

bool IsPushSource(const String& UID) { return GetThemeElementInfo(UID).PushType == tptSource; }

}  // namespace

void TkvSlide::LoadThemeElementList(TkvThemeElementList& Items, bool CheckHidden) {
  TkvSlideLock L(this);
  TkvPresentation* P = Presentation();
  const bool ThemeType = P != nullptr && P->IsThemeType();
  for (const TThemeElementInfo& Row : ThemeElements()) {
    if (Row.HintText.empty()) continue;
    if (TkvSlideElement* E = FindElementByUID(Row.UID)) {
      if (ThemeType || FindOnMasterChain(this, Row.UID) != nullptr)
        AddItem(Items, Row.HintText, E->UID(), CheckHidden && !E->Hidden());
    } else if (TkvSlideElement* M = FindOnMasterChain(this, Row.UID)) {
      AddItem(Items, Row.HintText, M->UID(), false);
    }
  }
}

TkvThemeElementList TkvSlide::CreateThemeElementList() {
  TkvThemeElementList Items;
  LoadThemeElementList(Items, true);
  return Items;
}

TkvSlideElement* TkvSlide::CreateThemeElement(const String& ThemeUID) {
  TkvUpdateBatch Batch(this);
  for (TkvSlide* Master = FMasterSlide; Master != nullptr; Master = Master->MasterSlide()) {
    TkvSlideElement* M = Master->FindElementByUID(ThemeUID);
    if (M == nullptr) continue;
    TkvSlideElement* E = CreateElement(M->ElementType(), -1);
    E->Assign(M, {patFromMaster});
    E->SetElementStyleType(M->ElementStyleType());
    E->SetFromMaster(true);
    E->SetMasterElement(M);
    return E;
  }
  return nullptr;
}

void TkvSlide::ShowHideThemeElement(const String& ThemeUID, bool Checked) {
  TkvUpdateBatch Batch(this);
  BeginUndoLog(true, u"sl-theme-element-visibility", u"Theme Element Visibility");
  try {
    bool CheckMargins = false;
    TkvSlideElement* E = FindElementByUID(ThemeUID);
    if (Checked) {
      if (E == nullptr) {
        E = CreateThemeElement(ThemeUID);
      } else {
        E->SetHidden(false);
        CheckMargins = IsPushSource(E->UID());
        RestoreThemeIfNotModifed();
      }
    } else if (E != nullptr) {
      const bool PushSource = IsPushSource(E->UID());
      // Asked before hiding: the hidden flag is itself a value at the slide's level, so an
      // untouched copy would never count as untouched afterwards.
      const bool Untouched = E->IsDefaultText() && E->FromMaster();
      SaveThemeIfNeeded();
      E->SetHidden(true);
      if (Untouched) {
        // Nothing of the user's is lost: the element can be made from the master again.
        const int32_t Index = FElementList->IndexOf(E);
        Ref<IkvUndoActionPropSet> A;
        bool Moved = false;
        if (CreateUndoAction(u"sl-hide-theme-element-free", u"(Slide theme element free)", A)) {
          A->PropSet()->SetPropertyValue(u"sel-element-idx", dtInt, Variant(Index));
          A->ObjectRefDictionary()->AddOrSetValue(u"sel-element-ref", E);
          Moved = FElementList->MoveElementToUndo(E, A);
        }
        if (!Moved && Index >= 0) FElementList->FreeElementAt(Index);
      }
      RestoreThemeIfNotModifed();
      CheckMargins = PushSource;
    }
    FixThemeElements();
    if (CheckMargins) CheckAllMarginLimits();
    Changed();
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::HideAllElements() {
  TkvUpdateBatch Batch(this);
  bool CheckMargins = false;
  for (int32_t I = FElementList->Count() - 1; I >= 0; --I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->UID() == u"BACKGROUND" || E->UID() == u"AUDIO") continue;
    if (!CheckMargins) CheckMargins = IsPushSource(E->UID());
    SaveThemeIfNeeded();
    if (E->FromMaster() || E->UID() == u"TITLE")
      E->SetHidden(true);
    else
      FElementList->FreeElementAt(I);
  }
  RestoreThemeIfNotModifed();
  FixThemeElements();
  if (CheckMargins) CheckAllMarginLimits();
  Changed();
}
