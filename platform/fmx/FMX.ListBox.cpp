#include "FMX.ListBox.h"

#include <algorithm>
#include <cmath>

#include "FMX.Ani.h"
#include "FMX.Effects.h"
#include "System.TypInfo.h"

namespace {

constexpr float ScrollBarSize = 18;
constexpr float CheckColumn = 20;  // without a check part, the row's left 20 pixels

// Whether the conditions read only the state a plain row has (none of it set).
bool ReadsOnlyPlainState(const std::vector<TTriggerCondition>& Conditions) {
  static const String Plain[] = {u"IsSelected", u"IsChecked", u"IsMouseOver", u"IsFocused"};
  return std::all_of(Conditions.begin(), Conditions.end(), [](const TTriggerCondition& C) {
    // Spelt as here, as styles do, before the comparison without regard to case.
    return std::find(std::begin(Plain), std::end(Plain), C.Name) != std::end(Plain) ||
           std::any_of(std::begin(Plain), std::end(Plain), [&C](const String& N) { return SameText(C.Name, N); });
  });
}

// Whether replaying the row's triggers in a look below O, which a plain row left as its
// plain restyle made it at activity stamp Since, would change nothing for another plain
// row: every animation there is one of the property animations, at its end at once (no
// duration), without handlers, not running and idle since, and reads only the plain
// state, so it would start exactly as it last did, to the value it set; and no effect has
// a trigger.
bool ReplayChangesNothing(const TFmxObject* O, uint64_t Since) {
  for (TFmxObject* Child : O->Children()) {
    if (TAnimation* A = Child->AsAnimationObject()) {
      const std::type_info& T = typeid(*A);
      if ((T != typeid(TFloatAnimation) && T != typeid(TColorAnimation)) || A->Running() ||
          A->ActivityStamp() > Since || std::fabs(A->Duration()) >= 0.001f || A->OnProcess || A->OnFinish ||
          !ReadsOnlyPlainState(A->TriggerConditions()) || !ReadsOnlyPlainState(A->TriggerInverseConditions()))
        return false;
    } else if (TEffect* E = Child->AsEffectObject(); E && !E->Trigger().empty()) {
      return false;
    }
    if (!ReplayChangesNothing(Child, Since)) return false;
  }
  return true;
}

}  // namespace

// The rows of a list as strings.
class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TCustomListBox* AList) : FList(AList) {}

  int32_t GetCount() const override { return FList->Count(); }
  String Get(int32_t Index) const override {
    TListBoxItem* I = FList->ItemByIndex(Index);
    if (!I) throw EStringListError(u"List index out of bounds (" + IntToStr(Index) + u")");
    return I->Text();
  }
  void Put(int32_t Index, const String& S) override {
    TListBoxItem* I = FList->ItemByIndex(Index);
    if (!I) throw EStringListError(u"List index out of bounds (" + IntToStr(Index) + u")");
    I->SetText(S);
  }
  void Insert(int32_t Index, const String& S) override {
    if (Index < 0 || Index > FList->Count())
      throw EStringListError(u"List index out of bounds (" + IntToStr(Index) + u")");
    auto* I = new TListBoxItem(nullptr);
    I->FFromString = true;
    I->SetText(S);
    TScrollContent* C = FList->Content();
    if (Index == FList->Count()) {
      C->AddObject(I);
      return;
    }
    // Before the row now at Index, among the content's children.
    TListBoxItem* Next = FList->ItemByIndex(Index);
    const auto& Kids = C->Children();
    const auto It = std::find(Kids.begin(), Kids.end(), static_cast<TFmxObject*>(Next));
    C->InsertObject(int32_t(It - Kids.begin()), I);
  }
  void Delete(int32_t Index) override {
    TListBoxItem* I = FList->ItemByIndex(Index);
    if (!I) throw EStringListError(u"List index out of bounds (" + IntToStr(Index) + u")");
    delete I;
  }
  void Clear() override { FList->Clear(); }

 protected:
  void SetUpdateState(bool Updating) override {
    if (Updating)
      FList->BeginUpdate();
    else
      FList->EndUpdate();
  }

 private:
  TCustomListBox* FList;
};

