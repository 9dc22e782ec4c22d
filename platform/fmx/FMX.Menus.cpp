/*
 * Draws and runs menus in pop-up forms, for pop-up menus and for the menu bar, and finds items by
 * shortcut. Popup and OpenItem each put a TMenuSession on the stack; its Run opens a TMenuView per
 * level and blocks in a modal loop until an item is chosen or the menu ends, and the caller clicks
 * the item only after that. Views and forms pass mouse and keys to the session, which opens and
 * closes the levels. Code run in that loop may free items, their container or the bar, so free
 * notifications and flags are checked before any of them is touched again.
 */
#include "FMX.Menus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Styles.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

namespace {

constexpr float RowHeight = 22;
constexpr float SeparatorHeight = 8;
constexpr float Gutter = 24;       // the check mark's column
constexpr float ArrowColumn = 18;  // the sub-menu arrow's column
constexpr float ShortCutGap = 24;
constexpr float BarItemExtra = 16;
constexpr TAlphaColor MenuBack = 0xFFF2F2F2;
constexpr TAlphaColor MenuBorder = 0xFFCCCCCC;
constexpr TAlphaColor MenuHighlight = 0xFF91C9F7;
constexpr TAlphaColor MenuText = 0xFF1B1B1B;
constexpr TAlphaColor MenuDisabledText = 0xFF8C8C8C;

// Direct children only, in child order; other children, such as the parts of an item's look, are
// skipped. The list is a snapshot, so it does not follow items added or freed later.
std::vector<TMenuItem*> MenuItemsOf(const TFmxObject* Container) {
  std::vector<TMenuItem*> R;
  for (TFmxObject* O : Container->Children())
    if (auto* I = dynamic_cast<TMenuItem*>(O)) R.push_back(I);
  return R;
}

// A row's two columns: the caption before its first tab, and the part after the tab (a
// caption with a tab draws that part right-aligned, where shortcuts go), else the shortcut.
void SplitCaption(const TMenuItem& I, String& Left, String& Right) {
  Left = I.DisplayText();
  const size_t Tab = Left.find(u'\t');
  if (Tab != String::npos) {
    // Copied before Left is cut at the tab. "Open\tCtrl+O" gives "Open" and "Ctrl+O", and the
    // item's own ShortCut is then not shown.
    Right = Left.substr(Tab + 1);
    Left.resize(Tab);
  } else {
    Right = I.ShortCut() != 0 ? ShortCutToText(I.ShortCut()) : String();
  }
}

// Decides whether an item counts as a sub-menu or as something to click. Hidden children do not
// count, so an item whose sub-items are all hidden is clicked like a plain one.
bool HasVisibleItems(const TFmxObject* Container) {
  for (TMenuItem* I : MenuItemsOf(Container))
    if (I->Visible()) return true;
  return false;
}

// The one test for what keys, mouse and shortcuts may pick; a disabled item still gets a row.
bool Choosable(const TMenuItem* I) { return I->Visible() && I->Enabled() && !I->IsSeparator(); }

// Folds a to z only, so accelerators outside that range must match exactly.
char16_t UpperChar(char16_t C) {
  if (C >= u'a' && C <= u'z') return char16_t(C - u'a' + u'A');
  return C;
}

void MenuFont(TFont* F) {
  F->SetFamily(u"DejaVu Sans");
  F->SetSize(12);
}

// Measured without wrapping and rounded up, so a column made this wide does not cut the text's
// last fraction.
float TextWidthIn(const String& S, TFont* F) {
  if (S.empty()) return 0;
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetText(S);
  L->SetFont(F);
  L->SetWordWrap(false);
  L->SetMaxSize(TTextLayout::MaxLayoutSize);
  L->EndUpdate();
  return std::ceil(L->TextWidth());
}

class TMenuSession;

// One level of an open menu: its items drawn in a column. The level watches its items and
// its container: a freed item leaves its row (the rows close up), and when it was the
// selected one nothing is selected, the next Down or Up stepping on from its place.
class TMenuView : public TControl {
 public:
  TMenuView(TMenuSession* ASession, int32_t ALevel, TFmxObject* AContainer);
  // The rows (visible items) and their rectangles; sets the view's size.
  void Build();
  // Where Down (ADir +1) or Up (-1) steps from: the selected row, else the place of a
  // selected item that was freed, else the start or the end.
  int32_t StepFrom(int32_t ADir) const;
  int32_t RowAt(float Y) const;
  int32_t RowOf(const TMenuItem* I) const;
  TRectF RowRect(int32_t Row) const { return FRects[size_t(Row)]; }
  TMenuItem* Row(int32_t Row) const { return FRows[size_t(Row)]; }
  int32_t RowCount() const { return int32_t(FRows.size()); }
  int32_t Selected() const { return FSelected; }
  void SetSelected(int32_t Row);
  TFmxObject* Container() const { return FContainer; }

  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  void Paint() override;
  void FreeNotification(TObject* AObject) override;

 private:
  // The rows' rectangles and the view's size (and its form's) from the rows.
  void Layout();

