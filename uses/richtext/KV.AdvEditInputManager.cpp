#include "KV.AdvEditInputManager.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "KV.FileUtils.h"

namespace {

// The first 16 hexadecimal digits of the MD5 digest of a new GUID's braced text.
int64_t NewSourceID() {
  const String Digest = HashString(0, GUIDToString(TGUID::NewGuid()));
  uint64_t V = 0;
  for (size_t K = 0; K < 16 && K < Digest.size(); ++K) V = (V << 4) | uint64_t(HexDigitValue(Digest[K]));
  return int64_t(V);
}

bool AtItemEnd(const TaeSelectionPoint& P) {
  return P.Item->GetEmptyParagraph() || P.AfterCharPos >= int32_t(P.Item->GetText().size());
}

}  // namespace

TaeInputManager::TaeInputManager(const Ref<IkvDPIHelper>& DPIHelper)
    : FSourceID(NewSourceID()),
      FCaretTextAttributes(std::make_unique<TaeTextAttributes>()),
      FCaretParaAttributes(std::make_unique<TaeParagraphAttributes>()),
      FDPIHelper(DPIHelper ? DPIHelper : Ref<IkvDPIHelper>(new TkvDPIHelper())) {}

TaeInputManager::~TaeInputManager() { Detach(); }

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

void TaeInputManager::Attach(TaeTextData* TextData, TaeTextFormatterWin* TextFormatter, bool KeepCaretAttributes) {
  const bool Reattach = FTextFormatter != nullptr;
  TaeSelectionPos CaretPos, AnchorPos;
  if (Reattach) {
    CaretPos = FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.CaretPos);
    AnchorPos = FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.SelectAnchor);
    FTextFormatter->OnInvalidateSelectionPoints = nullptr;
    FTextFormatter->OnBeforeReformatWidth = nullptr;
    FTextFormatter->OnAfterReformatWidth = nullptr;
  }
  SetTextDataLow(TextData);
  FTextFormatter = TextFormatter;
  FTextFormatter->OnInvalidateSelectionPoints = [this](TObject* Sender) { InvalidateSelectionPoints(Sender); };
  FTextFormatter->OnBeforeReformatWidth = [this](TObject* Sender) { BeforeReformatWidth(Sender); };
  FTextFormatter->OnAfterReformatWidth = [this](TObject* Sender) { AfterReformatWidth(Sender); };
  FHardSelectionSaveForWidthChange = !FTextFormatter->GetItemsSurviveReformatWidth();
  FReformattingWidthSelectionPosValid = false;
  if (Reattach) {
    FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(CaretPos);
    FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(AnchorPos);
    DoCaretMove(KeepCaretAttributes);
    DoSelChange();
  } else {
    FNavigatingX = -1;
    FMouseDoing = mdNothing;
    ResetCaret();
    ClearDropPoint();
  }
}

void TaeInputManager::Detach() {
  ClearDropPoint();
  FTextData = nullptr;
  if (FTextFormatter) {
    FTextFormatter->OnInvalidateSelectionPoints = nullptr;
    FTextFormatter->OnBeforeReformatWidth = nullptr;
    FTextFormatter->OnAfterReformatWidth = nullptr;
    FTextFormatter->ClearSelectionInfoForRenderer();
    FTextFormatter = nullptr;
  }
  // Points into the old layout must not outlive the formatter.
  FSelectionInfo = TaeSelectionInfo();
}

void TaeInputManager::SetUndoStack(const Ref<IkvUndoStack>& UndoStack, const TGUID& UndoAwareObjectID) {
  FUndoStack = UndoStack;
  FUndoObjectID = UndoAwareObjectID;
}

// ---------------------------------------------------------------------------
// Caret and selection state
// ---------------------------------------------------------------------------

bool TaeInputManager::CaretValid() const {
  return FTextFormatter && FTextFormatter->Formatted() && FSelectionInfo.CaretPos.Item;
}

bool TaeInputManager::SelectionExists() const { return CaretValid() && FSelectionInfo.Selecting(); }

TaeSelectionPos TaeInputManager::CaretTextPos() const {
  if (!FTextFormatter) return TaeSelectionPos();
  return FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.CaretPos);
}

void TaeInputManager::SetCaretTextPos(const TaeSelectionPos& Value) {
  if (!FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Value);
  FSelectionInfo.Deselect();
}