// ===========================================================================
// TListBoxItem
// ===========================================================================

TListBoxItem::TListBoxItem(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  SetCanParentFocus(true);
}

TListBoxItem::~TListBoxItem() {
  // Out of the list while still a row, so that the list can forget it.
  if (Parent()) Parent()->RemoveObject(this);
}

void TListBoxItem::ParentChanged() {
  TTextControl::ParentChanged();
  auto* C = dynamic_cast<TScrollContent*>(Parent());
  FList = C ? dynamic_cast<TCustomListBox*>(C->ScrollBox()) : nullptr;
}

TCustomListBox* TListBoxItem::ListBox() const { return FList; }

int32_t TListBoxItem::Index() const {
  if (!FList) return -1;
  for (int32_t K = 0; K < FList->Count(); ++K)
    if (FList->FRows[size_t(K)] == this) return K;
  return -1;
}

void TListBoxItem::SetIsSelected(bool Value) {
  if (Value == FIsSelected) return;
  FIsSelected = Value;
  StartTriggerAnimation(this, u"IsSelected");
  ApplyTriggerEffect(this, u"IsSelected");
  Repaint();
}

void TListBoxItem::SetIsChecked(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  StartTriggerAnimation(this, u"IsChecked");
  ApplyTriggerEffect(this, u"IsChecked");
  Repaint();
}

void TListBoxItem::PrepareForPaint() {
  if (FList && !FList->InView(this)) return;
  TTextControl::PrepareForPaint();
}

void TListBoxItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TTextControl::MouseDown(Button, Shift, X, Y);
  if (!FList || Button != mbLeft || Shift.Contains(ssDouble)) return;
  const TPointF P = FList->AbsoluteToLocal(LocalToAbsolute(TPointF(X, Y)));
  FList->MouseSelect(P.X, P.Y, Shift);
}

void TListBoxItem::ApplyStyle() {
  TTextControl::ApplyStyle();
  if (FList && std::find(FList->FStyledRows.begin(), FList->FStyledRows.end(), this) == FList->FStyledRows.end())
    FList->FStyledRows.push_back(this);
  FindStyleResource<TControl>(u"check", FCheck);
  if (FCheck) FCheck->SetVisible(FList && FList->ShowCheckboxes());
  // The look starts in the row's state; a look that a plain row left settled shows a
  // plain row's already, when nothing has moved it since.
  const bool Plain = InPlainState() && ChildrenCount() == 1 && typeid(*this) == typeid(TListBoxItem);
  const uint64_t TakenAt = std::exchange(FTakenSettledAt, 0);
  const bool Taken = std::exchange(FTakenLook, nullptr) == ResourceLink() && TakenAt != 0;
  if (!(Plain && Taken && ReplayChangesNothing(ResourceLink(), TakenAt))) {
    static const String Triggers[] = {u"IsSelected", u"IsChecked"};
    for (const String& T : Triggers) {
      StartTriggerAnimation(this, T);
      ApplyTriggerEffect(this, T);
    }
  }
  FLookSettled = Plain;
  FSettledAt = TAnimation::CurrentActivityStamp();
}

void TListBoxItem::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  FLookSettled = false;
  TTextControl::StartTriggerAnimation(AInstance, ATrigger);
}

void TListBoxItem::ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) {
  FLookSettled = false;
  TTextControl::ApplyTriggerEffect(AInstance, ATrigger);
}

TFmxObject* TListBoxItem::CloneStyleResource(TFmxObject* Source) {
  FTakenLook = nullptr;
  FTakenSettledAt = 0;
  if (FList)
    if (TFmxObject* Look = FList->TakeSpareLook(Source, StyledSettings(), FTakenSettledAt)) return FTakenLook = Look;
  return TTextControl::CloneStyleResource(Source);
}

void TListBoxItem::FreeStyle() {
  FLookSettled = false;
  FCheck = nullptr;
  if (FList) {
    auto& L = FList->FStyledRows;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
  }
  TTextControl::FreeStyle();
}

void TListBoxItem::Resize() {
  TTextControl::Resize();
  if (FList) FList->InvalidateLayout();
}