  TMenuSession* FSession;
  int32_t FLevel;
  TFmxObject* FContainer;  // nullptr once freed
  std::vector<TMenuItem*> FRows;
  std::vector<TRectF> FRects;
  int32_t FSelected = -1;
  // The row a freed selected item held (-1: none): nothing is selected meanwhile.
  int32_t FGap = -1;
  std::unique_ptr<TFont> FFont;
};

// The window around one level. It holds no menu logic: keys and closing are passed to the session
// while Session is set.
class TMenuForm : public TCustomPopupForm {
 public:
  explicit TMenuForm(TComponent* AOwner) : TCustomPopupForm(AOwner) {}
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

  TMenuSession* Session = nullptr;

 protected:
  void DoClose(TCloseAction& CloseAction) override;
};

// One run of a menu, from opening to closing: the open levels, the item chosen.
class TMenuSession {
 public:
  explicit TMenuSession(TMenuBar* ABar = nullptr) : FBar(ABar) {}
  ~TMenuSession() {
    // Freeing the forms follows this body, and a form that closes then must not call back into the
    // session. FLevels and FForms are both walked, though each open level's form is also in
    // FForms.
    for (TLevel& L : FLevels) L.Form->Session = nullptr;
    for (auto& F : FForms) F->Session = nullptr;
  }

  // Opens the items of AContainer against the screen rectangle AAnchor and returns once
  // the menu closed: the item chosen, or nullptr.
  TMenuItem* Run(TFmxObject* AContainer, const TRectF& AAnchor, TPlacement APlacement) {
    OpenLevel(AContainer, AAnchor, APlacement);
    TMenuForm* Root = FLevels.front().Form;
    // Blocks until End or FormClosed sets a modal result. Sub-menus are shown without a modal loop
    // of their own, so this one call covers all levels.
    Root->ShowModal();
    CloseLevelsFrom(0);
    // The choice is read from FChosen and not from the modal result, because ItemGone may have
    // cleared it since.
    return FChosen;
  }
  // -1 / +1: the bar's previous / next item was asked for (Left / Right at the top).
  int32_t Switch() const { return FSwitch; }

  void Cancel() { End(nullptr); }