TaeSelectionPos TaeInputManager::SelectionAnchorPos() const {
  if (!FTextFormatter) return TaeSelectionPos();
  return FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.SelectAnchor);
}

int32_t TaeInputManager::CaretParagraphIndex() const {
  assert(CaretValid() && "CaretParagraphIndex needs a valid caret");
  return FSelectionInfo.CaretPos.Item->GetParagraphIndex();
}

int32_t TaeInputManager::CaretListIndex() const {
  if (!CaretValid()) return 0;
  const int32_t Para = CaretParagraphIndex();
  if (Para < 0 || Para >= FTextFormatter->FormattingBulletCount()) return 0;
  return FTextFormatter->GetFormattingBullet(Para).LevelIndex;
}

bool TaeInputManager::CaretValidEditPos() const {
  return CaretValid() && ItemIsEditable(FSelectionInfo.CaretPos.Item);
}

bool TaeInputManager::CaretAtBeginningOfParagraph() const { return FSelectionInfo.CaretPos.IsParagraphStart(); }

bool TaeInputManager::CaretAtEndingOfParagraph() const {
  assert(CaretValid() && "CaretAtEndingOfParagraph needs a valid caret");
  const TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  return P.Item->GetLastInParagraph() && AtItemEnd(P);
}

bool TaeInputManager::CaretAtEndingOfParagraph2() const {
  assert(CaretValid() && "CaretAtEndingOfParagraph2 needs a valid caret");
  const TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  if (!AtItemEnd(P)) return false;
  Ref<IaeFormattedItem> Next = P.Item->GetNextRealItem();
  return Next && Next->GetIsLineBreak();
}

TPointF TaeInputManager::CaretScreenPos() const {
  const TPointF XY = GetScreenPoint(FSelectionInfo.CaretPos);
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  if (!Item) return XY;
  if (FCaretDims.Height == 0) return TPointF(XY.X, Item->GetTop());
  return TPointF(XY.X, Item->GetLineTop() + Item->GetLineBaseline() + FCaretDims.Offset -
                           std::min(Item->GetLinePixelHeight(), FCaretDims.Height));
}

float TaeInputManager::CaretScreenHeight() const {
  if (!CaretValid()) return 10;
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  if (FCaretDims.Height == 0) return Item->GetHeight();
  return std::min(Item->GetLinePixelHeight(), FCaretDims.Height);
}

TPointF TaeInputManager::GetScreenPoint(const TaeSelectionPoint& SelectionPoint) const {
  if (!FTextFormatter || !FTextFormatter->Formatted() || !SelectionPoint.Item) return TPointF(0, 0);
  return FTextFormatter->GetXYFromSelectionPoint(SelectionPoint);
}

TPointF TaeInputManager::GetScreenPoint(const Ref<IaeFormattedItem>& Item) const {
  if (!FTextFormatter || !FTextFormatter->Formatted() || !Item) return TPointF(0, 0);
  return FTextFormatter->GetXYFromItem(Item, 0);
}

TPointF TaeInputManager::GetScreenPointAlignText(const Ref<IaeFormattedItem>& Item) const {
  if (!Item) return TPointF(0, 0);
  TPointF P = GetScreenPoint(Item);
  float Offset = 0, Height = 0;
  Item->GetCaretDims(Offset, Height);
  P.Y += Offset + Height;
  return P;
}

TPointF TaeInputManager::PointAlignText(const TPointF& pt) const {
  if (!FTextFormatter) return TPointF(0, 0);
  return GetScreenPointAlignText(FTextFormatter->GetSelectionPointFromXY(pt.X, pt.Y, false).Item);
}

TPointF TaeInputManager::PointAlignSelection() const {
  if (!CaretValid()) return TPointF(0, 0);
  return GetScreenPointAlignText(FSelectionInfo.CaretPos.Item);
}

void TaeInputManager::GetScreenEditorBoundingRect(TRectF& ScreenBounds) {
  ScreenBounds = TRectF(-1, -1, -1, -1);
  if (OnGetEditorScreenBounds) OnGetEditorScreenBounds(this, ScreenBounds);
}

void TaeInputManager::GetScreenSelectionRect(TRectF& ScreenBounds) {
  ScreenBounds = TRectF(-1, -1, -1, -1);
  if (!OnTranslateEditorPointToScreen) return;
  const TRectF R = GetSelectedItemsLayoutBounds();
  TPointF TopLeft(R.Left, R.Top), BottomRight(R.Right, R.Bottom);
  OnTranslateEditorPointToScreen(this, TopLeft);
  OnTranslateEditorPointToScreen(this, BottomRight);
  ScreenBounds = TRectF(TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y);
}

