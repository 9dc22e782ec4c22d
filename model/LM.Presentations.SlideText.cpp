// The slide's main text, the texts that announce the next slide, mirrored texts and the
// generated text elements of fold-back outputs.
#include "LM.Presentations.h"

#include <cmath>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditUtils.h"
#include "KV.Utils.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

constexpr TResStringRec SSlideNumberTitle{u"SSlideNumberTitle", u"Slide"};
constexpr TResStringRec SNextSlide{u"SNextSlide", u"NEXT SLIDE"};

// HasText is tested before ForegroundPainter is dereferenced. The result is null for a null
// element, an element without text, or a resource of another class, so callers can chain this
// straight onto a lookup.
TkvTextResource* TextResourceOf(const TkvSlideElement* E) {
  if (E == nullptr || !E->HasText()) return nullptr;
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

// A text's paragraphs as plain text, read under the text's data lock.
String LockedPlainText(TkvTextResource* T, int32_t Style, bool Exclude) {
  // A null resource reads as empty text, which lets callers pass on the result of a failed lookup
  // unchecked.
  if (T == nullptr) return String();
  TaeTextData* Data = T->LockTextData();
  try {
    const String Result = TextDataToPlainText(Data, Style, Exclude);
    T->UnLockTextData();
    return Result;
  } catch (...) {
    // The data lock is not scoped, so the failure path has to release it by hand before the
    // exception travels on.
    T->UnLockTextData();
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Main text
// ---------------------------------------------------------------------------------------------

TkvSlideElement* TkvSlide::GetValidTextElement(const String& ElementUID, bool CheckHidden) const {
  // With CheckHidden a hidden element counts as missing. Null covers all three misses: no such
  // UID, no text, or hidden.
  TkvSlideElement* E = FindElementByUID(ElementUID);
  if (E == nullptr || !E->HasText() || (CheckHidden && E->Hidden())) return nullptr;
  return E;
}

// Not a plain getter: the media title is brought up to date first, which can create or delete the
// TITLE element that the search below looks for. Without a presentation the slide is searched as
// ptPresentation. Songs try CONTENT_SONG and then share the scripture lookup at the end.
TkvSlideElement* TkvSlide::GetMainTextElement(bool CheckHidden) {
  CheckMediaTitle();
  TkvPresentation* P = Presentation();
  const TkvPresentationType Type = P ? P->PresentationType() : ptPresentation;
  if (Type == ptSong) {
    if (TkvSlideElement* E = GetValidTextElement(u"CONTENT_SONG", CheckHidden)) return E;
  } else if (Type != ptScripture && (FMasterSlide == nullptr || FMasterSlide->UID() != u"SCRIPTURE")) {
    static const char16_t* const Candidates[] = {u"TITLE", u"SUBTITLE", u"CONTENT_PRESENTATION", u"CONTENT_SONG",
                                                 u"CONTENT_SCRIPTURE"};
    // Two passes in the same order of preference: first an element that really holds text, then
    // one that merely can. With an empty TITLE and a filled CONTENT_PRESENTATION the content wins;
    // if both are empty, TITLE is returned.
    auto Search = [this](bool Hidden) -> TkvSlideElement* {
      for (const char16_t* UID : Candidates)
        if (TkvSlideElement* E = GetValidTextElement(UID, Hidden))
          if (!LockedPlainText(TextResourceOf(E), -1, false).empty()) return E;
      for (const char16_t* UID : Candidates)
        if (TkvSlideElement* E = GetValidTextElement(UID, Hidden)) return E;
      return nullptr;
    };
    TkvSlideElement* E = Search(CheckHidden);
    // Hidden elements get a chance only when no visible candidate exists at all. A visible but
    // empty element therefore still beats a hidden one that holds text.
    if (E == nullptr && CheckHidden) E = Search(false);
    return E;
  }
  if (TkvSlideElement* E = GetValidTextElement(u"CONTENT_SCRIPTURE", CheckHidden)) return E;
  // SetMediaTitle creates its TITLE hidden, so the hidden check is dropped here; otherwise an
  // interactive slide would never find its media title.
  return Interactive() ? GetValidTextElement(u"TITLE", false) : nullptr;
}

TkvShowResource* TkvSlide::GetMainTextResource(bool CheckHidden) {
  return TextResourceOf(GetMainTextElement(CheckHidden));
}

TkvShowResource* TkvSlide::GetTextResource(const String& UID) const { return TextResourceOf(FindElementByUID(UID)); }

// The outputs are reset first, so each early return leaves empty strings and style 300. Media
// presentations answer with the presentation's own title and do not look at the elements.
void TkvSlide::GetMainText(String& Title, String& Content, int32_t& TextStyle) {
  Title.clear();
  Content.clear();
  TextStyle = 300;
  TkvPresentation* P = Presentation();
  if (P == nullptr) return;
  if (IsMediaPresentationType(P->PresentationType())) {
    Title = P->Title();
    return;
  }
  // Another element's whole text counts only in a presentation.
  auto OtherText = [this, P](const char16_t* UID) {
    // In presentation types other than ptPresentation the neighbouring elements read as empty, so
    // the branches below need no type checks of their own.
    if (P->PresentationType() != ptPresentation) return String();
    return LockedPlainText(TextResourceOf(FindElementByUID(UID)), -1, false);
  };
  TkvTextResource* T = dynamic_cast<TkvTextResource*>(GetMainTextResource(true));
  // The way back from resource to element gives the UID, which decides how the text is divided
  // into title and content.
  TkvSlideElement* E = T ? T->Element() : nullptr;
  if (E != nullptr) {
    const String UID = E->UID();
    if (UID == u"CONTENT_SONG" || UID == u"CONTENT_SCRIPTURE") {
      TextStyle = UID == u"CONTENT_SONG" ? 102 : 202;
      // One text supplies both halves: the same style is passed twice and only the exclude flag
      // differs. Both reads happen under a single lock, so they see the same state of the text.
      TaeTextData* Data = T->LockTextData();
      try {
        Title = TextDataToPlainText(Data, TextStyle, false);
        Content = TextDataToPlainText(Data, TextStyle, true);
      } catch (...) {
        T->UnLockTextData();
        throw;
      }
      T->UnLockTextData();
    } else if (UID == u"TITLE") {
      Title = LockedPlainText(T, -1, false);
      const String Sub = OtherText(u"SUBTITLE");
      Content = OtherText(u"CONTENT_PRESENTATION");
      // The subtitle goes where there is room. Title "A", subtitle "B" and content "C" give "A -
      // B" and "C"; without content they give "A" and "B"; without a title, "B" becomes the title
      // and the content stays as it is.
      if (Title.empty())
        Title = Sub;
      else if (!Sub.empty()) {
        if (!Content.empty())
          Title += u" - " + Sub;
        else
          Content = Sub;
      }
    } else if (UID == u"SUBTITLE") {
      Title = LockedPlainText(T, -1, false);
      Content = OtherText(u"CONTENT_PRESENTATION");
    } else {
      Content = OtherText(u"CONTENT_PRESENTATION");
    }
  }
  // Runs last, so it fills in only when no element supplied a title: the third slide becomes
  // "Slide 3".
  if (Title.empty() && P->PresentationType() == ptPowerPoint)
    Title = LoadResString(SSlideNumberTitle) + u" " + IntToStr(SlideNo());
}

// Empty means there is nothing to announce: no presentation, the controller's options are active,
// or no slide follows. UpdateFoldBackNextItem relies on this to tell when the next item may be
// shown instead.
String TkvSlide::GetNextBuildText() {
  TkvPresentation* P = Presentation();
  if (P == nullptr) return String();
  if (TkvShowControllerBase* C = P->ShowController(); C != nullptr && C->OptionsActive()) return String();
  // A hidden slide has no number: it counts by its place in the list, so that it announces the
  // slide after it like any other.
  int32_t N = SlideNo();
  if (N == 0 && FOwner != nullptr) {
    // The slide is locked while its place in the owner's list is read. A slide that is not found
    // at -1 ends up as 0 and is turned away by the range test below.
    TkvSlideLock L(this);
    N = FOwner->IndexOf(this) + 1;
  }
  // N is one-based while Slides takes a zero-based index, so Slides(N) is the slide after this
  // one. A hidden slide at index 2 of 5 gets N = 3 and announces Slides(3); with N = 5 there is no
  // follower.
  if (N <= 0 || N >= P->SlideCount()) return String();
  String Title, Content;
  int32_t TextStyle = 0;
  // This call also runs CheckMediaTitle on the following slide, so asking for the announcement can
  // change that slide's TITLE element.
  P->Slides(N)->GetMainText(Title, Content, TextStyle);
  // ptPresentation prefers the title. Other types use the title only when there is no content: a
  // song with title "Verse 1" and some words announces the words. Each choice falls back to the
  // content and finally to the fixed NEXT SLIDE text.
  String Result = Content.empty() || P->PresentationType() == ptPresentation ? Title : String();
  if (Result.empty()) Result = Content;
  if (Result.empty()) Result = LoadResString(SNextSlide);
  const Variant Lines = P->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count");
  // The style's line count is reduced to one or two: 3 gives 2, while 1 or a value that is not
  // numeric gives 1.
  return LimitLines(Result, VarIsNumeric(Lines) && Lines.AsDouble() > 1 ? 2 : 1);
}

String TkvPresentation::Words() {
  // The controller stays locked for the whole loop, because the slide count is read once and then
  // used as the bound. Each slide's text, the last one included, is followed by two line breaks.
  TkvShowControllerLock L(ShowController());
  String Result;
  const int32_t Count = SlideCount();
  for (int32_t I = 0; I < Count; ++I) Result += Slides(I)->Words() + u"\r\n\r\n";
  return Result;
}

String TkvSlide::Words() {
  String Result;
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    // Hidden elements are left out, so a media title that SetMediaTitle created hidden does not
    // show up among the words.
    if (E->Hidden()) continue;
    if (TkvTextResource* T = TextResourceOf(E)) Result += T->PlainText() + u"\r\n";
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Generated elements and mirrors
// ---------------------------------------------------------------------------------------------

void TkvSlide::CreateFoldBackResources() {
  static const struct {
    const char16_t* UID;
    TkvSlideElementStyleType StyleType;
  } Items[] = {
      {u"NEXT_SLIDE", estFoldBackNextItem}, {u"FOLDBACK_CLOCK", estFoldBackClock}, {u"FOLDBACK_SI", estFoldBackSI}};
  // The lock encloses the update batch: the batch is local to the try block and so closes before
  // UnLock on both the normal and the failing path.
  Lock();
  try {
    TkvUpdateBatch Batch(this);
    for (const auto& Item : Items) {
      TkvSlideElement* E = FindElementByUID(Item.UID);
      // UID, style type and position are set on new elements only. An existing element keeps
      // whatever it has, so repeated calls add no duplicates and undo no layout.
      if (E == nullptr) {
        E = CreateElement(etText, -1);
        E->SetUID(Item.UID);
        E->SetElementStyleType(Item.StyleType);
        E->SetPosition(0, 0, 1, 1);
      }
      // Checked for found elements as well as new ones, so an element that exists without text
      // gets a fresh resource under its own new GUID.
      if (!E->HasText()) {
        TkvPresentation* P = Presentation();
        if (TkvShowResource* R = P ? P->CreateResource(rtText, NewGUIDString()) : nullptr)
          E->ForegroundPainter()->SetResource(R);
      }
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvSlide::DuplicateText(TkvSlideElement* Element) {
  // The flag stops recursion: should assigning a text lead back into this method, the nested call
  // returns at once instead of copying between the mirrors again. It is cleared on the exception
  // path too, or mirroring would stay off for this slide.
  if (Element == nullptr || FInDuplicateText) return;
  FInDuplicateText = true;
  try {
    const String& UID = Element->UID();
    const size_t Hash = UID.find(u'#');
    // The part before '#' names the mirror group. For "TITLE#2" the base is "TITLE", so the text
    // goes to TITLE and to the other TITLE#n elements; a UID without '#' is its own base.
    const String Base = Hash == String::npos ? UID : UID.substr(0, Hash);
    // The source is skipped so that it is not assigned to itself. A target's prepared tree and
    // auto-size state were based on its old text, hence the two resets after the assignment.
    auto CopyInto = [Element](TkvSlideElement* Target) {
      if (Target == nullptr || Target == Element || !Target->HasText()) return;
      Target->ForegroundPainter()->Resource()->Assign(Element->ForegroundPainter()->Resource());
      Target->SetPreparedTree(false);
      Target->InvalidateAutoSizeText();
    };
    // The base element has no '#' and would be missed by the loop, which visits only the numbered
    // mirrors.
    CopyInto(FindElementByUID(Base));
    for (int32_t I = 0; I < ElementCount(); ++I) {
      TkvSlideElement* E = Elements(I);
      const size_t H = E->UID().find(u'#');
      if (H != String::npos && SameText(E->UID().substr(0, H), Base)) CopyInto(E);
    }
  } catch (...) {
    FInDuplicateText = false;
    throw;
  }
  FInDuplicateText = false;
}

// ---------------------------------------------------------------------------------------------
// Text styles and font fallbacks
// ---------------------------------------------------------------------------------------------

void TkvSlideElementList::InvalidateTextStyles() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->InvalidateTextStyles();
}

void TkvSlideElementList::UpdateTextStyleDefaults(int32_t TextStyle) {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->HasText()) Items(I)->UpdateTextStyleDefaults(TextStyle, false);
}

void TkvSlide::InvalidateTextStyles() { FElementList->InvalidateTextStyles(); }

void TkvSlide::UpdateTextStyleDefaults(int32_t TextStyle) { FElementList->UpdateTextStyleDefaults(TextStyle); }

void TkvSlide::FontFallbacksChanged() {
  TkvPresentation* P = Presentation();
  // The presentation may be null, so lock and unlock are both conditional. The batch lives inside
  // the try block and therefore ends while the presentation is still locked; the other update
  // methods here follow the same pattern.
  if (P) P->Lock();
  try {
    TkvUpdateBatch Batch(this);
    for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->FontFallbacksChanged();
  } catch (...) {
    if (P) P->UnLock();
    throw;
  }
  if (P) P->UnLock();
}

// ---------------------------------------------------------------------------------------------
// Text auto-size
// ---------------------------------------------------------------------------------------------

bool TkvSlide::NormalizeList(std::vector<TkvAutoSizeElementItem>& List) {
  if (FOwner == nullptr || List.empty()) return false;
  TkvPresentation* P = Presentation();
  Ref<IkvDPIHelper> DPI = P ? P->DPIHelper() : nullptr;
  // The formatter is kept between calls, but its DPI helper is set again each time because the
  // presentation may supply a different one.
  if (FTextNormalizingFormatter) {
    FTextNormalizingFormatter->SetDPIHelper(DPI);
  } else {
    FTextNormalizingFormatter = std::make_shared<TaeTextFormatterWin>(DPI);
    FTextNormalizingFormatter->SetIgnoreAlignment(true);
  }
  // The first entry's default text style sets the point size for the whole group, so the order of
  // the list matters. A size that is not numeric or not finite counts as 0.
  TkvSlideElement* First = List.front().Element;
  const Variant Size = First->GetTextStylePropertyValue(TextStyleKey(First->DefaultTextStyle()), u"Font_Size");
  double Percent = VarIsNumeric(Size) ? Size.AsDouble() : 0.0;
  if (!std::isfinite(Percent)) Percent = 0;
  const float PointSize = float(DPI ? DPI->PercentToPoint(Percent) : Percent);
  std::vector<TkvTextResource::TkvAutoSizeElementItem> Items;
  Items.reserve(List.size());
  for (const TkvAutoSizeElementItem& Item : List) Items.push_back({Item.Element, false, float(Item.SavScaleFactor)});
  const bool Result = TkvTextResource::NormalizeTextSizes(Items, *FTextNormalizingFormatter, PointSize);
  for (size_t I = 0; I < List.size(); ++I) {
    List[I].Changed = Items[I].Changed;
    List[I].SavScaleFactor = Items[I].SavScaleFactor;
  }
  return Result;
}

// Adds the matching elements of the slides that share this master to List, then sizes them
// together. The caller decides whether E takes part by putting it in List or not; E itself is
// skipped in the loop. FMasterSlide must not be null.
bool TkvSlide::NormalizeAcrossSlides(TkvSlideElement* E, std::vector<TkvAutoSizeElementItem>& List) {
  // Taken before the loop and the line after NormalizeList set the flags to true; read later, it
  // could no longer tell a first pass from a repeat.
  bool Before = E->FHasBeenAutoSized;
  const String MasterUID = FMasterSlide->UID();
  // Iterates over a copy of the child list, so a change to the master's list during the loop
  // cannot invalidate the iteration.
  for (TkvSlide* S : std::vector<TkvSlide*>(FMasterSlide->FChildSlides)) {
    TkvSlideElement* F = S->FindElementByUID(E->UID());
    if (F == nullptr || F == E) continue;
    TkvSlide* FS = F->Slide();
    if (FS == nullptr || FS->FMasterSlide == nullptr || FS->FMasterSlide->UID() != MasterUID) continue;
    if (F->HasText() && F->TextAutoSize() == tasText && F->NormalizeText() && !F->Hidden()) {
      F->FWasNormalized = true;
      TextResourceOf(F)->UpdateTextStyles(F);
      List.emplace_back(F);
      Before = Before || F->FHasBeenAutoSized;
      F->FHasBeenAutoSized = true;
    } else {
      // An element that no longer qualifies loses its group mark here, so its own next pass does
      // not treat it as leaving the group.
      F->FWasNormalized = false;
    }
  }
  const bool Result = NormalizeList(List);
  E->FHasBeenAutoSized = true;
  // Only a group that had been sized before is laid out again at its new size: the first pass
  // over a group prepares each slide when it comes anyway.
  if (Before && Result)
    for (const TkvAutoSizeElementItem& Item : List)
      if (Item.Element != E && Item.Changed) Item.Element->UnPrepared();
  return Result;
}

// Returns true only when a size changed and the controller is in edit mode; in other modes the
// sizes are still updated but the result stays false. Without a controller nothing is done.
bool TkvSlide::AutoSizeTextElements() {
  TkvPresentation* P = Presentation();
  TkvShowControllerBase* C = P ? P->ShowController() : nullptr;
  if (C == nullptr) return false;
  bool Result = false;
  std::vector<TkvAutoSizeElementItem> List;
  // Locks are taken in the order slide, presentation, controller, and updates are opened from the
  // controller inwards. Finish undoes both in exact reverse, and runs once on either the normal or
  // the failing path.
  Lock();
  P->Lock();
  C->Lock();
  P->FInAutoSizeTextElements = true;
  C->BeginUpdate();
  P->BeginUpdate();
  BeginUpdate();
  auto Finish = [&] {
    EndUpdate();
    P->EndUpdate();
    C->EndUpdate();
    P->FInAutoSizeTextElements = false;
    C->UnLock();
    P->UnLock();
    UnLock();
  };
  try {
    const bool Theme = P->IsThemeType();
    for (int32_t I = 0; I < ElementCount(); ++I) {
      TkvSlideElement* E = Elements(I);
      TkvTextResource* T = TextResourceOf(E);
      if (T == nullptr) continue;
      const int32_t R = int32_t(RevisionFromVariant(E->GetStylePropertyValue(u"Text_Margins", u"$revision$")));
      // Called ahead of the test, so the resource's styles are refreshed even when the margins
      // alone would have required the work.
      const bool StylesChanged = T->UpdateTextStyles(E);
      // Nothing that affects the size has moved: with unchanged styles, a stored margin revision
      // of 7 and a current one of 7, the element is skipped. The new revision is stored just below
      // so that the next pass can skip it.
      if (!StylesChanged && E->FLastMarginRevision == R) continue;
      bool Changed = false;
      E->FLastMarginRevision = R;
      const bool Normalizing = E->TextAutoSize() == tasText && E->NormalizeText() && !E->Hidden();
      // The mark from the previous pass is compared with the present settings, so this must come
      // before FWasNormalized is cleared below. List is passed empty, which keeps the leaving
      // element out of the group's new size.
      if (E->FWasNormalized && !Normalizing) {
        // The element leaves its group: the other slides are normalised again without it.
        List.clear();
        if (!Theme && FMasterSlide != nullptr) Changed = NormalizeAcrossSlides(E, List);
      }
      E->FWasNormalized = false;
      if (!E->Hidden() && E->TextAutoSize() == tasText) {
        List.clear();
        List.emplace_back(E);
        // Themes and slides without a master have no group to share a size with, so there the
        // element is sized alone. Changed is combined with the earlier result so that a change
        // found while leaving the group is not lost.
        if (E->NormalizeText() && !Theme && FMasterSlide != nullptr) {
          E->FWasNormalized = true;
          Changed = NormalizeAcrossSlides(E, List) || Changed;
        } else {
          Changed = NormalizeList(List) || Changed;
        }
      }
      E->FHasBeenAutoSized = true;
      if (Changed && C->DisplayMode() == dmEdit) {
        E->InvalidatePrepared();
        Result = true;
      }
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Scripture elements
// ---------------------------------------------------------------------------------------------

int64_t TkvSlide::GetScriptureRangeID() const {
  TkvSlideElement* E = FindElementByUID(u"CONTENT_SCRIPTURE");
  if (E == nullptr) return 0;
  const Variant V = E->GetStylePropertyValue(u"Element", u"ScriptureRangeID");
  return VarIsNumeric(V) ? V.AsInt64() : 0;
}

void TkvSlide::FixScriptureElementsLow() {
  TkvPresentation* P = Presentation();
  const bool FoldBack = P != nullptr && P->DisplayType() == dtFoldBack;
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    String Base;
    int32_t Number = 0;
    // Only elements whose UID splits into base and number can be hidden here, and three bases are
    // exempt even then. All others are made visible again if they were hidden.
    const bool Split = SplitElementUID(E->UID(), Base, Number);
    if (Split && Base != u"CONTENT_SCRIPTURE" && Base != u"BACKGROUND" && Base != u"AUDIO") {
      // On a fold-back display the generated elements keep their present visibility, whether shown
      // or hidden.
      if (FoldBack && (Base == u"NEXT_SLIDE" || Base == u"FOLDBACK_CLOCK" || Base == u"FOLDBACK_SI")) continue;
      if (!E->Hidden()) E->SetHidden(true);
    } else if (E->Hidden()) {
      E->SetHidden(false);
    }
  }
}

void TkvSlide::UpdateCopyrightInfo() {
  TkvPresentation* P = Presentation();
  if (P) P->Lock();
  try {
    TkvUpdateBatch Batch(this);
    for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->UpdateCopyrightInfo();
    CheckAllMarginLimits();
  } catch (...) {
    if (P) P->UnLock();
    throw;
  }
  if (P) P->UnLock();
}

void TkvSlide::UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft) {
  TkvPresentation* P = Presentation();
  // Three outcomes: a following slide gives its text with "..." in front; the last slide gives the
  // next item's name; an empty announcement elsewhere, for example on a middle slide while options
  // are active, passes on empty text.
  String Text = GetNextBuildText();
  if (!Text.empty())
    Text = u"..." + Text;
  else if (P != nullptr && SlideNo() == P->SlideCount())
    Text = NextItem;
  if (P) P->Lock();
  try {
    TkvUpdateBatch Batch(this);
    for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->UpdateFoldBackNextItem(Text, DurationLeft);
  } catch (...) {
    if (P) P->UnLock();
    throw;
  }
  if (P) P->UnLock();
}

void TkvSlide::UpdateNurseryAlert(const String& AlertText) {
  TkvPresentation* P = Presentation();
  if (P) P->Lock();
  try {
    TkvUpdateBatch Batch(this);
    for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->UpdateNurseryAlert(AlertText);
  } catch (...) {
    if (P) P->UnLock();
    throw;
  }
  if (P) P->UnLock();
}

// ---------------------------------------------------------------------------------------------
// Media title
// ---------------------------------------------------------------------------------------------

void TkvSlide::CheckMediaTitle() {
  TkvPresentation* P = Presentation();
  if (P == nullptr || P->IsThemeType()) return;
  // Setting or removing the title below happens between BeginLoad and EndLoad, so EndLoad has to
  // be reached on the failing path as well.
  P->BeginLoad();
  try {
    String Title;
    // BACKGROUND comes before AUDIO, and within an element the foreground before the background
    // painter. The inner break stops at the first interactive image or feed resource even if its
    // title is empty; AUDIO is then still tried.
    for (const char16_t* UID : {u"BACKGROUND", u"AUDIO"}) {
      TkvSlideElement* E = FindElementByUID(UID);
      if (E == nullptr) continue;
      for (TkvElementPainter* Painter : {E->ForegroundPainter(), E->BackgroundPainter()}) {
        if (Painter == nullptr || !Painter->Interactive()) continue;
        TkvShowResource* R = Painter->Resource();
        if (dynamic_cast<TkvImageResource*>(R) == nullptr && dynamic_cast<TkvFeedResource*>(R) == nullptr) continue;
        Title = R->Title();
        break;
      }
      if (!Title.empty()) break;
    }
    if (Interactive() && !Title.empty())
      SetMediaTitle(Title);
    else
      RemoveMediaTitle();
  } catch (...) {
    P->EndLoad();
    throw;
  }
  P->EndLoad();
}

void TkvSlide::SetMediaTitle(const String& Value) {
  TkvPresentation* P = Presentation();
  if (P == nullptr || P->IsThemeType() || !Interactive()) return;
  TkvSlideElement* E = FindElementByUID(u"TITLE");
  // A TITLE without a resource cannot take text, so it is deleted and the code below creates a new
  // one as if none had existed.
  if (E != nullptr && (E->ForegroundPainter() == nullptr || E->ForegroundPainter()->Resource() == nullptr)) {
    FElementList->DeleteElement(FElementList->IndexOfUID(u"TITLE"));
    E = nullptr;
  }
  if (E != nullptr) {
    // A visible title belongs to the user.
    if (!E->HasText() || !E->Hidden() || E->ForegroundPainter()->Resource()->Title() == Value) return;
  } else {
    E = TkvPresentationsLoaderOps::CreateTextElement(this, u"TITLE");
    E->SetElementStyleType(estTitle);
    E->SetHidden(true);
  }
  E->AddMasterOverride(mofText, false);
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  if (T == nullptr) return;
  T->SetPlainText(Value);
  // The title is stored on the resource besides the visible text: it is what the comparison above
  // reads on the next call.
  T->SetTitle(Value);
}

void TkvSlide::RemoveMediaTitle() {
  TkvPresentation* P = Presentation();
  // Only song and scripture presentations drop the element; in other types TITLE is ordinary slide
  // content and stays.
  if (P == nullptr || (P->PresentationType() != ptSong && P->PresentationType() != ptScripture)) return;
  const int32_t Index = FElementList->IndexOfUID(u"TITLE");
  if (Index < 0) return;
  TkvUpdateBatch Batch(this);
  // The theme is saved before the deletion; afterwards the slide can return to its theme if
  // nothing of its own remains. Changed comes last, once the element list is settled.
  SaveThemeIfNeeded();
  FElementList->DeleteElement(Index);
  RestoreThemeIfNotModifed();
  FixThemeElements();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Full spell check
// ---------------------------------------------------------------------------------------------

void TkvSlide::SpellCheckTextResources(const Ref<IaeSpeller>& Speller, const Ref<IaeSpellerDialogCheck>& DialogCheck,
                                       TkvSpellCheckScope Scope, bool& Canceled) {
  // Canceled is both result and loop condition: a cancelled dialog ends the walk before the next
  // element. Hidden texts are skipped in each scope, and scsSelectedTextElement further limits it
  // to selected ones.
  Canceled = false;
  for (int32_t I = 0; I < FElementList->Count() && !Canceled; ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (!E->HasText() || E->Hidden()) continue;
    if (Scope == scsSelectedTextElement && !E->Selected()) continue;
    auto* Text = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    // HasText was true, so a resource of another class is treated as an error and raised instead
    // of being passed over.
    if (Text == nullptr) throw EInvalidCast(u"Invalid class typecast");
    Text->DoFullSpellCheck(Speller, DialogCheck, Canceled);
  }
}

void TkvPresentation::SpellCheckTextResources(const Ref<IaeSpeller>& Speller,
                                              const Ref<IaeSpellerDialogCheck>& DialogCheck, TkvSpellCheckScope Scope,
                                              bool& Canceled) {
  Canceled = false;
  // The narrower scopes work on the selected slide alone and do nothing when none is selected. For
  // the whole presentation, a cancel on one slide also stops the slides after it.
  if (Scope != scsPresentation) {
    if (TkvSlide* S = SelectedSlide()) S->SpellCheckTextResources(Speller, DialogCheck, Scope, Canceled);
    return;
  }
  for (int32_t I = 0; I < FSlideList->Count() && !Canceled; ++I)
    FSlideList->Items(I)->SpellCheckTextResources(Speller, DialogCheck, Scope, Canceled);
}