  // A key for the innermost level; true when the menu used it.
  bool KeyDown(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
    if (FLevels.empty()) return false;
    const size_t Depth = FLevels.size() - 1;
    // Keys go to the innermost level, whichever of the forms received them.
    TMenuView* V = FLevels.back().View;
    const int32_t Sel = V->Selected();
    TMenuItem* Item = Sel >= 0 ? V->Row(Sel) : nullptr;
    switch (Key) {
      case vkDown: V->SetSelected(Step(V, V->StepFrom(+1), +1)); return true;
      case vkUp: V->SetSelected(Step(V, V->StepFrom(-1), -1)); return true;
      case vkHome: V->SetSelected(Step(V, -1, +1)); return true;
      case vkEnd: V->SetSelected(Step(V, V->RowCount(), -1)); return true;
      case vkRight:
        // Right opens a sub-menu first; only at the outermost level of a bar's menu does it move
        // on to the next bar item. Elsewhere it does nothing but is still used up.
        if (Item && Choosable(Item) && HasVisibleItems(Item))
          OpenSub(Depth, true);
        else if (FBar && Depth == 0)
          SwitchBar(+1);
        return true;
      case vkLeft:
        // Left leaves one level at a time, and moves along the bar only from the outermost level.
        if (Depth > 0)
          CloseLevelsFrom(Depth);
        else if (FBar)
          SwitchBar(-1);
        return true;
      case vkEscape:
        if (Depth > 0)
          CloseLevelsFrom(Depth);
        else
          Cancel();
        return true;
      case vkReturn:
      case vkSpace:
        if (Item) Activate(Depth, Item);
        return true;
      default: break;
    }
    // Letters with Ctrl or Alt are not accelerators here and go on to the form's own handling.
    if (Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return false;
    char16_t C = KeyChar;
    // Without a character, a letter or digit key stands for itself, as its key code equals the
    // capital letter or the digit.
    if (C == 0 && ((Key >= u'A' && Key <= u'Z') || (Key >= u'0' && Key <= u'9'))) C = char16_t(Key);
    if (C == 0) return false;
    C = UpperChar(C);
    for (int32_t R = 0; R < V->RowCount(); ++R) {
      TMenuItem* I = V->Row(R);
      // The first match in row order wins, so of two items with the same accelerator the later one
      // cannot be reached by it.
      if (Choosable(I) && UpperChar(I->Accelerator()) == C) {
        V->SetSelected(R);
        Activate(Depth, I);
        return true;
      }
    }
    return false;
  }

  // The mouse is over row ARow of level ALevel.
  void Hover(int32_t ALevel, int32_t ARow) {
    // A view hidden earlier lives on until the session ends, so its level may no longer be open.
    if (size_t(ALevel) >= FLevels.size()) return;
    TMenuView* V = FLevels[size_t(ALevel)].View;
    if (ARow < 0 || !Choosable(V->Row(ARow))) return;
    // The row's sub-menu is open already; going on would close it and open it again at each mouse
    // move.
    if (V->Selected() == ARow && size_t(ALevel) + 1 < FLevels.size()) return;
    // The selection moves first, as OpenSub opens the sub-menu of the selected row. The levels of
    // the row left behind close before that.
    V->SetSelected(ARow);
    CloseLevelsFrom(size_t(ALevel) + 1);
    if (HasVisibleItems(V->Row(ARow))) OpenSub(size_t(ALevel), false);
  }

  // A release over row ARow of level ALevel.
  void Release(int32_t ALevel, int32_t ARow) {
    if (size_t(ALevel) >= FLevels.size() || ARow < 0) return;
    TMenuItem* I = FLevels[size_t(ALevel)].View->Row(ARow);
    // A release on a row with a sub-menu chooses nothing, since Hover has opened it.
    if (Choosable(I) && !HasVisibleItems(I)) End(I);
  }

  // An item of level ALevel was freed (its view dropped its row): a chosen one is not
  // clicked, and a sub-menu of it closes.
  void ItemGone(int32_t ALevel, TMenuItem* AItem) {
    if (FChosen == AItem) FChosen = nullptr;
    const size_t Next = size_t(ALevel) + 1;
    // The sub-menu's own view may have been told first and have dropped its container, so a null
    // container counts as a match too.
    if (Next < FLevels.size() && (FLevels[Next].View->Container() == AItem || !FLevels[Next].View->Container()))
      CloseLevelsFrom(Next);
  }

  // The items of level ALevel were freed with their container: a sub-menu closes, the
  // outermost level ends the menu.
  void ContainerGone(int32_t ALevel) {
    // For the outermost level the flag is set before Cancel, so that OpenItem can tell a freed
    // item from a plain cancel and leaves it alone.
    if (ALevel == 0) {
      FRootGone = true;
      Cancel();
    } else if (size_t(ALevel) < FLevels.size() && FLevels[size_t(ALevel)].View->Container() == nullptr) {
      CloseLevelsFrom(size_t(ALevel));
    }
  }
  // The container of the outermost level was freed while the menu was open.
  bool RootGone() const { return FRootGone; }

  // A level's form was closed from outside: it and the levels inside it go; the
  // outermost one ends the menu.
  void FormClosed(TMenuForm* AForm) {
    for (size_t L = 0; L < FLevels.size(); ++L)
      if (FLevels[L].Form == AForm) {
        if (L == 0) {
          // Marked as ended first, so a later End cannot record a choice. The modal result is set
          // only while the modal loop runs, which it ends.
          FEnded = true;
          if (AForm->FormState().Contains(TFmxFormState::Modal)) AForm->SetModalResult(mrCancel);
          return;
        }
        CloseLevelsFrom(L);
        return;
      }
  }

 private:
  struct TLevel {
    TMenuForm* Form;
    TMenuView* View;
  };

  // Looks for the next choosable row from From in direction Dir, passing over separators and
  // disabled items and going round the ends. With five rows, Down from row 4 tries row 0 next.
  // From itself need not be a row: -1 with +1 starts at row 0, and the row count with -1 starts at
  // the last row.
  static int32_t Step(TMenuView* V, int32_t From, int32_t Dir) {
    const int32_t N = V->RowCount();
    if (N == 0) return -1;
    int32_t R = From;
    for (int32_t K = 0; K < N; ++K) {
      R += Dir;
      if (R >= N) R = 0;
      if (R < 0) R = N - 1;
      if (Choosable(V->Row(R))) return R;
    }
    return From;
  }

  void Activate(size_t ALevel, TMenuItem* I) {
    // Checked again here, since Return and Space pass the selected item without testing it.
    if (!Choosable(I)) return;
    if (HasVisibleItems(I)) {
      TMenuView* V = FLevels[ALevel].View;
      V->SetSelected(V->RowOf(I));
      CloseLevelsFrom(ALevel + 1);
      OpenSub(ALevel, true);
    } else {
      End(I);
    }
  }

  // The direction is stored before the session ends; OpenItem reads it through Switch once Run has
  // returned.
  void SwitchBar(int32_t Dir) {
    FSwitch = Dir;
    End(nullptr);
  }

  void End(TMenuItem* AChosen) {
    // The first ending wins: a cancel after a choice, or a second choice, changes nothing. The
    // levels stay as they are until Run closes them after the modal loop.
    if (FEnded) return;
    FEnded = true;
    FChosen = AChosen;
    if (!FLevels.empty()) FLevels.front().Form->SetModalResult(AChosen ? mrOk : mrCancel);
  }

  // Builds a level but does not show it: Run shows the first one modally, OpenSub the others
  // plainly.
  void OpenLevel(TFmxObject* AContainer, const TRectF& AAnchor, TPlacement APlacement) {
    auto* F = TCommonCustomForm::CreateNew<TMenuForm>(nullptr);
    // FForms owns the form from here on. FLevels only points at it, so a level can close while one
    // of its own event handlers is still running.
    FForms.emplace_back(F);
    F->Session = this;
    // The level number is the count of levels before the push, so it equals the view's index in
    // FLevels.
    auto* V = new TMenuView(this, int32_t(FLevels.size()), AContainer);
    // The parent is set before Build, because the layout hands its size to the form through
    // Parent.
    V->SetParent(F);
    V->Build();
    F->SetPlacement(APlacement);
    F->SetPlacementRectangle(AAnchor);
    F->SetPopupSize(TSizeF(V->Width(), V->Height()));
    FLevels.push_back({F, V});
  }

  // Opens the sub-menu of the selected item of level ALevel.
  void OpenSub(size_t ALevel, bool SelectFirst) {
    TMenuView* V = FLevels[ALevel].View;
    if (V->Selected() < 0) return;
    TMenuItem* I = V->Row(V->Selected());
    // Already open for this item: it is kept, and when opened by key its first choosable row is
    // selected unless a row is selected already.
    if (ALevel + 1 < FLevels.size() && FLevels[ALevel + 1].View->Container() == I) {
      if (SelectFirst && FLevels[ALevel + 1].View->Selected() < 0)
        FLevels[ALevel + 1].View->SetSelected(Step(FLevels[ALevel + 1].View, -1, +1));
      return;
    }
    CloseLevelsFrom(ALevel + 1);
    // The selected row's rectangle in screen coordinates is the anchor, so the sub-menu opens to
    // the right of that row.
    const TRectF R = V->RowRect(V->Selected());
    const TPointF A = V->LocalToScreen(R.TopLeft());
    const TPointF B = V->LocalToScreen(R.BottomRight());
    OpenLevel(I, TRectF(A.X, A.Y, B.X, B.Y), TPlacement::Right);
    TLevel& L = FLevels.back();
    if (SelectFirst) L.View->SetSelected(Step(L.View, -1, +1));
    L.Form->Show();
  }

  // Hides the levels from AFrom inwards (their forms are freed with the session).
  void CloseLevelsFrom(size_t AFrom) {
    while (FLevels.size() > AFrom) {
      TMenuForm* F = FLevels.back().Form;
      // Popped before Hide, so whatever hiding sets off finds the level gone. A form that is still
      // modal is not hidden here; its modal loop closes it.
      FLevels.pop_back();
      if (F->Visible() && !F->FormState().Contains(TFmxFormState::Modal)) F->Hide();
    }
  }

  TMenuBar* FBar;
  std::vector<TLevel> FLevels;
  std::vector<std::unique_ptr<TMenuForm>> FForms;
  TMenuItem* FChosen = nullptr;  // nullptr again when it is freed before its click
  bool FEnded = false;
  bool FRootGone = false;
  int32_t FSwitch = 0;
};

void TMenuForm::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // A key the menu used is cleared, so nothing after this acts on it again.
  if (Session && Session->KeyDown(Key, KeyChar, Shift)) {
    Key = 0;
    KeyChar = 0;
    return;
  }
  TCustomPopupForm::KeyDown(Key, KeyChar, Shift);
}

void TMenuForm::DoClose(TCloseAction& CloseAction) {
  TCustomPopupForm::DoClose(CloseAction);
  // caNone means the close was refused: the level stays open.
  if (CloseAction == caNone) return;
  // The session frees its forms.
  CloseAction = caHide;
  if (Session) Session->FormClosed(this);
}

TMenuView::TMenuView(TMenuSession* ASession, int32_t ALevel, TFmxObject* AContainer)
    : TControl(nullptr), FSession(ASession), FLevel(ALevel), FContainer(AContainer), FFont(std::make_unique<TFont>()) {
  MenuFont(FFont.get());
  // The container is watched from here on, and the rows from Build on.
  if (FContainer) FContainer->AddFreeNotify(this);
}

void TMenuView::Build() {
  // Leaves the old rows before taking new ones, so a second Build does not keep watching items
  // that are no longer shown.
  for (TMenuItem* I : FRows) I->RemoveFreeNotify(this);
  FRows.clear();
  FSelected = -1;
  FGap = -1;
  if (FContainer)
    for (TMenuItem* I : MenuItemsOf(FContainer)) {
      if (!I->Visible()) continue;
      FRows.push_back(I);
      I->AddFreeNotify(this);
    }
  Layout();
}

void TMenuView::Layout() {
  FRects.clear();
  float TextW = 0, KeyW = 0;
  for (TMenuItem* I : FRows) {
    // Separators take no part in the column widths.
    if (I->IsSeparator()) continue;
    String Left, Right;
    SplitCaption(*I, Left, Right);
    TextW = std::max(TextW, TextWidthIn(Left, FFont.get()));
    if (!Right.empty()) KeyW = std::max(KeyW, TextWidthIn(Right, FFont.get()));
  }
  // With a text column of 80 and a shortcut column of 40 this is 2 + 24 + 80 + (24 + 40) + 18 + 2
  // = 190. Without any shortcut text the gap goes too, which leaves 126.
  const float W = 2 + Gutter + TextW + (KeyW > 0 ? ShortCutGap + KeyW : 0) + ArrowColumn + 2;
  float Y = 2;
  for (TMenuItem* I : FRows) {
    const float H = I->IsSeparator() ? SeparatorHeight : RowHeight;
    FRects.emplace_back(2, Y, W - 2, Y + H);
    Y += H;
  }
  SetSize(W, Y + 2);
  if (auto* F = dynamic_cast<TCustomPopupForm*>(Parent())) {
    // When a row leaves an open menu, the form shrinks with it and is placed again against its
    // anchor.
    F->SetPopupSize(TSizeF(Width(), Height()));
    if (F->Visible()) F->ApplyPlacement();
  }
}

void TMenuView::FreeNotification(TObject* AObject) {
  TControl::FreeNotification(AObject);
  // AObject is being destroyed: only its address is compared.
  if (AObject == FContainer) {
    FContainer = nullptr;
    FSession->ContainerGone(FLevel);
    return;
  }
  auto It = std::find(FRows.begin(), FRows.end(), AObject);
  if (It == FRows.end()) return;
  TMenuItem* Gone = *It;
  const int32_t Row = int32_t(It - FRows.begin());
  // Row and rectangle lists must match by index, so Layout has to run before the next paint or
  // mouse test.
  FRows.erase(It);
  // Keeps the selection on the same item as the rows close up. With rows A, B, C, D and B
  // selected, freeing B leaves A, C, D and a gap of 1; freeing A instead moves the selection from
  // 1 to 0.
  if (FSelected == Row) {
    FSelected = -1;
    FGap = Row;
  } else if (FSelected > Row) {
    --FSelected;
  } else if (FSelected < 0 && FGap > Row) {
    --FGap;
  }
  Layout();
  Repaint();
  // Told last, when rows and selection are consistent again, as the session may close levels in
  // answer.
  FSession->ItemGone(FLevel, Gone);
}

int32_t TMenuView::StepFrom(int32_t ADir) const {
  if (FSelected >= 0) return FSelected;
  // The gap lies before the row that moved up into it. With rows A, C, D and a gap of 1, Down
  // steps from 0 to C and Up steps from 1 to A.
  if (FGap >= 0) return ADir > 0 ? FGap - 1 : FGap;
  // Nothing selected yet: Down starts before the first row, Up after the last.
  return ADir > 0 ? -1 : RowCount();
}

int32_t TMenuView::RowAt(float Y) const {
  // The top edge belongs to a row and the bottom edge does not, so a point on a shared edge hits
  // just one row. The border above and below gives -1.
  for (size_t R = 0; R < FRects.size(); ++R)
    if (Y >= FRects[R].Top && Y < FRects[R].Bottom) return int32_t(R);
  return -1;
}

int32_t TMenuView::RowOf(const TMenuItem* I) const {
  for (size_t R = 0; R < FRows.size(); ++R)
    if (FRows[R] == I) return int32_t(R);
  return -1;
}

void TMenuView::SetSelected(int32_t Row) {
  // A real selection replaces the place kept for a freed one, even when the row number stays the
  // same.
  if (Row >= 0) FGap = -1;
  if (Row == FSelected) return;
  FSelected = Row;
  Repaint();
}

void TMenuView::MouseMove(TShiftState Shift, float X, float Y) {
  TControl::MouseMove(Shift, X, Y);
  // Outside the view's width nothing is reported, which leaves the selection and an open sub-menu
  // alone.
  if (X >= 0 && X < Width()) FSession->Hover(FLevel, RowAt(Y));
}

void TMenuView::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft && X >= 0 && X < Width()) FSession->Release(FLevel, RowAt(Y));
}