TRectF TaeInputManager::GetSelectedItemsLayoutBounds() const {
  if (SelectionExists()) return FTextFormatter->GetSelectedItemsBoundsForRenderer();
  if (CaretValid()) return FSelectionInfo.CaretPos.Item->GetLayoutBounds();
  return TRectF(0, 0, 0, 0);
}

void TaeInputManager::GetSelection(int32_t& StartCharPos, int32_t& Length) const {
  if (!CaretValid()) {
    StartCharPos = 1;
    Length = 0;
    return;
  }
  StartCharPos = CaretTextPos().TextDataCharIndex();
  Length = 0;
  if (SelectionExists()) {
    const int32_t Anchor = SelectionAnchorPos().TextDataCharIndex();
    Length = std::abs(Anchor - StartCharPos);
    StartCharPos = std::min(StartCharPos, Anchor);
  }
}

void TaeInputManager::SetSelection(int32_t StartCharPos, int32_t Length) {
  if (!FTextFormatter) return;
  MoveCaretToPoint(FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{StartCharPos, false}), false);
  if (Length > 0)
    MoveCaretToPoint(FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{StartCharPos + Length - 1, true}),
                     true);
}

void TaeInputManager::SaveSelectionPos(TaeSavedSelectionPos& Dest) const {
  if (!CaretValid()) {
    Dest.Caret = Dest.Anchor = TaeSelectionPos{1, false};
    Dest.Valid = Dest.Selecting = false;
    return;
  }
  Dest.Valid = true;
  Dest.Caret = CaretTextPos();
  Dest.Selecting = SelectionExists();
  Dest.Anchor = Dest.Selecting ? SelectionAnchorPos() : Dest.Caret;
}

void TaeInputManager::LoadSelectionPos(const TaeSavedSelectionPos& Source) {
  if (!FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Source.Caret);
  if (Source.Selecting) {
    FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(Source.Anchor);
    FTextFormatter->SetSelectionInfoForRenderer(FSelectionInfo);
    UpdateTextFormatterParaIndex();
  } else {
    FSelectionInfo.Deselect();
  }
}

void TaeInputManager::DeSelect() {
  if (FSelectionInfo.SelectAnchor == FSelectionInfo.CaretPos) return;
  FSelectionInfo.Deselect();
  DoSelChange();
}

bool TaeInputManager::ItemIsEditable(const Ref<IaeFormattedItem>& Item) {
  return Item && Item->GetImmutableType() == itNone;
}

void TaeInputManager::UpdateTextFormatterParaIndex() {
  if (!FTextFormatter) return;
  FTextFormatter->SetActiveParaIndex(!CaretValid() || SelectionExists() ? -1 : CaretParagraphIndex());
}

void TaeInputManager::InvalidateSelectionPoints(TObject*) {
  ResetCaret();
  ClearDropPoint();
}

// ---------------------------------------------------------------------------
// Reformatting
// ---------------------------------------------------------------------------

void TaeInputManager::BeforeReformatWidth(TObject*) {
  if (!FHardSelectionSaveForWidthChange || !CaretValid()) return;
  SaveSelectionPos(FReformattingWidthSelectionPos);
  FReformattingWidthSelectionPosValid = true;
  ClearDropPoint();
  FSelectionInfo.CaretPos = TaeSelectionPoint();
  FSelectionInfo.Deselect();
}

void TaeInputManager::AfterReformatWidth(TObject*) {
  if (!FHardSelectionSaveForWidthChange) return;
  if (FReformattingWidthSelectionPosValid) {
    LoadSelectionPos(FReformattingWidthSelectionPos);
    FReformattingWidthSelectionPosValid = false;
    DoCaretMove(true);
    DoSelChange();
  } else {
    ResetCaret();
  }
}

void TaeInputManager::CheckParagraph(bool KeepLayout) {
  FReformattingWidthSelectionPosValid = false;
  if (!FTextData || !FTextFormatter) return;
  // The undo step for the added paragraph is logged by the undo layer once it is attached.
  const bool Added = FTextData->AddWYSIWYGParagraphIfNeeded();
  if (Added || !KeepLayout || !FTextFormatter->Formatted()) FTextFormatter->ReformatText(*FTextData);
}

