// The show controller's input: what the host window passes on. In the editor a press selects,
// starts a rubber band or grabs a handle, a move beyond the drag threshold moves, sizes or
// turns the selection (Alt clones it first), a quick second click enters an element, and the
// keys leave, delete or nudge the selection. In every other mode the slide gets the input.
#include <cmath>

#include "FMX.DragDrop.h"
#include "KV.Globals.h"
#include "LM.Presentations.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowController.h"
#include "System.Clock.h"

namespace {

// Output pixels the mouse moves (times the window scale) before a press turns into a drag.
constexpr float DragThreshold = 6;
// The longest second press that still enters the element it selected.
constexpr uint32_t FocusClickMs = 400;

// The text formats a drop onto an element may carry: plain and Unicode text.
constexpr uint16_t cfText = 1, cfUnicodeText = 13;

// The controller's update batch, closed also on failure.
class TBatch {
 public:
  // O must not be null and must outlive the batch; it is neither checked nor owned. Batches are
  // declared before the selection updates they enclose, so destruction in reverse order ends the
  // selection update while the batch is still open.
  explicit TBatch(TkvBeginEndObject* O) : FObject(O) { O->BeginUpdate(); }
  ~TBatch() { FObject->EndUpdate(); }
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

 private:
  TkvBeginEndObject* FObject;
};

// A selection change of the presentation: one undo step, closed also on failure.
class TSelectionUpdate {
 public:
  // P may be null, for a slide without a presentation; then neither the begin nor the end is
  // called.
  TSelectionUpdate(TkvPresentation* P, const String& Caption, bool CheckDeleteObsolete = false)
      : FPresentation(P), FCheckDeleteObsolete(CheckDeleteObsolete) {
    if (P) P->BeginSelectionUpdate(false, Caption);
  }
  ~TSelectionUpdate() {
    if (FPresentation) FPresentation->EndSelectionUpdate(FCheckDeleteObsolete);
  }
  TSelectionUpdate(const TSelectionUpdate&) = delete;
  TSelectionUpdate& operator=(const TSelectionUpdate&) = delete;

 private:
  TkvPresentation* FPresentation;
  bool FCheckDeleteObsolete;
};

// The element's gaining-focus mark, cleared also on failure.
class TGainingFocus {
 public:
  // The mark lasts for the guard's scope only, so E must survive whatever is called inside it.
  explicit TGainingFocus(TkvSlideElement* E) : FElement(E) { E->SetGainingFocus(true); }
  ~TGainingFocus() { FElement->SetGainingFocus(false); }
  TGainingFocus(const TGainingFocus&) = delete;
  TGainingFocus& operator=(const TGainingFocus&) = delete;

 private:
  TkvSlideElement* FElement;
};

bool ThemeEdited(TkvSlide* Slide) {
  TkvPresentation* P = Slide->Presentation();
  return P && P->IsThemeEdit();
}

bool IsModifierKey(uint16_t Key) { return Key == vkShift || Key == vkControl || Key == vkMenu; }

// Move wins when both bits are set; an effect with neither bit becomes None, which DragOver also
// reads as a refusal.
TDragOperation EffectToOperation(uint32_t Effect) {
  if (Effect & DragEffectMove) return TDragOperation::Move;
  if (Effect & DragEffectCopy) return TDragOperation::Copy;
  return TDragOperation::None;
}

}  // namespace

// --- Mouse ------------------------------------------------------------------------------------