void TMenuView::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  C->SetFont(FFont.get());
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(MenuBack);
  C->FillRect(LocalRect(), 1);
  C->Stroke()->SetKind(TBrushKind::Solid);
  C->Stroke()->SetColor(MenuBorder);
  // The half-unit inset puts a one-unit line on whole pixels instead of across two.
  C->DrawRect(TRectF(0.5f, 0.5f, Width() - 0.5f, Height() - 0.5f), 1);
  for (size_t R = 0; R < FRows.size(); ++R) {
    TMenuItem* I = FRows[R];
    const TRectF& B = FRects[R];
    if (I->IsSeparator()) {
      const float Y = std::floor((B.Top + B.Bottom) / 2) + 0.5f;
      C->DrawLine(TPointF(B.Left + Gutter, Y), TPointF(B.Right - 4, Y), 1);
      continue;
    }
    // An item disabled while it was selected loses its highlight.
    if (int32_t(R) == FSelected && I->Enabled()) {
      C->Fill()->SetColor(MenuHighlight);
      C->FillRect(B, 1);
    }
    const TAlphaColor Ink = I->Enabled() ? MenuText : MenuDisabledText;
    C->Fill()->SetColor(Ink);
    if (I->IsChecked()) {
      // An 8 by 8 square, centred on the row's height and inside the gutter, marks a checked item.
      const float CY = (B.Top + B.Bottom) / 2;
      C->FillRect(TRectF(B.Left + 8, CY - 4, B.Left + 16, CY + 4), 1);
    }
    String Left, Right;
    // Split as in Layout, so the text drawn is the text the columns were measured for. Both parts
    // share one rectangle, the left one leading and the right one trailing.
    SplitCaption(*I, Left, Right);
    C->FillText(TRectF(B.Left + Gutter, B.Top, B.Right - ArrowColumn, B.Bottom), Left, false, 1, {},
                TTextAlign::Leading, TTextAlign::Center);
    if (!Right.empty())
      C->FillText(TRectF(B.Left + Gutter, B.Top, B.Right - ArrowColumn, B.Bottom), Right, false, 1, {},
                  TTextAlign::Trailing, TTextAlign::Center);
    if (HasVisibleItems(I)) {
      const float X = B.Right - ArrowColumn + 6, CY = (B.Top + B.Bottom) / 2;
      C->FillPolygon({TPointF(X, CY - 4), TPointF(X + 4, CY), TPointF(X, CY + 4)}, 1);
    }
  }
}

}  // namespace