void TaeInputManager::ReformatNowLow() {
  FReformattingWidthSelectionPosValid = false;
  if (FTextData && FTextFormatter) FTextFormatter->ReformatText(*FTextData);
}

void TaeInputManager::DoReformatExt(bool KeepCaretAttributes) {
  ClearDropPoint();
  FNavigatingX = -1;
  FMouseDoing = mdNothing;
  const bool WasValid = CaretValid();
  const TaeSelectionPos Pos = WasValid ? CaretTextPos() : TaeSelectionPos();
  CheckParagraph(false);
  if (!WasValid || !FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Pos);
  FSelectionInfo.Deselect();
  DoCaretMove(KeepCaretAttributes);
}

void TaeInputManager::DoReformatKeepSelectionExt() {
  if (!SelectionExists()) {
    DoReformatExt(true);
    return;
  }
  ClearDropPoint();
  FNavigatingX = -1;
  FMouseDoing = mdNothing;
  const TaeSelectionPos Caret = CaretTextPos(), Anchor = SelectionAnchorPos();
  CheckParagraph(false);
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Caret);
  FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(Anchor);
  DoCaretMove(false);
  DoSelChange();
}

// ---------------------------------------------------------------------------
// Selection attributes
// ---------------------------------------------------------------------------

void TaeInputManager::GetSelectedItemRange(Ref<IaeFormattedItem>& First, Ref<IaeFormattedItem>& Last) const {
  const TaeSelectionPoint& Anchor = FSelectionInfo.SelectAnchor;
  const TaeSelectionPoint& Caret = FSelectionInfo.CaretPos;
  const bool AnchorFirst = Anchor.Item && Caret.Item && Anchor.Item->GetItemOrder() < Caret.Item->GetItemOrder();
  const TaeSelectionPoint& StartPoint = AnchorFirst ? Anchor : Caret;
  const TaeSelectionPoint& EndPoint = AnchorFirst ? Caret : Anchor;
  First = StartPoint.Item;
  Last = EndPoint.Item;
  if (!First || !Last) return;
  if (First != Last) {
    Ref<IaeFormattedItem> Next = First->GetNextRealItem();
    if (Next && StartPoint.AfterCharPos >= int32_t(First->GetText().size())) First = Next;
  }
  if (First != Last) {
    Ref<IaeFormattedItem> Prev = Last->GetPrevRealItem();
    if (Prev && EndPoint.AfterCharPos == 0 && !Last->GetEmptyParagraph()) Last = Prev;
  }
}

const TaeRawParagraph* TaeInputManager::ParagraphOfItem(const Ref<IaeFormattedItem>& Item) const {
  if (!FTextData || !Item) return nullptr;
  const int32_t Index = Item->GetParagraphIndex();
  if (Index < 0 || Index >= FTextData->ParagraphCount()) return nullptr;
  return FTextData->Paragraphs(Index);
}

void TaeInputManager::GetSelectionTextAttributes(TaeTextAttributes& SelectionTextAttributes) const {
  SelectionTextAttributes.ResetUpdatedFromSelection();
  if (!CaretValid()) return;
  if (!SelectionExists()) {
    SelectionTextAttributes.Assign(*FCaretTextAttributes);
    SelectionTextAttributes.SetIndeterminateAttributes({});
    return;
  }
  Ref<IaeFormattedItem> First, Last;
  GetSelectedItemRange(First, Last);
  SelectionTextAttributes.SetIndeterminateAttributes({});
  // The first call copies, each later one marks what differs.
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    if (TaeTextAttributes* A = Item->GetAttributes()) A->UpdateSelectionAttributes(SelectionTextAttributes);
    if (Item == Last) break;
  }
}

void TaeInputManager::GetSelectionParaAttributes(TaeParagraphAttributes& SelectionParaAttributes) const {
  SelectionParaAttributes.ResetUpdatedFromSelection();
  if (!CaretValid()) return;
  if (!SelectionExists()) {
    SelectionParaAttributes.Assign(*FCaretParaAttributes);
    SelectionParaAttributes.SetIndeterminateAttributes({});
    return;
  }
  Ref<IaeFormattedItem> First, Last;
  GetSelectedItemRange(First, Last);
  SelectionParaAttributes.SetIndeterminateAttributes({});
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    if (const TaeRawParagraph* P = ParagraphOfItem(Item))
      P->ParagraphAttributes().UpdateSelectionAttributes(SelectionParaAttributes);
    if (Item == Last) break;
  }
}