bool TkvShowController::MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor,
                                  bool aFromContextMenu) {
  TkvShowControllerLock L(this);
  // A press replayed for a context menu runs the same selection code but does not count as a held
  // button.
  FMouseDown = !aFromContextMenu;
  TkvSlide* Slide = CurrentSlide();
  if (!Slide || !Renderer()) return false;
  if (FDisplayMode != dmEdit) return Slide->MouseDown(Button, Shift, pt, Cursor);

  FClickPoint = FMouseDownPos = FMouseMovePos = pt;
  // Holds the tick of the press until MouseUp overwrites it with the length of the press.
  FMouseDownTime = ClockTicks();
  FMouseCanDrag = false;
  FMouseCaptureElement = nullptr;
  FMouseDownElement = nullptr;
  FMouseCanFocus = false;
  FMouseHighlight = false;
  // Only a left press can grab a sizer. Any other button gets esNone and so goes straight to
  // selecting.
  FMouseSizer = Button == mbLeft ? Slide->GetSizerAtPoint(pt, FMouseDownElement) : esNone;
  Slide->BookMarkElements();

  // The result of the first lookup takes precedence; the second, with true, is asked only when the
  // first finds nothing.
  TkvSlideElement* Element = Slide->GetElementAtPoint(pt, false);
  if (!Element) Element = Slide->GetElementAtPoint(pt, true);

  // Grabbing a sizer leaves the selection as it is and returns before any selection update is
  // opened. A handle is excluded because the element itself must get that press, further down.
  if (FMouseSizer != esNone && FMouseSizer != esHandle) {
    if (!FMouseDownElement && Element && !Element->StaticElement()) FMouseDownElement = Element;
    Cursor = SizerToCursor(FMouseSizer);
    FMouseCanDrag = Button == mbLeft;
    return true;
  }

  bool Result = false;
  TBatch B(this);
  TkvPresentation* P = Slide->Presentation();
  TSelectionUpdate SU(P, u"Element Selection");
  if (Element) {
    const bool Static = Element->StaticElement();
    if (!Static) FMouseDownElement = Element;
    // A focused element, a shape in point editing or a handle captures the mouse.
    const bool PointEditing = Element->ShapeEditPointsMode();
    if (!Static && (FMouseSizer == esHandle || (Element->Selected() && (Element->Focused() || PointEditing)))) {
      FMouseCaptureElement = Element;
      Result = Element->MouseDown(Button, Shift, pt, Cursor);
      // A grabbed handle counts as dragging at once, without the threshold. The moves go to the
      // captured element, so the flag matters in MouseUp, which ends the drag.
      FMouseDragging = Result && FMouseSizer == esHandle;
      // With the mouse captured, MouseMove never reaches the drag code; here the flag keeps
      // KeyDown from handling Escape and Delete while the button is down.
      FMouseCanDrag = Element->HasShape() && Element->Selected() && Button == mbLeft;
    } else {
      Result = MouseSelectElement(Button, Shift, pt, Cursor, Element, true);
      if (!Static) {
        // Read after MouseSelectElement, so this is the state the click has produced. If the click
        // selected the element and the static one below is unselected, the two differ and the
        // static one is toggled to match.
        const bool WasSelected = Element->Selected();
        // A static element under the click follows the clicked one.
        TkvSlideElement* Below = Slide->GetElementAtPoint(pt, true);
        // The added ssShift makes the call toggle this one element; without it SelectSingleElement
        // could drop the element just clicked. Primary is false so that the drag and focus flags
        // stay those of the clicked element.
        if (Below && Below->StaticElement() && Below->Selected() != WasSelected)
          MouseSelectElement(Button, Shift + TShiftState{ssShift}, pt, Cursor, Below, false);
      }
    }
  } else {
    Slide->StopMediaPreview();
    Slide->UnFocusElements();
    // With Shift held the present selection survives the press on empty ground, and the rubber
    // band starts on top of it.
    if (!Shift.Contains(ssShift)) {
      if (Slide->ElementList()->SelectedCount() > 0) {
        TSelectionUpdate Unselect(P, u"Selection");
        Slide->UnSelectElementsLow(false);
      } else {
        Slide->UnSelectElementsLow(false);
      }
    }
    // Taken a second time because the deselection above may have changed the elements since the
    // first bookmark.
    Slide->BookMarkElements();
    FMouseHighlight = Button == mbLeft;
  }
  return Result;
}

