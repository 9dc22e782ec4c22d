// The editor's entry points on a slide: selecting and focusing its elements, and the drag
// bookmark the controller's mouse handling takes when the mouse goes down.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KV.DebugInspector.h"

// ---------------------------------------------------------------------------------------------
// Element list: focus and the drag bookmark
// ---------------------------------------------------------------------------------------------

TkvSlideElementType TkvSlideElementList::FocusedType() const {
  // Only the element reported as selected is examined, so etNone also covers a selection without
  // focus.
  TkvSlideElement* E = SelectedElement();
  return E && E->Focused() ? E->ElementType() : etNone;
}

void TkvSlideElementList::UnFocusOthers(TkvSlideElement* Keep) {
  // A null Keep matches no element, so everything loses focus; UnFocusElements relies on that.
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I) != Keep) Items(I)->SetFocused(false);
}

void TkvSlideElementList::SaveBookMarkDims() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->SaveBookMarkDims();
}

void TkvSlideElementList::KillFocus() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->KillFocus();
}

void TkvSlideElementList::StopMediaPreview() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->StopMediaPreview();
}

// ---------------------------------------------------------------------------------------------
// Slide: selection and focus of the elements
// ---------------------------------------------------------------------------------------------

TkvSlideElementTypes TkvSlide::SelectedTypes() const { return FElementList->SelectedTypes(); }

TkvSlideElementType TkvSlide::FocusedType() const { return FElementList->FocusedType(); }

void TkvSlide::SelectSingleElement(TkvSlideElement* Element) {
  BeginUndoLog(true, GenericSelectionUndoTag, u"Element Selection");
  try {
    // Unselecting opens its own undo log inside this one. A null Element simply leaves nothing
    // selected.
    UnSelectElements();
    if (Element) Element->SetSelected(true);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::UnSelectElements() {
  BeginUndoLog(true, u"sl-unselect-elements", u"Unselect Elements");
  try {
    UnSelectElementsLow(true);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::UnSelectElementsLow(bool Internal) {
  // The batch spans the whole loop, so the slide's updates are grouped rather than handled per
  // element.
  TkvUpdateBatch SlideBatch(this);
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    E->SetSelected(false);
    // The internal selection is a separate state and survives when Internal is false.
    if (Internal) E->SetInternalSelected(false);
  }
}

void TkvSlide::UnFocusElements() { FElementList->UnFocusOthers(nullptr); }

void TkvSlide::StopMediaPreview() { FElementList->StopMediaPreview(); }

void TkvSlide::BookMarkElements() { FElementList->SaveBookMarkDims(); }

// ---------------------------------------------------------------------------------------------
// Volume mix
// ---------------------------------------------------------------------------------------------

int32_t TkvSlideElementList::GetVolumeMix(TkvShowResourceData* Data) {
  // The loudest element decides, as mixes are not added up. Starting from 0 makes that the result
  // for an empty list and the lower limit otherwise.
  int32_t Result = 0;
  for (int32_t I = 0; I < Count(); ++I) Result = std::max(Result, Items(I)->GetVolumeMix(Data));
  return Result;
}

int32_t TkvSlide::GetVolumeMix(TkvShowResourceData* Data) { return FElementList->GetVolumeMix(Data); }

// ---------------------------------------------------------------------------------------------
// Input routing
// ---------------------------------------------------------------------------------------------

namespace {

// The angle that turns a screen point back into the frame of an element painted turned by
// Degrees: elements are painted clockwise and GetAnglePt turns counter-clockwise, so it is the
// angle itself, taken into 0..359 through 64 bits so that any stored integer is safe.
int32_t TurnBack(int64_t Degrees) { return int32_t(((Degrees % 360) + 360) % 360); }

bool HasRenderer(TkvSlide* S) {
  TkvShowControllerBase* SC = S ? S->ShowController() : nullptr;
  return SC && SC->Renderer();
}

// Under the point: the unturned paint bounds with text, the point turned back by Angle about
// the centre of ScreenDims (edges included), or content that claims the point.
bool ElementUnderPoint(TkvSlideElement* E, const TPointF& Point, int32_t Angle) {
  // The edges are sorted with min and max below, so a rectangle with a negative width or height
  // still tests correctly.
  const TkvVectorRectF Bounds = E->ScreenPaintDims(false, false, true, false);
  const TPointF P = E->ScreenDims().GetAnglePt(TurnBack(Angle), Point);
  const float L = std::min(Bounds.Left, Bounds.GetRight()), R = std::max(Bounds.Left, Bounds.GetRight());
  const float T = std::min(Bounds.Top, Bounds.GetBottom()), B = std::max(Bounds.Top, Bounds.GetBottom());
  if (P.X >= L && P.X <= R && P.Y >= T && P.Y <= B) return true;
  // Content is asked with the original screen point, not the one turned back.
  return E->HitTestContent(Point);
}

}  // namespace

bool TkvSlideElementList::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  // Reset before anything else, so the caller never sees a stale cursor when no element responds.
  Cursor = 0;
  if (!HasRenderer(FSlide)) return false;
  // Elements are asked from the last to the first, and the first that accepts the press ends the
  // search. One that lies under the point but declines lets the press through to those before it.
  for (int32_t I = Count() - 1; I >= 0; --I) {
    TkvSlideElement* E = Items(I);
    if (ElementUnderPoint(E, Point, E->PaintRotation()) && E->MouseDown(Button, Shift, Point, Cursor)) return true;
  }
  return false;
}

bool TkvSlideElementList::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  Cursor = 0;
  if (!HasRenderer(FSlide)) return false;
  for (int32_t I = Count() - 1; I >= 0; --I) {
    TkvSlideElement* E = Items(I);
    // A shape drawing with the pen leads its pen by the pointer wherever a press would reach it
    // (anywhere on the element, not only over what is drawn so far).
    const bool Pen = E->ShapePenEditMode() && E->IntersectsWith(TRectF(Point.X, Point.Y, Point.X + 1, Point.Y + 1));
    // Being under the pointer is not enough: an element that returns false leaves the move to the
    // next one.
    if ((Pen || ElementUnderPoint(E, Point, E->PaintRotation())) && E->MouseMove(Shift, Point, Cursor)) return true;
  }
  return false;
}

bool TkvSlideElementList::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  Cursor = 0;
  if (!HasRenderer(FSlide)) return false;
  // No hit test here, unlike for a press or move: an element can thus finish a gesture even though
  // the pointer has left it by the time the button is released.
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Items(I)->MouseUp(Button, Shift, Point, Cursor)) return true;
  return false;
}