// ===========================================================================
// TMenuItem
// ===========================================================================

TMenuItem::TMenuItem(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetClipChildren(true);
}

int32_t TMenuItem::GetItemsCount() const { return int32_t(MenuItemsOf(this).size()); }

TFmxObject* TMenuItem::GetItem(int32_t AIndex) const { return Items(AIndex); }

// Counts menu items only, so the index may differ from the one among all children. An index out of
// range gives nullptr. Each call gathers the list anew.
TMenuItem* TMenuItem::Items(int32_t AIndex) const {
  std::vector<TMenuItem*> L = MenuItemsOf(this);
  return AIndex >= 0 && size_t(AIndex) < L.size() ? L[size_t(AIndex)] : nullptr;
}

// A single ampersand marks the accelerator and is dropped; a doubled one stands for one real
// ampersand. "Save && &Close" becomes "Save & Close", and a lone ampersand at the end disappears.
String StripHotkey(const String& T) {
  String R;
  R.reserve(T.size());
  for (size_t K = 0; K < T.size(); ++K) {
    if (T[K] == u'&') {
      if (K + 1 < T.size() && T[K + 1] == u'&') {
        R += u'&';
        ++K;
      }
      continue;
    }
    R += T[K];
  }
  return R;
}

String TMenuItem::DisplayText() const { return StripHotkey(Text()); }