bool TaeInputManager::CanFontSizeAdjust(TaeSetAttributesScope Scope, float Value) const {
  if (!FTextFormatter) return false;
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  if (Items.empty()) return false;
  Ref<IaeFormattedItem> First, Last;
  if (Scope == sasAll) {
    First = Items.front();
    Last = Items.back();
  } else {
    if (!CaretValid()) return false;
    if (!SelectionExists()) return FCaretTextAttributes->Size() + Value > 0;
    GetSelectedItemRange(First, Last);
  }
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    const TaeTextAttributes* A = Item->GetAttributes();
    if (A && !(A->Size() + Value > 0)) return false;
    if (Item == Last) break;
  }
  return true;
}

bool TaeInputManager::CanListLevelAdjust(TaeSetAttributesScope Scope, int32_t Value) const {
  if (!FTextFormatter) return false;
  const bool Outline = FTextFormatter->FormatMode() == fmOutline;
  auto Passes = [&](const TaeParagraphAttributes& A) {
    const int32_t Level = A.ListLevel();
    if (!Outline && Level == -1) return false;
    const int32_t NewLevel = Level + Value;
    return NewLevel <= 7 && NewLevel >= (Outline ? -1 : 0);
  };
  int32_t FirstPara = 0, LastPara = -1;
  if (Scope == sasAll) {
    if (!FTextData) return false;
    LastPara = FTextData->ParagraphCount() - 1;
  } else if (Scope == sasSelected && SelectionExists() && FTextData) {
    int32_t PosFirst = 0, PosLast = 0;
    bool Reversed = false;
    FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, PosFirst, PosLast, Reversed);
    FirstPara = FTextData->GetParagraphAtCharIndex(PosFirst);
    LastPara = FTextData->GetParagraphAtCharIndex(PosLast);
  } else if (Scope == sasSelected) {
    return Passes(*FCaretParaAttributes);
  } else {
    return false;
  }
  for (int32_t K = std::max(FirstPara, 0); K <= LastPara; ++K)
    if (!Passes(FTextData->Paragraphs(K)->ParagraphAttributes())) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Placing the caret
// ---------------------------------------------------------------------------

void TaeInputManager::CaretMoveToStart() {
  CheckParagraph(true);
  NavTextStart(false);
}

void TaeInputManager::CaretMoveToEnd() {
  CheckParagraph(true);
  NavTextEnd(false);
}

void TaeInputManager::CaretMoveToParagraph(int32_t ParagraphIndex) {
  FNavigatingX = -1;
  CheckParagraph(true);
  if (!FTextData || !FTextFormatter) return;
  if (ParagraphIndex >= FTextData->ParagraphCount()) {
    NavTextEnd(false);
    return;
  }
  MoveCaretToPoint(FTextFormatter->GetSelectionPointForParagraph(ParagraphIndex), false);
}

void TaeInputManager::NavTextStart(bool Selecting) {
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
  FNavigatingX = -1;
  if (FTextFormatter) MoveCaretToPoint(FTextFormatter->GetFirstSelectionPoint(), Selecting);
}

void TaeInputManager::NavTextEnd(bool Selecting) {
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
  FNavigatingX = -1;
  if (FTextFormatter) MoveCaretToPoint(FTextFormatter->GetLastSelectionPoint(), Selecting);
}

void TaeInputManager::NormalizeCaretPoint(const TaeSelectionPoint& OldAnchor, bool Selecting) {
  TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  if (!P.Item) return;
  if ((!Selecting || P.Equivalent(OldAnchor)) && P.Item->GetIsLineBreak() && P.AfterCharPos == 1) P.AfterCharPos = 0;
  if (P.AfterCharPos == 0) {
    Ref<IaeFormattedItem> Prev = P.Item->GetPrevVisibleItem();
    if (Prev && Prev->GetLineIndex() == P.Item->GetLineIndex()) {
      P.Item = Prev;
      P.AfterCharPos = int32_t(Prev->GetText().size());
    }
  }
}

void TaeInputManager::MoveCaretToPoint(const TaeSelectionPoint& Point, bool Selecting) {
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  const bool HadSelection = SelectionExists();
  const TaeSelectionInfo Old = FSelectionInfo;
  FSelectionInfo.CaretPos = Point;
  NormalizeCaretPoint(Old.SelectAnchor, Selecting);
  if (!Selecting || !Old.SelectAnchor.Item) FSelectionInfo.Deselect();
  DoSelChange();
  if (FSelectionInfo.CaretPos != Old.CaretPos || SelectionExists() != HadSelection) DoCaretMove(false);
}