bool TkvSlideElementList::ContextMenu(TPointF Point, TPopupMenu* Menu) {
  if (!HasRenderer(FSlide)) return false;
  for (int32_t I = Count() - 1; I >= 0; --I) {
    TkvSlideElement* E = Items(I);
    // A new copy for each element, so whatever ContextMenu does with it, the next hit test still
    // uses the original point.
    TPointF P = Point;
    if (ElementUnderPoint(E, Point, E->Rotation()) && E->ContextMenu(P, Menu)) return true;
  }
  return false;
}

bool TkvSlideElementList::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Keys have no position, so neither a renderer nor a hit test is needed; the elements themselves
  // decide, last to first, until one takes the key.
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Items(I)->KeyDown(Key, Shift)) return true;
  return false;
}

bool TkvSlideElementList::InsertText(const String& Text) {
  // Same order as for keys: the text goes to one element at most, and false tells the caller that
  // none took it.
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Items(I)->InsertText(Text)) return true;
  return false;
}

void TkvSlideElementList::DragLeave() {
  // Sent to all elements, since the slide does not track which of them the drag was over.
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DragLeave();
}

bool TkvSlide::KeyDown(uint16_t& Key, TShiftState Shift) { return FElementList->KeyDown(Key, Shift); }

bool TkvSlide::ContextMenu(TPointF Point, TPopupMenu* Menu) { return FElementList->ContextMenu(Point, Menu); }

bool TkvSlide::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FElementList->MouseDown(Button, Shift, Point, Cursor);
}

bool TkvSlide::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FElementList->MouseMove(Shift, Point, Cursor);
}

bool TkvSlide::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FElementList->MouseUp(Button, Shift, Point, Cursor);
}

void TkvSlide::DragLeave() { FElementList->DragLeave(); }