// The character after the first single ampersand, or 0 without one. Doubled ones are stepped over
// as a pair, so "Save && &Close" gives C.
char16_t TMenuItem::Accelerator() const {
  const String& T = Text();
  for (size_t K = 0; K + 1 < T.size(); ++K)
    if (T[K] == u'&') {
      if (T[K + 1] == u'&') {
        ++K;
        continue;
      }
      return T[K + 1];
    }
  return 0;
}

void TMenuItem::SetIsChecked(bool Value) {
  if (Value == FIsChecked) return;
  // Stored before the others are told, so a call coming back with the same value returns at the
  // top.
  FIsChecked = Value;
  // Checking a radio item unchecks its siblings of the same group. The nested calls pass false and
  // so do not enter this branch. Unchecking leaves the group with nothing checked.
  if (Value && FRadioItem && Parent())
    for (TMenuItem* I : MenuItemsOf(Parent()))
      if (I != this && I->FRadioItem && I->FGroupIndex == FGroupIndex) I->SetIsChecked(false);
  if (auto* A = dynamic_cast<TContainedAction*>(Action())) A->SetChecked(FIsChecked);
  Repaint();
}

void TMenuItem::SetIsSelected(bool Value) {
  if (Value == FIsSelected) return;
  FIsSelected = Value;
  StartTriggerAnimation(this, u"IsSelected");
  ApplyTriggerEffect(this, u"IsSelected");
  Repaint();
}

TMenuBar* TMenuItem::MenuBar() const { return dynamic_cast<TMenuBar*>(Parent()); }

void TMenuItem::Click() {
  // On a bar, an item with a menu opens it and raises no click of its own.
  if (TMenuBar* Bar = MenuBar(); Bar && HasVisibleItems(this)) {
    Bar->OpenItem(this);
    return;
  }
  // The check changes before the click is raised, so its handler sees the new state. A radio item
  // is only ever turned on here; clicking it again does not turn it off.
  if (FAutoCheck) SetIsChecked(FRadioItem ? true : !FIsChecked);
  TTextControl::Click();
}

String TMenuItem::GetDefaultStyleLookupName() const {
  return MenuBar() ? String(u"menubaritemstyle") : String(u"menuitemstyle");
}

// Answers for the whole item and does not ask its children, so neither the parts of its look nor
// its sub-items take the mouse.
IControl* TMenuItem::ObjectAtPoint(const TPointF& AScreenPoint) {
  if (!ShouldTestMouseHits() || !HitTest()) return nullptr;
  const TPointF P = Scene() ? Scene()->ScreenToLocal(AScreenPoint) : AScreenPoint;
  return PointInObject(P.X, P.Y) ? this : nullptr;
}

void TMenuItem::DoMouseEnter() {
  TTextControl::DoMouseEnter();
  if (MenuBar()) SetIsSelected(true);
}

void TMenuItem::DoMouseLeave() {
  TTextControl::DoMouseLeave();
  // While its menu is open the bar item keeps its selected look, though the mouse has moved on
  // into the menu.
  if (TMenuBar* Bar = MenuBar(); Bar && Bar->OpenedItem() != this) SetIsSelected(false);
}

void TMenuItem::ActionChange(TBasicAction* Sender, bool CheckDefaults) {
  TTextControl::ActionChange(Sender, CheckDefaults);
  if (auto* A = dynamic_cast<TContainedAction*>(Sender)) {
    // With CheckDefaults, a check or a shortcut the item already has is kept and only the unset
    // one is taken from the action.
    if (!CheckDefaults || !FIsChecked) SetIsChecked(A->Checked());
    if (!CheckDefaults || FShortCut == 0) FShortCut = A->ShortCut();
  }
}

void TMenuItem::UpdateTextObject() {
  TTextControl::UpdateTextObject();
  // Runs after the base call, to put the caption without its accelerator marks into the look.
  if (auto* C = dynamic_cast<ICaption*>(TextObject())) C->SetText(DisplayText());
}

void TMenuItem::DoTextChanged() {
  TTextControl::DoTextChanged();
  // An item's width on the bar comes from its text, so the items after it have to move.
  if (TMenuBar* Bar = MenuBar()) Bar->Realign();
}

void TMenuItem::PaintChildren() {
  // The look only: sub-items show in their own menu.
  for (TFmxObject* O : Children())
    if (auto* C = dynamic_cast<TControl*>(O); C && !dynamic_cast<TMenuItem*>(O) && C->Visible()) C->PaintInternal();
}