bool TkvShowController::MouseSelectElement(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor,
                                           TkvSlideElement* Element, bool Primary) {
  TkvSlide* Slide = CurrentSlide();
  if (!Slide || !Element) return false;
  TSelectionUpdate SU(Slide->Presentation(), u"Selection");
  const bool Static = Element->StaticElement();
  if (!Element->Selected()) {
    Slide->StopMediaPreview();
    Slide->UnFocusElements();
  }
  // Shift toggles, a plain press on an unselected element selects it alone, and a plain press on a
  // selected one keeps the whole selection, so that several elements can be dragged together.
  if (Shift.Contains(ssShift)) {
    Element->SetSelected(!Element->Selected());
  } else if (!Element->Selected()) {
    Slide->SelectSingleElement(Element);
  } else if (Primary) {
    // Armed only when the element was already selected before this press. The first click
    // therefore just selects, and the second one can enter the element in MouseUp.
    FMouseCanFocus = !Static && Element->CanFocus();
    FMouseCanDBLClickFocus = !Static && Element->CanDBLClickFocus();
  }
  bool Result = false;
  // A double click goes into the element only while it is the sole selection.
  if (!Static && Element->Selected() && Element->WantDBLClick() && Shift.Contains(ssDouble) &&
      Slide->ElementList()->SelectedCount() == 1)
    Result = Element->MouseDown(Button, Shift, pt, Cursor);
  // Tested after the selection has changed: a Shift press that has just deselected the element
  // cannot start a drag.
  if (Primary) FMouseCanDrag = Element->Selected() && !Static && Button == mbLeft;
  return Result;
}

bool TkvShowController::MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor) {
  if (TkvShowResource* R = FWantDragResource) {
    // The drag runs its own loop; the controller is not locked meanwhile.
    FWantDragResource = nullptr;
    // The field is cleared before this call, so a mouse move arriving while the drag's loop runs
    // does not start the drag again.
    R->DoDrag();
    return false;
  }
  TkvShowControllerLock L(this);
  TkvSlide* Slide = CurrentSlide();
  if (!Slide || !Renderer()) return false;
  // The capture comes before the mode test, so an element that took the press gets every move
  // until it is released.
  if (FMouseCaptureElement) return FMouseCaptureElement->MouseMove(Shift, pt, Cursor);
  if (FDisplayMode != dmEdit) return Slide->MouseMove(Shift, pt, Cursor);

  bool Result = false;
  bool FirstMove = false;
  // At a window scale of 2 the limit is 12: a move by (8, 8) is about 11.3 long and is still a
  // click, (9, 9) is about 12.7 and starts the drag. Once started, the drag goes on even if the
  // mouse returns inside the limit.
  if (FMouseCanDrag && !FMouseDragging &&
      std::hypot(pt.X - FClickPoint.X, pt.Y - FClickPoint.Y) > DragThreshold * FWindowScale) {
    FMouseDragging = true;
    FirstMove = true;
    Result = true;
  }
  if (FMouseDragging) {
    // A press that became a drag must not enter the element when the button goes up.
    FMouseCanFocus = false;
    // The whole way from the press, not the step since the last move: pressed at (100, 100), moves
    // to (130, 90) and (140, 90) give (30, -10) and then (40, -10).
    const TPointF Distance(pt.X - FMouseDownPos.X, pt.Y - FMouseDownPos.Y);
    if (FMouseSizer == esNone || (FMouseSizer == esMove && Slide->ElementList()->SelectedCountValid() > 0)) {
      // Alt counts only on the move that starts the drag; pressing it later clones nothing. The
      // undo log opened here stays open until MouseUp, so cloning and the moves after it fall into
      // the same log.
      if (FirstMove && Shift.Contains(ssAlt)) {
        Slide->BeginUndoLog(false, u"sl-clone-elements", u"Clone");
        FCloningElements = true;
        Slide->CloneSelectedElements();
      }
      Slide->MoveSelectedElements(Distance, !Shift.Contains(ssCtrl));
    } else if (FMouseSizer == esRotate) {
      Slide->RotateSelectedElements(Distance, FMouseSizer, Shift);
    } else {
      Slide->SizeSelectedElements(Distance, FMouseSizer, Shift);
    }
    Result = true;
  }
  // Kept so that KeyDown and KeyUp can repeat the last move when a modifier changes.
  FMouseMovePos = pt;
  if (FMouseHighlight) {
    Slide->SelectElementsInRange(FMouseDownPos, FMouseMovePos);
    Paint();
    return true;
  }
  TkvSlideElement* Owner = nullptr;
  const TkvSlideElementSizer Sizer = Slide->GetSizerAtPoint(pt, Owner);
  if (Sizer != esNone) Cursor = SizerToCursor(Sizer);
  // Hover of the elements, while no drag is possible.
  if ((Sizer == esNone || Sizer == esHandle) && !FMouseCanDrag && !ThemeEdited(Slide))
    Result = Slide->MouseMove(Shift, pt, Cursor);
  return Result;
}

