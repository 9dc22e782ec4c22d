// The presentation's selection of slides and the inspector's commands over it: each command
// runs the slide operation of the same name on every selected visible slide as one undo step,
// the queries merge what the selected slides report, and the undo bracket of an element
// selection.
#include "LM.Presentations.h"

#include "KV.Int64List.h"
#include "KV.UndoIntf.h"

namespace {

// Shared by the fill commands for off, color, gradient and opacity, and by media fills of sections
// other than fsMedia. Their undo steps carry one tag and differ in the caption alone.
const char16_t* const SelectedFillTag = u"p-SetSelectedFill";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The selection of slides
// ---------------------------------------------------------------------------------------------

int32_t TkvPresentation::SelectedLevel() {
  // Combines the level bits of the selected visible slides, so slides of level 1 and level 4
  // together give 5. The result is 0 when no visible slide is selected.
  TkvLockScope L(this);
  int32_t Result = 0;
  const int32_t N = FSlideList->VisibleCount();
  for (int32_t I = 0; I < N; ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (S->Selected()) Result |= S->Level();
  }
  return Result;
}

// Asks the one slide that SelectedSlide() yields instead of merging over the selection as
// SelectedLevel does. Without such a slide the set is empty.
TkvSlideElementTypes TkvPresentation::SelectedTypes() {
  TkvSlide* S = SelectedSlide();
  return S ? S->SelectedTypes() : TkvSlideElementTypes{};
}

TkvSlideElementType TkvPresentation::FocusedType() {
  TkvSlide* S = SelectedSlide();
  return S ? S->FocusedType() : etNone;
}

// Walks Count() and not VisibleCount(), so slides past the visible ones lose their selection too.
void TkvPresentation::UnSelectSlides() {
  TkvLockScope L(this);
  for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->SetSelected(false);
}

// Returns the row ids of the selected slides in slide order, those past the visible ones included.
// The caller owns the list and can hand it to UpdateSelected later to restore the selection.
std::unique_ptr<TkvInt64List> TkvPresentation::CreateSelectedList() {
  TkvLockScope L(this);
  auto Result = std::make_unique<TkvInt64List>();
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (S->Selected()) Result->Add(S->RowID());
  }
  return Result;
}