void TListBoxItem::DoSetVisible(bool Value) {
  const bool Changed = Value != Visible();
  TTextControl::DoSetVisible(Value);
  if (Changed && FList) FList->InvalidateLayout();
}

// ===========================================================================
// TCustomListBox
// ===========================================================================

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TCustomScrollBox(AOwner), FItems(std::make_unique<TListBoxStrings>(this)) {
  SetSize(200, 200);
  SetCanFocus(true);
  Padding()->SetRect(TRectF(1, 1, 1, 1));
  // The rows never reach past the content: its own rectangle is all it repaints.
  Content()->SetClipChildren(true);
}

namespace {
// Two screenfuls of rows of a tall list: enough for a page either way.
constexpr size_t kMaxSpareLooks = 128;
}  // namespace

TCustomListBox::~TCustomListBox() {
  FreeSpareLooks();
  FLookShelf.reset();
  // The rows go with the content; nothing is laid out on the way.
  FRows.clear();
  FStyledRows.clear();
  FItemIndex = -1;
}

TListBoxItem* TCustomListBox::ItemByIndex(int32_t Index) const {
  return Index >= 0 && size_t(Index) < FRows.size() ? FRows[size_t(Index)] : nullptr;
}

void TCustomListBox::RowsChanged() {
  FRows.clear();
  for (TFmxObject* O : Content()->Children())
    if (auto* I = dynamic_cast<TListBoxItem*>(O)) FRows.push_back(I);
}

void TCustomListBox::ContentAddObject(TFmxObject* AObject) {
  if (auto* I = dynamic_cast<TListBoxItem*>(AObject)) {
    I->FList = this;
    FRows.push_back(I);
  }
  InvalidateLayout();
}

void TCustomListBox::ContentInsertObject(int32_t /*Index*/, TFmxObject* AObject) {
  if (auto* I = dynamic_cast<TListBoxItem*>(AObject)) {
    I->FList = this;
    // The current row keeps its item: its index moves.
    TListBoxItem* Current = Selected();
    RowsChanged();
    if (Current) FItemIndex = Current->Index();
  }
  InvalidateLayout();
}

void TCustomListBox::ContentBeforeRemoveObject(TFmxObject* AObject) {
  auto* I = dynamic_cast<TListBoxItem*>(AObject);
  if (!I) return;
  const auto It = std::find(FRows.begin(), FRows.end(), I);
  if (It == FRows.end()) return;
  const int32_t K = int32_t(It - FRows.begin());
  FRows.erase(It);
  FStyledRows.erase(std::remove(FStyledRows.begin(), FStyledRows.end(), I), FStyledRows.end());
  I->FList = nullptr;
  if (K == FAnchor) FAnchor = -1;
  if (K < FAnchor) --FAnchor;
  if (K == FItemIndex) {
    FItemIndex = -1;
    DoChange();
  } else if (K < FItemIndex) {
    --FItemIndex;
  }
}

void TCustomListBox::ContentRemoveObject(TFmxObject* /*AObject*/) { InvalidateLayout(); }

void TCustomListBox::InvalidateLayout() {
  FLayoutValid = false;
  if (!IsUpdating() && !ComponentState().Contains(csDestroying)) RealignContent();
}

void TCustomListBox::DoEndUpdate() {
  TCustomScrollBox::DoEndUpdate();
  RealignContent();
}

TRectF TCustomListBox::DoCalcContentBounds() {
  const TRectF P = Padding()->Rect();
  const float InnerW = std::max(0.f, Width() - P.Left - P.Right);
  const float InnerH = std::max(0.f, Height() - P.Top - P.Bottom);
  auto RowHeight = [this](const TListBoxItem* I) { return FItemHeight > 0 ? FItemHeight : I->Height(); };
  float Total = 0;
  if (FLayoutValid) {
    Total = FLayoutBounds.Height();
  } else {
    for (TListBoxItem* I : FRows)
      if (I->Visible()) Total += RowHeight(I);
  }
  const float W = ShowScrollBars() && Total > InnerH ? std::max(0.f, InnerW - ScrollBarSize) : InnerW;
  if (FLayoutValid && W == FLayoutWidth) return FLayoutBounds;
  // Placing the rows is one change of the content, not one per row.
  Content()->BeginUpdate();
  float Y = 0;
  for (TListBoxItem* I : FRows) {
    if (!I->Visible()) continue;
    const float H = RowHeight(I);
    I->SetBounds(0, Y, W, H);
    Y += H;
  }
  FLayoutValid = true;
  FLayoutWidth = W;
  FLayoutBounds = TRectF(0, 0, W, Y);
  Content()->EndUpdate();
  return FLayoutBounds;
}