// ===========================================================================
// TPopupMenu, TMainMenu
// ===========================================================================

TPopupMenu::~TPopupMenu() {
  *FAlive = false;
  // Ends the modal loop that Popup is still waiting in. With the shared flag already false, Popup
  // then returns without touching the freed menu.
  if (FSession) static_cast<TMenuSession*>(FSession)->Cancel();
}

int32_t TPopupMenu::GetItemsCount() const { return int32_t(MenuItemsOf(this).size()); }
TFmxObject* TPopupMenu::GetItem(int32_t AIndex) const { return Items(AIndex); }
TMenuItem* TPopupMenu::Items(int32_t AIndex) const {
  std::vector<TMenuItem*> L = MenuItemsOf(this);
  return AIndex >= 0 && size_t(AIndex) < L.size() ? L[size_t(AIndex)] : nullptr;
}

void TPopupMenu::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::CloseMenu() {
  // Only asks the menu to end; Popup returns later, once its modal loop has finished.
  if (FSession) static_cast<TMenuSession*>(FSession)->Cancel();
}

void TPopupMenu::Popup(float X, float Y) {
  // A menu that is already open is not opened a second time.
  if (FOpen) return;
  // Comes before the test for visible items, so OnPopup can still fill the menu or hide items.
  DoPopup();
  if (!HasVisibleItems(this)) return;
  // A copy on the stack outlives the menu, which may be freed while Run waits; members may be used
  // afterwards only if it still holds true.
  const std::shared_ptr<bool> Alive = FAlive;
  TMenuSession Session;
  FOpen = true;
  FSession = &Session;
  TMenuItem* Chosen = nullptr;
  try {
    Chosen = Session.Run(this, TRectF(X, Y, X, Y), TPlacement::Absolute);
  } catch (...) {
    if (*Alive) {
      FOpen = false;
      FSession = nullptr;
    }
    throw;
  }
  // Freed meanwhile, its items went with it.
  if (!*Alive) return;
  // Reset before the click, so its handler can open the menu again. Nothing of the menu is used
  // after Click, which may free it.
  FOpen = false;
  FSession = nullptr;
  if (Chosen) Chosen->Click();
}

int32_t TMainMenu::GetItemsCount() const { return int32_t(MenuItemsOf(this).size()); }
TFmxObject* TMainMenu::GetItem(int32_t AIndex) const { return Items(AIndex); }
TMenuItem* TMainMenu::Items(int32_t AIndex) const {
  std::vector<TMenuItem*> L = MenuItemsOf(this);
  return AIndex >= 0 && size_t(AIndex) < L.size() ? L[size_t(AIndex)] : nullptr;
}

// ===========================================================================
// TMenuBar
// ===========================================================================

TMenuBar::TMenuBar(TComponent* AOwner) : TStyledControl(AOwner) { ApplyDefaultSize(); }

int32_t TMenuBar::GetItemsCount() const { return int32_t(MenuItemsOf(this).size()); }
TFmxObject* TMenuBar::GetItem(int32_t AIndex) const { return Items(AIndex); }
TMenuItem* TMenuBar::Items(int32_t AIndex) const {
  std::vector<TMenuItem*> L = MenuItemsOf(this);
  return AIndex >= 0 && size_t(AIndex) < L.size() ? L[size_t(AIndex)] : nullptr;
}

void TMenuBar::DoAddObject(TFmxObject* AObject) {
  TStyledControl::DoAddObject(AObject);
  Realign();
}

void TMenuBar::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  TStyledControl::DoInsertObject(Index, AObject);
  Realign();
}

// Places the visible items side by side from the left at full height. Text widths of 30 and 40
// give items of 46 and 56, the second starting at 46. The text is measured without accelerator
// marks.
void TMenuBar::DoRealign() {
  TStyledControl::DoRealign();
  TFont F;
  MenuFont(&F);
  float X = 0;
  for (TMenuItem* I : MenuItemsOf(this)) {
    if (!I->Visible()) continue;
    const float W = TextWidthIn(I->DisplayText(), &F) + BarItemExtra;
    I->SetBounds(X, 0, W, Height());
    X += W;
  }
}

namespace {

// Tells whether the bar it watches was freed (while its menu was open, by whatever ran in the
// menu's loop); stops watching when it goes.
class TBarWatch : public IFreeNotification {
 public:
  explicit TBarWatch(TMenuBar* ABar) : FBar(ABar) { FBar->AddFreeNotify(this); }
  ~TBarWatch() {
    if (FBar) FBar->RemoveFreeNotify(this);
  }
  TBarWatch(const TBarWatch&) = delete;
  TBarWatch& operator=(const TBarWatch&) = delete;
  // Not reference counted: it lives on the stack of OpenItem.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  void FreeNotification(TObject* AObject) override {
    if (AObject == FBar) FBar = nullptr;
  }
  bool Gone() const { return FBar == nullptr; }

 private:
  TMenuBar* FBar;
};

}  // namespace