// Makes the selection equal to the list: a slide whose row id is missing from it is unselected,
// and an id without a slide has no effect. The caller's list is left sorted, and the sort runs
// before the presentation is locked.
void TkvPresentation::UpdateSelected(TkvInt64List& SelectedList) {
  SelectedList.Sort();
  TkvLockScope L(this);
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvSlide* S = FSlideList->Items(I);
    S->SetSelected(SelectedList.IndexOf(static_cast<uint64_t>(S->RowID())) >= 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The commands over the selected slides
// ---------------------------------------------------------------------------------------------

void TkvPresentation::ForEachSelectedSlide(const String& Tag, const String& Caption,
                                           const std::function<void(TkvSlide*)>& SlideOp, bool SelectedOnly) {
  // Taken before the batches, so it is released after both have ended: their reports still run
  // under the presentation's lock.
  TkvLockScope L(this);
  // The controller's batch outlives the presentation's: it reports once, after the last slide.
  TkvUpdateBatch ControllerBatch(ShowController());
  TkvUpdateBatch Batch(this);
  // An empty tag means that no undo sequence is opened here; the lock and both batches apply all
  // the same.
  const bool Logged = !Tag.empty();
  // Stands before the try block, so a begin that throws is not answered by an end.
  if (Logged) BeginUndoLog(false, Tag, Caption);
  try {
    // Counted again after each slide: a slide operation may restore or drop a theme's backups.
    for (int32_t I = 0; I < FSlideList->VisibleCount(); ++I) {
      TkvSlide* S = FSlideList->Items(I);
      // With SelectedOnly false the operation runs on every visible slide, selected or not.
      if (!SelectedOnly || S->Selected()) SlideOp(S);
    }
  } catch (...) {
    // The sequence is closed on failure too, or later changes would be logged into it. Slides
    // handled before the failure keep their changes.
    if (Logged) EndUndoLog();
    throw;
  }
  if (Logged) EndUndoLog();
}

void TkvPresentation::SetSelectedFillOff(TkvFillSection FillSection) {
  ForEachSelectedSlide(SelectedFillTag, u"Pres. Selected Fill Change Off",
                       [&](TkvSlide* S) { S->SetSelectedFillOff(FillSection); });
}

void TkvPresentation::SetSelectedFillColor(TkvFillSection FillSection, const TkvPropertySet& StyleProperties) {
  ForEachSelectedSlide(SelectedFillTag, u"Pres. Selected Fill Change Color",
                       [&](TkvSlide* S) { S->SetSelectedFillColor(FillSection, StyleProperties); });
}

void TkvPresentation::SetSelectedFillGradient(TkvFillSection FillSection, const TkvPropertySet& StyleProperties) {
  ForEachSelectedSlide(SelectedFillTag, u"Pres. Selected Fill Change Gradient",
                       [&](TkvSlide* S) { S->SetSelectedFillGradient(FillSection, StyleProperties); });
}

void TkvPresentation::SetSelectedFillMedia(TkvFillSection FillSection, const TkvPropertySet& StyleProperties) {
  // The media tag keeps its spelling: code that matches tags expects it so.
  const bool Replace = FillSection == fsMedia;
  // Section fsMedia replaces the media itself and gets its own tag and caption; another section,
  // such as fsElement, is logged as an ordinary fill change.
  ForEachSelectedSlide(Replace ? u"p-RepalceSelectedMedia" : SelectedFillTag,
                       Replace ? u"Pres. Replace Selected Media" : u"Pres. Selected Fill Change Media",
                       [&](TkvSlide* S) { S->SetSelectedFillMedia(FillSection, StyleProperties); });
}

// Takes the media from a database row instead of a property set. Tag and caption follow the same
// rule as in the other overload, so both log alike.
void TkvPresentation::SetSelectedFillMedia(TkvFillSection FillSection, TkvSQLDB* DB, int64_t RowID) {
  const bool Replace = FillSection == fsMedia;
  ForEachSelectedSlide(Replace ? u"p-RepalceSelectedMedia" : SelectedFillTag,
                       Replace ? u"Pres. Replace Selected Media" : u"Pres. Selected Fill Change Media",
                       [&](TkvSlide* S) { S->SetSelectedFillMedia(FillSection, DB, RowID); });
}

void TkvPresentation::SetSelectedFillOpacity(TkvFillSection FillSection, const TkvPropertySet& StyleProperties) {
  ForEachSelectedSlide(SelectedFillTag, u"Pres. Selected Fill Change Opacity",
                       [&](TkvSlide* S) { S->SetSelectedFillOpacity(FillSection, StyleProperties); });
}

// Shares its tags and captions with FlipSelectedSection. The first argument of FlipSelected tells
// the two apart: true here, false there, where the caller's fill section counts.
void TkvPresentation::FlipSelectedElements(bool aFlipVert) {
  ForEachSelectedSlide(aFlipVert ? u"p-flip-vert-fill" : u"p-flip-horz-fill",
                       aFlipVert ? u"Flip Vertically" : u"Flip Horizontally",
                       [&](TkvSlide* S) { S->FlipSelected(true, fsElement, aFlipVert); });
}

void TkvPresentation::FlipSelectedSection(TkvFillSection aFillSection, bool aFlipVert) {
  ForEachSelectedSlide(aFlipVert ? u"p-flip-vert-fill" : u"p-flip-horz-fill",
                       aFlipVert ? u"Flip Vertically" : u"Flip Horizontally",
                       [&](TkvSlide* S) { S->FlipSelected(false, aFillSection, aFlipVert); });
}

// Writes to a section of each selected slide itself, whereas SetSelectedSectionValue goes through
// the slide's own selection.
void TkvPresentation::SetSelectedSlidesSectionValue(const String& Section, const String& FieldName,
                                                    TkvFieldType FieldType, const Variant& Value) {
  ForEachSelectedSlide(u"p-SetSelectedSlidesSectionValue", u"Pres. Selected Slides Property Value",
                       [&](TkvSlide* S) { S->SetSlideSectionValue(Section, FieldName, FieldType, Value); });
}

void TkvPresentation::SetSelectedSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                              const Variant& Value, bool IsTextProperty) {
  ForEachSelectedSlide(u"p-setselectionval", u"Pres. Selection Property Change", [&](TkvSlide* S) {
    S->SetSelectedSectionValue(Section, FieldName, FieldType, Value, IsTextProperty);
  });
}

// Passes an empty tag, so this command opens no undo sequence of its own, unlike the others here.
void TkvPresentation::SetSelectedTextAttribute(double TextSize, TaeAttributeVar Attrib, const Variant& Value) {
  ForEachSelectedSlide(String(), String(), [&](TkvSlide* S) { S->SetSelectedTextAttribute(TextSize, Attrib, Value); });
}

// ---------------------------------------------------------------------------------------------
// Queries over the selection
// ---------------------------------------------------------------------------------------------

void TkvPresentation::GetSelectedStyles(TkvPropertySet* StyleProperties) {
  TkvLockScope L(this);
  // Cleared once before the loop, so that the slides add to a common result. With no selected
  // slide the caller gets an empty set.
  StyleProperties->Clear();
  const int32_t N = FSlideList->VisibleCount();
  for (int32_t I = 0; I < N; ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (!S->Selected()) continue;
    S->GetSelectedStyles(StyleProperties);
    S->GetSelectedStylesHot(StyleProperties);
  }
}

// Does not clear the set: the hot styles are added to what the caller already holds.
void TkvPresentation::GetSelectedStylesHot(TkvPropertySet* StyleProperties) {
  TkvLockScope L(this);
  const int32_t N = FSlideList->VisibleCount();
  for (int32_t I = 0; I < N; ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (S->Selected()) S->GetSelectedStylesHot(StyleProperties);
  }
}

// Both records are handed to one selected slide after another and are not reset here, so the
// caller passes them in their starting state.
void TkvPresentation::GetSelectedTextAttributes(TaeTextAttributes& SelTextAttrib,
                                                TaeParagraphAttributes& SelParaAttrib) {
  TkvLockScope L(this);
  const int32_t N = FSlideList->VisibleCount();
  for (int32_t I = 0; I < N; ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (S->Selected()) S->GetSelectedTextAttributes(SelTextAttrib, SelParaAttrib);
  }
}

// ---------------------------------------------------------------------------------------------
// The undo bracket of an element selection
// ---------------------------------------------------------------------------------------------

void TkvPresentation::BeginSelectionUpdate(bool AllowExtend, const String& Caption) {
  // Only the outermost begin opens the undo sequence. AllowExtend and Caption of a nested begin
  // have no effect.
  if (FSelectionUpdateDepth++ == 0) BeginUndoLog(AllowExtend, u"ua-generic-selection", Caption);
}

void TkvPresentation::EndSelectionUpdate(bool CheckDeleteObsolete) {
  // An end without its begin would close a sequence someone else opened.
  if (FSelectionUpdateDepth == 0) return;
  // With two begins open, the first end takes the depth from 2 to 1 and returns; the second
  // reaches 0 and closes the sequence. CheckDeleteObsolete therefore counts on the outermost end
  // alone.
  if (--FSelectionUpdateDepth > 0) return;
  try {
    // Runs before EndUndoLog, so the deletions belong to the same undo step as the selection
    // change.
    if (CheckDeleteObsolete) {
      Ref<IkvUndoStack> Stack = UndoStack();
      // Deleting now would log outside the history while an undo runs or actions are blocked.
      if (!Stack || Stack->CanAdd()) DeleteObsoleteElements();
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// Covers every visible slide, selected or not, since a slide may have lost its selection within
// the bracket.
void TkvPresentation::DeleteObsoleteElements() {
  TkvLockScope L(this);
  const int32_t N = FSlideList->VisibleCount();
  for (int32_t I = 0; I < N; ++I) FSlideList->Items(I)->DeleteObsoleteElements();
}