bool TCustomListBox::PaintContentChildren() {
  // Only the list's own painting: PaintTo and content with other children paint as usual.
  if (!Scene() || Canvas() != Scene()->GetCanvas() || Content()->ChildrenCount() != int32_t(FRows.size())) return false;
  const auto [First, Last] = RowsInView();
  for (size_t K = First; K < Last; ++K)
    if (FRows[K]->Visible()) FRows[K]->PaintInternal();
  return true;
}

bool TCustomListBox::PushContentToPrepare(std::vector<TControl*>& Stack) const {
  // With other children beside the rows, the content prepares them all as usual.
  if (Content()->ChildrenCount() != int32_t(FRows.size())) return false;
  const auto [First, Last] = RowsInView();
  for (size_t K = Last; K > First; --K)
    if (FRows[K - 1]->Visible()) Stack.push_back(FRows[K - 1]);
  return true;
}

std::pair<size_t, size_t> TCustomListBox::RowsInView() const {
  const float Top = ViewportPosition().Y;
  const float Bottom = Top + ViewportRect().Height();
  auto It = std::lower_bound(FRows.begin(), FRows.end(), Top, [](const TListBoxItem* I, float V) {
    return !I->Visible() || I->Position()->Y() + I->Height() <= V;
  });
  const size_t First = size_t(It - FRows.begin());
  for (; It != FRows.end(); ++It)
    if ((*It)->Visible() && (*It)->Position()->Y() >= Bottom) break;
  return {First, size_t(It - FRows.begin())};
}

void TCustomListBox::DoViewportPositionChange() {
  TCustomScrollBox::DoViewportPositionChange();
  DropHiddenStyles();
}

void TCustomListBox::DoRealignContent(const TRectF& R) {
  TCustomScrollBox::DoRealignContent(R);
  DropHiddenStyles();
}

void TCustomListBox::DropHiddenStyles() {
  std::vector<TListBoxItem*> Gone;
  for (TListBoxItem* I : FStyledRows)
    if (!InView(I)) Gone.push_back(I);
  for (TListBoxItem* I : Gone) {
    // The row restyles once it is in view again.
    const bool Plain = I->InPlainState();
    TControl* LookControl = I->ResourceLink() ? I->ResourceLink()->AsControlObject() : nullptr;
    if (Plain && LookControl && FSpareLooks.size() < kMaxSpareLooks) {
      if (!FLookShelf) {
        FLookShelf = std::make_unique<TFmxObject>(nullptr);
        FLookShelf->SetHolderParent(this);
      }
      // Out of sight, no part of it keeps the focus, the capture or the mouse.
      if (IRootControls* R = RootControls()) R->ForgetControl(LookControl);
      TFmxObject* Source = nullptr;
      const uint64_t SettledAt = I->FLookSettled ? I->FSettledAt : 0;
      TFmxObject* Look = I->DetachResourceLink(Source, FLookShelf.get());
      if (!Source) {
        delete Look;
      } else {
        Source->AddFreeNotify(this);
        FSpareLooks.push_back({Source, Look, SettledAt, I->StyledSettings()});
      }
    } else {
      // Freed by us, the look is forgotten by its row (FreeStyle).
      delete I->ResourceLink();
    }
    I->NeedStyleLookup();
  }
}