bool TkvShowController::MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) {
  TkvShowControllerLock L(this);
  FMouseDown = false;
  TkvSlide* Slide = CurrentSlide();
  // Closes the log opened in MouseMove. It stands before the early returns so that a missing
  // renderer or another mode does not leave it open.
  if (FCloningElements) {
    FCloningElements = false;
    if (Slide) Slide->EndUndoLog();
  }
  FMouseDownElement = nullptr;
  if (!Slide || !Renderer()) return false;
  if (FDisplayMode != dmEdit) return Slide->MouseUp(Button, Shift, pt, Cursor);

  bool Result = false;
  if (TkvSlideElement* Capture = FMouseCaptureElement) {
    Result = Capture->MouseUp(Button, Shift, pt, Cursor);
    FMouseCaptureElement = nullptr;
  }
  if (FMouseDragging) {
    FMouseDragging = false;
    // The slide's size limits were held back while the selection moved.
    if (IsUpdateFlagSet(scuSlideMinMaxChanged)) SlideMinMaxChanged(false);
    Result = true;
  }
  FMouseCanDrag = false;

  if (Button == mbLeft) {
    // From here on the field is a duration: pressed at tick 1000 and released at 1300 it is 300,
    // within the 400 allowed. It measures how long the button was held, not the gap between two
    // clicks.
    FMouseDownTime = ClockTicks() - FMouseDownTime;
    TkvSlideElement* E = Slide->GetElementAtPoint(pt, true);
    if (E && E->Selected() && !E->StaticElement() &&
        ((FMouseCanFocus && E->CanFocus() && FMouseDownTime <= FocusClickMs) ||
         (FMouseCanDBLClickFocus && E->CanDBLClickFocus() && Shift.Contains(ssDouble)))) {
      TBatch B(this);
      TSelectionUpdate SU(Slide->Presentation(), u"Element Selection");
      // A handler that returns true has taken over the editing, and the selection and focus stay
      // untouched here.
      if (!(OnEditElement && OnEditElement(this, E))) {
        {
          // The mark covers just the deselection, letting E tell it from a real loss of selection,
          // as the focus follows directly.
          TGainingFocus G(E);
          Slide->UnSelectElementsLow(false);
        }
        E->SetFocused(true);
        E->SetSelected(true);
        // The press and release are repeated for the element now that it has the focus, since it
        // did not get the originals. Both results are taken separately so that MouseUp runs even
        // when MouseDown returns true.
        const bool Down = E->MouseDown(Button, Shift, pt, Cursor);
        const bool Up = E->MouseUp(Button, Shift, pt, Cursor);
        Result = Down || Up;
      }
    }
  }
  FMouseHighlight = false;
  FMouseSizer = esNone;
  FMouseCanFocus = false;
  return Result;
}

// --- Keys -------------------------------------------------------------------------------------