bool TkvSlide::InsertText(const String& Text) { return FElementList->InsertText(Text); }

// ---------------------------------------------------------------------------------------------
// Hit testing, sizers and range selection
// ---------------------------------------------------------------------------------------------

TkvSlideElement* TkvSlide::GetElementAtPoint(TPointF pt, bool WantStatic) {
  // The point becomes a square of one unit, because IntersectsWith works on rectangles.
  const TRectF Square(pt.X, pt.Y, pt.X + 1, pt.Y + 1);
  // The cheap tests first: most elements lie away from the point.
  auto Qualifies = [&](TkvSlideElement* E) {
    // The slide's background can never be picked, and an audio element without a resource has
    // nothing to click on.
    if (E->UID() == u"BACKGROUND" || (E->UID() == u"AUDIO" && !E->AnyPainterHasResource())) return false;
    if (!E->IntersectsWith(Square) && !E->HitTestContent(pt)) return false;
    return !E->Hidden() && (WantStatic || !E->StaticElement());
  };
  auto Search = [&](const TkvSlideElementType* Only) -> TkvSlideElement* {
    // A null Only admits every type; otherwise the last qualifying element of that type wins.
    for (int32_t I = FElementList->Count() - 1; I >= 0; --I) {
      TkvSlideElement* E = FElementList->Items(I);
      if ((!Only || E->ElementType() == *Only) && Qualifies(E)) return E;
    }
    return nullptr;
  };
  // Audio icons and comments lie above whatever they are placed on.
  const TkvSlideElementType Audio = etAudio, Comment = etComment;
  // Only the topmost qualifying audio element is considered, and it gets priority only with a
  // resource in its foreground. Without one it can still be found by the general search at the
  // end.
  if (TkvSlideElement* E = Search(&Audio); E && E->ForegroundPainter() && E->ForegroundPainter()->Resource()) return E;
  if (TkvSlideElement* E = Search(&Comment)) return E;
  return Search(nullptr);
}

TkvSlideElementSizer TkvSlide::GetSizerAtPoint(TPointF pt, TkvSlideElement*& Element) {
  // Cleared first so that a result of esNone never leaves the caller with an element from an
  // earlier call.
  Element = nullptr;
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->RendererContext()) return esNone;
  // Scaling keeps the grab area in step with the window: a scale of 0.5 gives 2 units to each side
  // of a handle, a scale of 2 gives 8.
  const float Tolerance = 4 * WindowScale();
  auto Near = [Tolerance](const TPointF& P, float X, float Y) {
    return std::fabs(P.X - X) <= Tolerance && std::fabs(P.Y - Y) <= Tolerance;
  };
  for (int32_t I = FElementList->Count() - 1; I >= 0; --I) {
    TkvSlideElement* E = FElementList->Items(I);
    // Sizers belong to selected elements that are not being edited. Audio, hidden and static
    // elements are passed over even when selected.
    if (!E->Selected() || E->Focused() || E->ElementType() == etAudio || E->Hidden() || E->StaticElement()) continue;
    const bool Inside = E->HitTestContent(pt);
    // A shape in point editing is reshaped by its own handles: a press on one is the shape's
    // (the editor hands the gesture to it, as for a handle of a content); elsewhere on it the
    // shape is only moved. Answering a move over a handle too would drag the whole element
    // where the user takes a point.
    if (E->ShapeEditPointsMode()) {
      if (!Inside) return esNone;
      return E->ShapeHandleAtPoint(pt) ? esHandle : esMove;
    }
    TkvVectorRectF R = E->ScreenDims();
    // The point in the element's unturned frame.
    const TPointF P = R.GetAnglePt(TurnBack(E->Rotation()), pt);
    if (Inside)
      R = TkvVectorRectF(R.Left - Tolerance, R.Top - Tolerance, R.GetRight() + Tolerance, R.GetBottom() + Tolerance);
    const TRect Whole = R.ToRect();
    const float W = float(Whole.Width()), H = float(Whole.Height());
    const float Left = R.Left, Top = R.Top, Right = R.GetRight(), Bottom = R.GetBottom();
    // The order settles overlaps: corners come before the edge centres. On an element 6 wide with
    // a tolerance of 4, a point 1 from the left along the top is near both the corner at 0 and the
    // centre at 3, and the corner wins.
    const struct {
      float X, Y;
      TkvSlideElementSizer Sizer;
    } Handles[] = {
        {Left, Top, esTopLeft},
        {Left, Bottom, esBottomLeft},
        {Right, Bottom, esBottomRight},
        {Right, Top, esTopRight},
        {Left + W / 2, Top, esTopCenter},
        {Left + W / 2, Bottom, esBottomCenter},
        {Left, Top + H / 2, esLeftCenter},
        {Right, Top + H / 2, esRightCenter},
    };
    TkvSlideElementSizer Result = esNone;
    for (const auto& Handle : Handles)
      if (Near(P, Handle.X, Handle.Y)) {
        Result = Handle.Sizer;
        break;
      }
    if (Result == esNone) {
      // The rotate icon is tried only after the handles, against the same turned-back point. Its
      // right and bottom edges do not count as inside.
      const TkvVectorRectF Icon = E->RotateIconRect();
      if (!Icon.IsEmpty() && P.X >= Icon.Left && P.X < Icon.GetRight() && P.Y >= Icon.Top && P.Y < Icon.GetBottom())
        Result = esRotate;
    }
    // Moving comes last, so handles and the rotate icon keep precedence where they lie over the
    // content.
    if (Result == esNone && Inside) Result = esMove;
    if (!Inside) Result = RotateSizer(Result, E->Rotation());
    if (Result != esNone) {
      Element = E;
      return Result;
    }
  }
  return esNone;
}