void TMenuBar::OpenItem(TMenuItem* AItem) {
  // FOpened bars a second menu while one is open, and only the bar's own direct items are
  // accepted.
  if (FOpened || !AItem || AItem->Parent() != this) return;
  const TBarWatch Watch(this);
  TMenuItem* Cur = AItem;
  // Each turn runs the menu of one bar item in a session of its own; Left or Right at the top ends
  // it and picks the item for the next turn.
  while (Cur) {
    FOpened = Cur;
    Cur->SetIsSelected(true);
    TMenuSession Session(this);
    const TPointF A = Cur->LocalToScreen(TPointF(0, 0));
    const TPointF B = Cur->LocalToScreen(TPointF(Cur->Width(), Cur->Height()));
    TMenuItem* Chosen = nullptr;
    try {
      Chosen = Session.Run(Cur, TRectF(A.X, A.Y, B.X, B.Y), TPlacement::Bottom);
    } catch (...) {
      // The same order as after a normal return: first whether the bar still exists, then whether
      // the item does, before either is used.
      if (Watch.Gone()) throw;
      FOpened = nullptr;
      if (!Session.RootGone()) Cur->SetIsSelected(false);
      throw;
    }
    // The bar was freed while its menu was open (its items, the open one too, went with it).
    if (Watch.Gone()) return;
    FOpened = nullptr;
    // The item was freed while its menu was open (its menu ended with it).
    if (Session.RootGone()) return;
    // The look stays selected only if the mouse is still over the item.
    Cur->SetIsSelected(Cur->IsMouseOver());
    if (Chosen) {
      Chosen->Click();
      return;
    }
    if (Session.Switch() == 0) return;
    // The neighbouring item with a menu, round the end.
    std::vector<TMenuItem*> L;
    for (TMenuItem* I : MenuItemsOf(this))
      if (Choosable(I) && HasVisibleItems(I)) L.push_back(I);
    auto It = std::find(L.begin(), L.end(), Cur);
    // With no other item to go to, or with the current one hidden or disabled meanwhile, the bar's
    // menu just closes.
    if (L.size() < 2 || It == L.end()) return;
    const ptrdiff_t N = ptrdiff_t(L.size());
    // N is added so that a step back from the first item stays positive: with three items, (0 - 1
    // + 3) % 3 = 2, the last one.
    const ptrdiff_t K = ((It - L.begin()) + Session.Switch() + N) % N;
    Cur = L[size_t(K)];
  }
}

namespace {

TMenuItem* FindShortCut(const TFmxObject* Container, TShortCut S) {
  for (TMenuItem* I : MenuItemsOf(Container)) {
    // Skips the whole branch, so the shortcuts inside a disabled or hidden sub-menu do not work
    // either.
    if (!Choosable(I)) continue;
    // An item with visible sub-items is not matched itself, only searched. The first match in
    // depth-first order wins.
    if (I->ShortCut() == S && !HasVisibleItems(I)) return I;
    if (TMenuItem* Sub = FindShortCut(I, S)) return Sub;
  }
  return nullptr;
}

}  // namespace

void TMenuBar::DialogKey(uint16_t& Key, TShiftState Shift) {
  TStyledControl::DialogKey(Key, Shift);
  // A key already used by the base call, or pressed while a menu of this bar is open, is left
  // alone.
  if (Key == 0 || FOpened) return;
  // Packs the key's low byte with one bit per modifier, the form ShortCut is compared in: Ctrl+S
  // is 0x53 | 0x4000 = 0x4053, and with Shift 0x6053.
  TShortCut S = TShortCut(Key & 0xFF);
  if (Shift.Contains(ssShift)) S |= 0x2000;
  if (Shift.Contains(ssCtrl)) S |= 0x4000;
  if (Shift.Contains(ssAlt)) S |= 0x8000;
  if (TMenuItem* I = FindShortCut(this, S)) {
    // Cleared before the click, which may run a whole menu or free the bar.
    Key = 0;
    I->Click();
    return;
  }
  // Shortcuts were tried first, so an item with the shortcut Alt+F wins over a bar item with the
  // accelerator F.
  if (Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
    const char16_t C = UpperChar(char16_t(Key));
    for (TMenuItem* I : MenuItemsOf(this))
      if (Choosable(I) && UpperChar(I->Accelerator()) == C) {
        Key = 0;
        I->Click();
        return;
      }
  }
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxMenusClasses() {
  static bool Done = false;
  // Later calls do nothing, so other units can call this without caring about the order.
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  // IsSelected has no setter and is not stored, as it follows the mouse and the open menu.
  Publish<TMenuItem, TTextControl>()
      .Ordinal(u"IsChecked", &TMenuItem::IsChecked, &TMenuItem::SetIsChecked, false)
      .Ordinal(u"AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck, false)
      .Ordinal(u"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, false)
      .Ordinal(u"GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0)
      .Ordinal(u"ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut, TShortCut(0))
      .Ordinal(u"IsSelected", &TMenuItem::IsSelected, nullptr)
      .Stored(false)
      .Object(u"Action", &TTextControl::Action, &TTextControl::SetAction);
  Publish<TPopupMenu, TFmxObject>().Event(u"OnPopup", &TPopupMenu::OnPopup);
  Publish<TMainMenu, TFmxObject>();
  Publish<TMenuBar, TStyledControl>();
  RegisterClass<TMenuItem>(u"TMenuItem");
  RegisterClass<TPopupMenu>(u"TPopupMenu");
  RegisterClass<TMainMenu>(u"TMainMenu");
  RegisterClass<TMenuBar>(u"TMenuBar");
}