TFmxObject* TCustomListBox::TakeSpareLook(TFmxObject* Source, const TStyledSettings& Styled, uint64_t& SettledAt) {
  SettledAt = 0;
  for (auto It = FSpareLooks.rbegin(); It != FSpareLooks.rend(); ++It) {
    // The look's text part holds the style's text settings only where its last row took
    // them from the style: a row taking more from the style would take the last row's own.
    if (It->Source != Source || !(Styled <= It->Styled)) continue;
    TFmxObject* Look = It->Look;
    SettledAt = It->SettledAt;
    FSpareLooks.erase(std::next(It).base());
    if (std::none_of(FSpareLooks.begin(), FSpareLooks.end(), [&](const TSpareLook& L) { return L.Source == Source; }))
      Source->RemoveFreeNotify(this);
    // Still on the shelf, so that it moves into its row in one step; the shelf took its
    // tab order away, so it joins the row as a fresh clone does.
    return Look;
  }
  return nullptr;
}

void TCustomListBox::FreeSpareLooks() {
  for (const TSpareLook& L : FSpareLooks) {
    L.Source->RemoveFreeNotify(this);
    delete L.Look;
  }
  FSpareLooks.clear();
}

void TCustomListBox::FreeNotification(TObject* AObject) {
  TCustomScrollBox::FreeNotification(AObject);
  auto Gone = std::stable_partition(FSpareLooks.begin(), FSpareLooks.end(),
                                    [&](const TSpareLook& L) { return L.Source != AObject; });
  for (auto It = Gone; It != FSpareLooks.end(); ++It) delete It->Look;
  FSpareLooks.erase(Gone, FSpareLooks.end());
}

void TCustomListBox::DoRootChanged() {
  TCustomScrollBox::DoRootChanged();
  FreeSpareLooks();
}

bool TCustomListBox::InView(const TListBoxItem* Item) const {
  if (!Item->Visible()) return false;
  const float Top = Item->Position()->Y() - ViewportPosition().Y;
  const float Bottom = Top + Item->Height();
  return Bottom > 0 && Top < ViewportRect().Height();
}

void TCustomListBox::SetItemHeight(float Value) {
  if (Value == FItemHeight) return;
  FItemHeight = std::max(0.f, Value);
  InvalidateLayout();
}

void TCustomListBox::SetMultiSelectStyle(TMultiSelectStyle Value) {
  if (Value == FMultiSelectStyle) return;
  FMultiSelectStyle = Value;
  if (Value == TMultiSelectStyle::None) {
    TListBoxItem* Current = Selected();
    ClearSelection();
    if (Current) Current->SetIsSelected(true);
  }
}

void TCustomListBox::SetShowCheckboxes(bool Value) {
  if (Value == FShowCheckboxes) return;
  FShowCheckboxes = Value;
  for (TListBoxItem* I : FRows)
    if (I->CheckPart()) I->CheckPart()->SetVisible(Value);
}

void TCustomListBox::SetItemIndex(int32_t Value) {
  if (Value < 0 || Value >= Count()) Value = -1;
  if (FMultiSelectStyle == TMultiSelectStyle::None) {
    for (int32_t K = 0; K < Count(); ++K) FRows[size_t(K)]->SetIsSelected(K == Value);
  } else if (Value >= 0) {
    FRows[size_t(Value)]->SetIsSelected(true);
  }
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  DoChange();
}

void TCustomListBox::DoChange() {
  if (OnChange) OnChange(this);
}

void TCustomListBox::DoChangeCheck(TListBoxItem* /*Item*/) {
  if (OnChangeCheck) OnChangeCheck(this);
}

std::vector<TListBoxItem*> TCustomListBox::SelectedItems() const {
  std::vector<TListBoxItem*> R;
  for (TListBoxItem* I : FRows)
    if (I->IsSelected()) R.push_back(I);
  return R;
}

void TCustomListBox::ClearSelection() {
  for (TListBoxItem* I : FRows) I->SetIsSelected(false);
}

void TCustomListBox::SelectRange(TListBoxItem* From, TListBoxItem* To) {
  int32_t A = From ? From->Index() : -1, B = To ? To->Index() : -1;
  if (A < 0 || B < 0) return;
  if (A > B) std::swap(A, B);
  for (int32_t K = A; K <= B; ++K)
    if (FRows[size_t(K)]->Selectable()) FRows[size_t(K)]->SetIsSelected(true);
}