void TkvShowController::KeyDown(uint16_t& Key, TShiftState Shift) {
  TkvShowControllerLock L(this);
  FShiftState = Shift;
  TkvSlide* Slide = CurrentSlide();
  if (!Slide || !Renderer()) return;
  if (FDisplayMode != dmEdit) {
    // Setting Key to 0 tells the caller that the key has been used.
    if (Slide->KeyDown(Key, Shift)) Key = 0;
    return;
  }

  // During a rubber band or a possible drag, Escape, Delete and the element's own keys are
  // skipped; only the arrows and modifiers below still work.
  if (!FMouseHighlight && !FMouseCanDrag) {
    TkvSlideElement* E = Slide->ElementList()->SelectedCount() == 1 ? Slide->SelectedElement() : nullptr;
    // A shape in point editing takes Escape itself, unless its pen has drawn nothing yet.
    const bool PointEditing = E && E->ShapeEditPointsMode();
    const bool PenEmpty = PointEditing && E->ShapePenEditModeEmpty();
    // Escape works in steps: the first leaves a focused element but keeps it selected, the next
    // drops the selection. With nothing selected Key stays set for the caller.
    if (Key == vkEscape && !(PointEditing && !PenEmpty)) {
      {
        TBatch B(this);
        TSelectionUpdate SU(Slide->Presentation(), u"Selection");
        if (E && E->Focused()) {
          Slide->StopMediaPreview();
          Slide->UnFocusElements();
          Key = 0;
        } else if (Slide->ElementList()->SelectedCount() > 0) {
          Slide->UnSelectElementsLow(false);
          Key = 0;
        }
      }
      if (FParentWinResponder) FParentWinResponder->ResetCursor();
      Paint();
      return;
    }
    // While an element is being edited, Delete and Backspace never reach the branch that deletes
    // the selection. A key the element declines goes on to the arrow handling below.
    if (E && (E->Focused() || PointEditing)) {
      if (!(E->IsThemeType() && ThemeEdited(Slide)) && E->KeyDown(Key, Shift)) {
        Key = 0;
        return;
      }
    } else if (Key == vkDelete || Key == vkBack) {
      // This batch is on the slide, not the controller, and holds deletion, theme repair and
      // change report together.
      TBatch B(Slide);
      Slide->DeleteSelectedElements();
      Slide->FixThemeElements();
      Slide->Changed();
      Key = 0;
      return;
    }
  }

  const float Step = Shift.Contains(ssShift) ? 10.0f : 1.0f;
  switch (Key) {
    case vkLeft: Slide->MoveSelectedElements(TPointF(-Step, 0), false); break;
    case vkUp: Slide->MoveSelectedElements(TPointF(0, -Step), false); break;
    case vkRight: Slide->MoveSelectedElements(TPointF(Step, 0), false); break;
    case vkDown: Slide->MoveSelectedElements(TPointF(0, Step), false); break;
    default: break;
  }
  // FLastKey filters the repeats of a held modifier, so the move is replayed once per press; KeyUp
  // resets it.
  if (IsModifierKey(Key) && Key != FLastKey) {
    FLastKey = Key;
    // Snapping and constraints follow the modifier at once, without a mouse move.
    if (FMouseCanDrag) {
      TCursor Cursor = crDefault;
      MouseMove(Shift, FMouseMovePos, Cursor);
    }
  }
}

void TkvShowController::KeyUp(uint16_t& Key, TShiftState Shift) {
  FShiftState = Shift;
  if (!IsModifierKey(Key)) return;
  if (FMouseCanDrag) {
    TCursor Cursor = crDefault;
    // Replayed with the modifier already gone from Shift, so the drag drops its effect at once.
    MouseMove(Shift, FMouseMovePos, Cursor);
  }
  FLastKey = 0;
}

// --- Menu, focus, the text's reports ----------------------------------------------------------

bool TkvShowController::ContextMenu(TPointF pt, TPopupMenu* ContextPopup) {
  TkvShowControllerLock L(this);
  TkvSlide* Slide = CurrentSlide();
  if (!Slide || FDisplayMode != dmEdit || !Renderer()) return true;
  return Slide->ContextMenu(pt, ContextPopup);
}

void TkvShowController::KillFocus() {
  if (FDisplayMode != dmEdit) return;
  {
    TkvShowControllerLock L(this);
    TkvSlide* Slide = CurrentSlide();
    // With nothing selected there is nothing to leave, and the repaint is skipped too.
    if (!Slide || Slide->ElementList()->SelectedCount() == 0) return;
    // A controller that is going has given its message handle up: the elements still leave
    // their editing, but the changes are not announced.
    if (FDestroying) BeginUpdate();
    {
      TSelectionUpdate SU(Slide->Presentation(), u"Selection", true);
      Slide->StopMediaPreview();
      Slide->UnFocusElements();
      Slide->UnSelectElementsLow(false);
    }
    if (FDestroying) {
      // The flags must go before EndUpdate, which would otherwise find the collected changes still
      // pending.
      ClearUpdateFlags();
      EndUpdate();
      return;
    }
  }
  // Painting waits until the block above has released the lock.
  Paint();
}