// ---------------------------------------------------------------------------
// Typing attributes and events
// ---------------------------------------------------------------------------

void TaeInputManager::UpdateCaretAttributes(bool OnlyUpdateScale) {
  if (CaretValid()) {
    const TaeSelectionPoint& Earlier = SelectionExists() ? FSelectionInfo.FirstPoint() : FSelectionInfo.CaretPos;
    const TaeSelectionPoint& Later = SelectionExists() ? FSelectionInfo.LastPoint() : FSelectionInfo.CaretPos;
    Ref<IaeFormattedItem> Item = Earlier.Item;
    Ref<IaeFormattedItem> Prev = Item->GetPrevVisibleItem();
    Ref<IaeFormattedItem> Next = Item->GetNextVisibleItem();
    if (!SelectionExists() && Earlier.AfterCharPos == 0 && Prev && !Prev->GetIsLineBreak())
      Item = Prev;
    else if (Earlier.Item != Later.Item && Earlier.AfterCharPos >= int32_t(Item->GetText().size()) && Next &&
             !Next->GetIsLineBreak())
      Item = Next;
    const TaeRawParagraph* Para = ParagraphOfItem(Item);
    if (OnlyUpdateScale) {
      if (const TaeTextAttributes* A = Item->GetAttributes()) FCaretTextAttributes->SetScaleFactor(A->ScaleFactor());
      if (Para) FCaretParaAttributes->SetScaleFactor(Para->ParagraphAttributes().ScaleFactor());
    } else {
      if (const TaeTextAttributes* A = Item->GetAttributes()) FCaretTextAttributes->Assign(*A);
      if (Para) FCaretParaAttributes->Assign(Para->ParagraphAttributes());
      if (FCaretTextAttributes->Misspelled() >= 0) FCaretTextAttributes->SetMisspelled(-1);
    }
    FCaretDims.Height = 0;
  }
  UpdateTextFormatterParaIndex();
}

void TaeInputManager::UpdateCaretDims() {
  if (!CaretValid()) return;
  FCaretDims = FTextFormatter->GetCaretDimsForAttributes(*FCaretTextAttributes,
                                                         ParagraphOfItem(FSelectionInfo.CaretPos.Item));
}

void TaeInputManager::ClearDropPoint() {
  if (!FDragDroppingSelectionPoint.Item) return;
  FDragDroppingSelectionPoint = TaeSelectionPoint();
  DoDropPointMove();
}

void TaeInputManager::DoCaretMove(bool OnlyUpdateScale) {
  UpdateCaretAttributes(OnlyUpdateScale);
  if (OnCaretMove) OnCaretMove(this);
}

void TaeInputManager::DoSelChange() {
  if (FTextFormatter) {
    if (SelectionExists())
      FTextFormatter->SetSelectionInfoForRenderer(FSelectionInfo);
    else
      FTextFormatter->ClearSelectionInfoForRenderer();
  }
  if (OnSelChange) OnSelChange(this);
}

void TaeInputManager::DoTextChange() {
  if (OnTextChange) OnTextChange(this);
}

void TaeInputManager::DoForceInvalidate() {
  if (OnForceInvalidate) OnForceInvalidate(this);
}

void TaeInputManager::DoForceInvalidateSpelling() {
  if (OnForceInvalidateSpelling) OnForceInvalidateSpelling(this);
}

void TaeInputManager::DoDropPointMove() {
  if (OnDropPointMove) OnDropPointMove(this);
}

void TaeInputManager::CenterCaretLine() {
  if (OnShouldCenterCaretLine) OnShouldCenterCaretLine(this);
}

void TaeInputManager::CenterCaretLineForSpellcheck() {
  if (SelectionExists()) CenterCaretLine();
}

void TaeInputManager::SpellDialogEnsureVisible() {
  if (OnSpellDialogEnsureVisible) OnSpellDialogEnsureVisible(this);
}

void TaeInputManager::ResetCaret() {
  if (CaretValid())
    FSelectionInfo.CaretPos = FTextFormatter->GetFirstSelectionPoint();
  else
    FSelectionInfo.CaretPos = TaeSelectionPoint();
  FSelectionInfo.Deselect();
}