void TCustomListBox::ScrollToItem(TListBoxItem* Item) {
  if (!Item || Item->ListBox() != this || !Item->Visible()) return;
  RealignContent();
  const float Top = Item->Position()->Y();
  const float Bottom = Top + Item->Height();
  const float View = ViewportRect().Height();
  TPointF V = ViewportPosition();
  if (Top < V.Y)
    V.Y = Top;
  else if (Bottom > V.Y + View)
    V.Y = Bottom - View;
  SetViewportPosition(V);
}

void TCustomListBox::Clear() {
  BeginUpdate();
  std::vector<TListBoxItem*> Rows = FRows;
  for (TListBoxItem* I : Rows) delete I;
  FItemIndex = -1;
  FAnchor = -1;
  EndUpdate();
}

float TCustomListBox::BorderHeight() const {
  const TRectF P = Padding()->Rect();
  return P.Top + P.Bottom + (HScrollBar()->Visible() ? ScrollBarSize : 0);
}

bool TCustomListBox::ItemsStored() const {
  return std::all_of(FRows.begin(), FRows.end(), [](const TListBoxItem* I) { return I->FromString(); });
}

TListBoxItem* TCustomListBox::ItemByPoint(float X, float Y) const {
  if (!ViewportRect().Contains(TPointF(X, Y))) return nullptr;
  const float CY = Y - ViewportRect().Top + ViewportPosition().Y;
  // The rows lie in order: the first whose bottom is below the point.
  auto It = std::lower_bound(FRows.begin(), FRows.end(), CY, [](const TListBoxItem* I, float V) {
    return !I->Visible() || I->Position()->Y() + I->Height() <= V;
  });
  for (; It != FRows.end(); ++It)
    if ((*It)->Visible()) return (*It)->Position()->Y() <= CY ? *It : nullptr;
  return nullptr;
}

void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TCustomScrollBox::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && !Shift.Contains(ssDouble)) MouseSelect(X, Y, Shift);
}

void TCustomListBox::MouseSelect(float X, float Y, TShiftState Shift) {
  TListBoxItem* I = ItemByPoint(X, Y);
  if (!I || !I->Selectable() || !I->Enabled()) return;
  const int32_t K = I->Index();
  if (FShowCheckboxes) {
    const TPointF A = LocalToAbsolute(TPointF(X, Y));
    const bool OnCheck =
        I->CheckPart() ? I->CheckPart()->AbsoluteRect().Contains(A) : I->AbsoluteToLocal(A).X < CheckColumn;
    if (OnCheck) {
      I->SetIsChecked(!I->IsChecked());
      DoChangeCheck(I);
    }
  }
  switch (FMultiSelectStyle) {
    case TMultiSelectStyle::None: FAnchor = K; break;
    case TMultiSelectStyle::Default:
      I->SetIsSelected(!I->IsSelected());
      FAnchor = K;
      break;
    case TMultiSelectStyle::Extended:
      if (Shift.Contains(ssShift) && FAnchor >= 0) {
        ClearSelection();
        SelectRange(ItemByIndex(FAnchor), I);
      } else if (Shift.Contains(ssCtrl)) {
        I->SetIsSelected(!I->IsSelected());
        FAnchor = K;
      } else {
        ClearSelection();
        I->SetIsSelected(true);
        FAnchor = K;
      }
      break;
  }
  if (FMultiSelectStyle == TMultiSelectStyle::None) {
    SetItemIndex(K);
    return;
  }
  // With several rows the clicked one becomes current; its selection is the click's.
  if (K != FItemIndex) {
    FItemIndex = K;
    DoChange();
  }
}

int32_t TCustomListBox::StepSelectable(int32_t From, int32_t Dir) const {
  for (int32_t K = From + Dir; K >= 0 && K < Count(); K += Dir) {
    const TListBoxItem* I = FRows[size_t(K)];
    if (I->Visible() && I->Selectable() && I->Enabled()) return K;
  }
  return From;
}