void TkvShowController::MisspelledWordRightClicked(TObject* Sender, const String& MisspelledWord,
                                                   int32_t MisspelledWordIndex, TPopupMenu* ContextPopup) {
  if (OnMisspelledWordRightClick) OnMisspelledWordRightClick(Sender, MisspelledWord, MisspelledWordIndex, ContextPopup);
}

void TkvShowController::MouseChangeBegin() {
  // Repeated begins collapse into one: two calls here and one MouseChangeEnd give a single
  // ChangeBegin and a single ChangeEnd.
  if (FInMouseChange) return;
  ChangeBegin();
  FInMouseChange = true;
}

void TkvShowController::MouseChangeEnd() {
  if (!FInMouseChange) return;
  FInMouseChange = false;
  ChangeEnd();
}

TComponent* TkvShowController::GetDragStartControl() {
  return OnGetDragStartControl ? OnGetDragStartControl(this) : nullptr;
}

// --- Drops ------------------------------------------------------------------------------------

TkvSlideElement* TkvShowController::DropElementAt(TkvSlide* Slide, TPointF Point) {
  TkvSlideElement* E = Slide->GetElementAtPoint(Point, true);
  // An element that cannot be edited counts as no target at all.
  return E && E->CanEdit() ? E : nullptr;
}

void TkvShowController::DragEnter(const Ref<IkvDataObject>& DataObject, TPointF) {
  // A drop ends a drag without DragLeave: the new drag replaces what the last one left.
  FDragDataObject = nullptr;
  if (FDisplayMode != dmEdit || !CurrentSlide() || !DataObject) return;
  // Only data with one of these formats is kept; a null FDragDataObject makes DragOver and
  // DragLeave ignore the drag.
  if (DataObject->IsValidType(std::vector<uint16_t>{cfText, cfUnicodeText, ClipboardFormatRTF()}))
    FDragDataObject = DataObject;
}

void TkvShowController::DragOver(const Ref<IkvDataObject>& DataObject, TPointF Point, TDragOperation& Operation) {
  // The elements' geometry and text are the prepare thread's under the lock.
  TkvShowControllerLock L(this);
  TkvSlide* Slide = CurrentSlide();
  if (FDisplayMode != dmEdit || !Slide || !FDragDataObject || !Renderer()) return;
  TkvSlideElement* Caret = nullptr;
  if (TkvSlideElement* E = DropElementAt(Slide, Point)) {
    uint32_t Effect = DragEffectNone;
    E->DragOver(DataObject ? DataObject.get() : FDragDataObject.get(), Point, Effect);
    Operation = EffectToOperation(Effect);
    // An element that takes the drop and shows a caret shows where the text would go.
    if (Operation != TDragOperation::None && E->WantCaret()) Caret = E;
  }
  // Also called with null, which removes the caret once the mouse has left an accepting element.
  SetDragCaretUnderLock(Caret);
}

void TkvShowController::DragDrop(const Ref<IkvDataObject>& DataObject, TPointF Point) {
  TkvShowControllerLock L(this);
  TkvSlide* Slide = CurrentSlide();
  if (FDisplayMode != dmEdit || !Slide) return;
  // Removed before the remaining checks, so the caret disappears even when the drop reaches no
  // element.
  SetDragCaretUnderLock(nullptr);
  if (!Renderer()) return;
  IkvDataObject* D = DataObject ? DataObject.get() : FDragDataObject.get();
  if (!D) return;
  if (TkvSlideElement* E = DropElementAt(Slide, Point)) E->DragDrop(D, Point);
}

void TkvShowController::DragLeave() {
  TkvShowControllerLock L(this);
  TkvSlide* Slide = CurrentSlide();
  if (FDisplayMode != dmEdit || !Slide || !FDragDataObject) return;
  FDragDataObject = nullptr;
  SetDragCaretUnderLock(nullptr);
  Slide->DragLeave();
}

// The drag methods call this with the lock already held, so the lock has to allow the same thread
// to take it again.
void TkvShowController::SetDragCaretUnderLock(TkvSlideElement* Value) {
  // The render thread paints the drop caret under the lock.
  TkvShowControllerLock L(this);
  SetDragCaretElement(Value);
}