TkvSlideElementSizer TkvSlide::RotateSizer(TkvSlideElementSizer Sizer, int32_t Rotation) {
  // Values below esTopLeft are not directions and pass through. The arithmetic below needs the
  // eight directional sizers to be consecutive, starting at esTopLeft.
  if (Sizer < esTopLeft) return Sizer;
  // |Rotation| in 64 bits: the most negative angle has no 32-bit magnitude.
  const int64_t Magnitude = std::llabs(int64_t(Rotation));
  // Rounds to the nearest eighth of a turn: 22 degrees gives 44 / 45 = 0 steps, 23 gives 1 and 90
  // gives 2. At 350 the division yields 8, which the last remainder brings back to 0.
  int64_t Steps = ((Magnitude % 360 + 22) / 45) % 8;
  if (Rotation <= 0) Steps = -Steps;
  const int64_t Position = int64_t(Sizer) - int64_t(esTopLeft);
  // Adding 8 before the final remainder wraps negative positions: position 0 less 2 steps becomes
  // 6, not -2.
  return TkvSlideElementSizer(int64_t(esTopLeft) + (((Position - Steps) % 8) + 8) % 8);
}

void TkvSlide::SelectElementsInRange(TPointF pt1, TPointF pt2) {
  if (!ShowController()) return;
  // The corners are sorted, so the user may drag the range in any direction.
  const TRectF Range(std::min(pt1.X, pt2.X), std::min(pt1.Y, pt2.Y), std::max(pt1.X, pt2.X), std::max(pt1.Y, pt2.Y));
  BeginUndoLog(true, GenericSelectionUndoTag, u"Element Selection");
  try {
    for (int32_t I = FElementList->Count() - 1; I >= 0; --I) {
      TkvSlideElement* E = FElementList->Items(I);
      // These elements are skipped rather than unselected, so their present selection stays as it
      // is.
      if (E->Hidden() || E->ElementType() == etComment || E->UID() == u"BACKGROUND") continue;
      if (E->UID() == u"AUDIO" && !E->AnyPainterHasResource()) continue;
      // Each call starts from the bookmarked selection, not the current one, so repeated calls
      // during a drag do not toggle back and forth. An element bookmarked as selected is
      // unselected while the range touches it, and selected again once the range shrinks away.
      E->SetSelected(E->IntersectsWith(Range) ? !E->BookMarkSelected() : E->BookMarkSelected());
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// ---------------------------------------------------------------------------------------------
// Diagnostic dump
// ---------------------------------------------------------------------------------------------

void TkvSlide::DebugInspect(const Ref<IKVDebugWriter>& Writer) {
  String Title, Content;
  int32_t TextStyle = 0;
  GetMainText(Title, Content, TextStyle);
  // A local copy of the section names. It is handed over by pointer and has to outlive the
  // writing, which it does by living until the function returns.
  TStringList Sections;
  for (const String& Section : FCheckForChangeSections) Sections.Add(Section);
  Writer->BeginObject(u"");
  Writer->Prop(u"BookMarkValid", FBookMarkValid);
  Writer->Prop(u"CheckForChangeSections", static_cast<TObject*>(&Sections));
  Writer->Prop(u"Content", Content);
  Writer->Prop(u"Destroying", FDestroying);
  Writer->Prop(u"Duration", double(FDuration));
  Writer->Prop(u"FirstSlide", FFirstSlide);
  Writer->Prop(u"ForceBookMark", FForceBookMark);
  Writer->Prop(u"ForcePrepare", FForcePrepare);
  Writer->Prop(u"Hidden", FHidden);
  Writer->Prop(u"InDuplicateText", FInDuplicateText);
  Writer->Prop(u"IsModifiedTheme", FIsModifiedTheme);
  Writer->Prop(u"LayoutFlag", FLayoutFlag);
  Writer->Prop(u"LayoutRev", double(FLayoutRev.Peek()));
  Writer->Prop(u"LockPaintCount", FLockPaintCount);
  Writer->Prop(u"MaintainSpacing", FMaintainSpacing);
  Writer->Prop(u"MasterSlide", static_cast<TObject*>(FMasterSlide));
  Writer->Prop(u"PlayBackBookMark", double(FPlayBackBookMark));
  Writer->Prop(u"Progress", double(FProgress));
  // The slide has no reset to its theme yet, so none is ever under way.
  Writer->Prop(u"Resetting", false);
  // A double holds whole numbers exactly only up to 2 to the power of 53.
  Writer->Prop(u"RowID", double(FRowID));
  Writer->Prop(u"Selected", FSelected);
  Writer->Prop(u"Showing", FShowing);
  Writer->Prop(u"SlideAdvanceStarted", FSlideAdvanceStarted);
  Writer->Prop(u"SlideStartPosSet", FSlideStartPosSet);
  Writer->Prop(u"SpoilLayoutRev", FLayoutRev.Spoiled());
  Writer->Prop(u"SpoilThumbRev", FThumbDesiredRev.Spoiled());
  Writer->Prop(u"Style", TextStyle);
  Writer->Prop(u"StyleProperties", static_cast<TObject*>(FStyleProperties.get()));
  Writer->Prop(u"ThemeSlideUID", FThemeSlideUID);
  Writer->Prop(u"ThumbDesiredRev", double(FThumbDesiredRev.Peek()));
  Writer->Prop(u"ThumbRev", double(FThumbRev.load()));
  Writer->Prop(u"Title", Title);
  Writer->Prop(u"UID", Fuid);
  Writer->Prop(u"ViewPercent", double(FViewPercent));
  Writer->Prop(u"WaitingForUserAction", FWaitingForUserAction);
  Writer->Prop(u"WantFixThemeConnection", FWantFixThemeConnection);
  Writer->Prop(u"WantFixThemeElements", FWantFixThemeElements);
  Writer->Prop(u"WantGotoStart", FWantGotoStart, true);
  Writer->EndObject(true);
}

// ---------------------------------------------------------------------------------------------
// Frames and handles of the elements being edited
// ---------------------------------------------------------------------------------------------

void TkvSlide::PaintElementFrames() {
  TkvShowControllerBase* SC = ShowController();
  // Thumbnails show no editing frames. A slide without a controller is not stopped by this test.
  if (SC && SC->DisplayMode() == dmThumbs) return;
  TkvPresentation* P = Presentation();
  const bool ThemeEdit = P && P->IsThemeEdit();
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Hidden() || E->UID() == u"BACKGROUND") continue;
    if (E->UID() == u"AUDIO" && !E->AnyPainterHasResource()) continue;
    // While a theme is edited, every element that gets this far shows its frame. Otherwise it must
    // be selected, or be neither showing nor a shape, so that an element with nothing visible can
    // still be located.
    if (E->Selected() || (!E->IsShowing() && !E->HasShape()) || ThemeEdit) E->PaintSizers();
  }
}