void TCustomListBox::MoveCurrent(int32_t NewIndex, TShiftState Shift) {
  if (NewIndex < 0 || NewIndex >= Count()) return;
  TListBoxItem* I = FRows[size_t(NewIndex)];
  switch (FMultiSelectStyle) {
    case TMultiSelectStyle::None: SetItemIndex(NewIndex); break;
    case TMultiSelectStyle::Default:
      if (NewIndex != FItemIndex) {
        FItemIndex = NewIndex;
        DoChange();
      }
      break;
    case TMultiSelectStyle::Extended:
      if (Shift.Contains(ssShift) && FAnchor >= 0) {
        ClearSelection();
        SelectRange(ItemByIndex(FAnchor), I);
      } else {
        ClearSelection();
        I->SetIsSelected(true);
        FAnchor = NewIndex;
      }
      if (NewIndex != FItemIndex) {
        FItemIndex = NewIndex;
        DoChange();
      }
      break;
  }
  ScrollToItem(I);
}

void TCustomListBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TCustomScrollBox::KeyDown(Key, KeyChar, Shift);
  if (Count() == 0) return;
  const int32_t Cur = FItemIndex;
  auto PageRows = [this, Cur]() {
    const TListBoxItem* I = ItemByIndex(Cur);
    const float H = FItemHeight > 0 ? FItemHeight : (I ? I->Height() : 19.f);
    return std::max(1, int32_t(std::floor(ViewportRect().Height() / std::max(1.f, H))));
  };
  int32_t Target = -2;
  switch (Key) {
    case vkDown: Target = Cur < 0 ? StepSelectable(-1, +1) : StepSelectable(Cur, +1); break;
    case vkUp: Target = Cur < 0 ? StepSelectable(-1, +1) : StepSelectable(Cur, -1); break;
    case vkHome: Target = StepSelectable(-1, +1); break;
    case vkEnd: Target = StepSelectable(Count(), -1); break;
    case vkNext:
    case vkPrior: {
      const int32_t Dir = Key == vkNext ? +1 : -1;
      Target = std::max(Cur, 0);
      for (int32_t N = PageRows(); N > 0; --N) Target = StepSelectable(Target, Dir);
      break;
    }
    default: break;
  }
  if (Target >= -1) {
    if (Target >= 0) MoveCurrent(Target, Shift);
    Key = 0;
    return;
  }
  // The typed space toggles, not its key: the host delivers the key and then the character
  // it typed as key-downs of their own, and acting on both would toggle the row twice.
  if (KeyChar == u' ' && Cur >= 0) {
    TListBoxItem* I = FRows[size_t(Cur)];
    if (FMultiSelectStyle == TMultiSelectStyle::Default) {
      I->SetIsSelected(!I->IsSelected());
    } else if (FShowCheckboxes) {
      I->SetIsChecked(!I->IsChecked());
      DoChangeCheck(I);
    }
    Key = 0;
    KeyChar = 0;
  }
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxListBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  RegisterFmxLayoutsClasses();
  Publish<TListBoxItem, TTextControl>()
      .Ordinal(u"IsSelected", &TListBoxItem::IsSelected, &TListBoxItem::SetIsSelected, false)
      .Ordinal(u"IsChecked", &TListBoxItem::IsChecked, &TListBoxItem::SetIsChecked, false)
      .Ordinal(u"Selectable", &TListBoxItem::Selectable, &TListBoxItem::SetSelectable, true);
  Publish<TCustomListBox, TCustomScrollBox>()
      .Ordinal(u"ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex, -1)
      .Float(u"ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight)
      .Enum(u"MultiSelectStyle", RegisterEnumTypeInfo(u"TMultiSelectStyle", {u"None", u"Default", u"Extended"}),
            &TCustomListBox::MultiSelectStyle, &TCustomListBox::SetMultiSelectStyle, TMultiSelectStyle::None)
      .Ordinal(u"ShowCheckboxes", &TCustomListBox::ShowCheckboxes, &TCustomListBox::SetShowCheckboxes, false)
      .Event(u"OnChange", &TCustomListBox::OnChange)
      .Event(u"OnChangeCheck", &TCustomListBox::OnChangeCheck);
  Publish<TListBox, TCustomListBox>();
  RegisterClass<TListBoxItem>(u"TListBoxItem");
  RegisterClass<TListBox>(u"TListBox");
}
