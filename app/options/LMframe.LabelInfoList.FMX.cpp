/*
 * Shows the global label set as editable rows and writes the rows back as a whole.
 * TFrame_LabelInfoList::Create loads the frame, whose Loaded makes the scroll list, and then has
 * the list fill itself: DoAddItems reads the set under its lock and calls back into AddRow for
 * each label. A row keeps its edits in its own controls and in FKeyString, and while a colour
 * picker is open it paints from separate preview colours. SaveList reads the rows, builds a new
 * set aside and hands it to the global one. Classes must be registered before a frame is created,
 * which both Create methods see to.
 */
#include "LMframe.LabelInfoList.FMX.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "KV.ICU.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.Locale.h"
#include "KV.MenuUtils.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.ComboBoxEdit.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "LM.LabelInfos.h"
#include "LMframe.ColorPicker.FMX.h"
#include "LMframe.PopupLabelInfoNames.FMX.h"
#include "LMframe.PopupShortCuts.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// Gives null both when no component has the name and when it is of another type, so callers must
// test the result.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// Counts up and is never reset, so a new row cannot get the name of one still alive under the same
// owner, where component names must be unique. The first row is LabelInfoItem1.
std::atomic<int32_t> LabelInfoItemNumber{0};

// The comparison is exact, including case.
bool IsSpecialLabel(const String& Name) {
  return Name == SLabelScripture || Name == SLabelOther || Name == SLabelEmpty;
}

// The name block's insets in the name field.
constexpr float cBlockInset = 4;
constexpr float cBlockInsetRight = 20;

}  // namespace

// Falls back to AnsiUpperCase when ICU or its function is not available, or when the conversion
// fails, so a name is still upper-cased, though without the locale's special rules.
String LabelNameUpperCase(const String& S) {
  if (S.empty()) return S;
  if (!ICULoaded() || !ICU::u_strToUpper) return AnsiUpperCase(S);
  const std::string Locale = UTF16ToUTF8(LocaleServices()->DefaultUserLocale());
  // Upper case can be longer than its source, up to three UTF-16 units for one. "straße" has 6
  // units, so the buffer gets 26; ICU returns 7 for "STRASSE" and the string is cut to that
  // length.
  String Out(S.size() * 3 + 8, u'\0');
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  const int32_t N =
      ICU::u_strToUpper(reinterpret_cast<ICU::UChar*>(Out.data()), int32_t(Out.size()),
                        reinterpret_cast<const ICU::UChar*>(S.data()), int32_t(S.size()), Locale.c_str(), &Err);
  if (ICUFailure(Err) || N < 0 || size_t(N) > Out.size()) return AnsiUpperCase(S);
  Out.resize(size_t(N));
  return Out;
}

// --- TFrame_LabelInfoItem ----------------------------------------------------------------------

TFrame_LabelInfoItem* TFrame_LabelInfoItem::Create(TComponent* AOwner, const String& ALabelName, TAlphaColor ABKColor,
                                                   TAlphaColor ATXColor, const String& AShortCut) {
  RegisterLMframeLabelInfoListClasses();
  auto* Row = TFrame::Create<TFrame_LabelInfoItem>(AOwner);
  Row->SetName(u"LabelInfoItem" + IntToStr(++LabelInfoItemNumber));
  // The controls used from here on are made in Loaded, so the frame must have finished loading by
  // this point.
  Row->ComboBox_LabelName->SetTextNoChange(LabelNameUpperCase(ALabelName));
  Row->ColorCombo_BKColor->SetSelectedColor(ABKColor);
  Row->ColorCombo_TXColor->SetSelectedColor(ATXColor);
  Row->SetKeyString(AShortCut);
  // Called by hand because the name was set without a change event, and last because it reads the
  // background colour set above.
  Row->UpdateStates();
  return Row;
}

TFrame_LabelInfoItem::~TFrame_LabelInfoItem() {
  // A removal queued and not yet run must not free the row a second time.
  TThread::RemoveQueuedEvents(this);
}

void TFrame_LabelInfoItem::Loaded() {
  TFrame::Loaded();
  // Layout_Main doubles as the mark that the row is built; a repeated Loaded must not create a
  // second set of controls.
  if (Layout_Main) return;
  Layout_Main = new TLayout(this);
  Layout_Main->SetName(u"Layout_Main");
  Layout_Main->SetParent(this);
  Layout_Main->SetAlign(TAlignLayout::Client);
  Layout_Main->Padding()->SetRect(TRectF(2, 3, 2, 3));

  const auto Space = [this](const char16_t* Name, float Width) {
    auto* L = new TLayout(this);
    L->SetName(Name);
    L->SetParent(Layout_Main);
    L->SetAlign(TAlignLayout::Left);
    L->SetWidth(Width);
    return L;
  };
  const auto Place = [this](TControl* C, const char16_t* Name, TAlignLayout Align, float Width) {
    C->SetName(Name);
    C->SetParent(Layout_Main);
    C->SetAlign(Align);
    C->SetWidth(Width);
  };
  // Left-aligned controls line up in the order they are placed: each goes right of the last.
  float X = 0;
  // Call it after Place, since it uses the width set there. The X values given are 0 for the name,
  // 142 for Space1, 151 and 196 for the colour combos and 241 for Space2; what matters is that
  // they rise, as left alignment orders controls by position.
  const auto Next = [&X](TControl* C) {
    C->Position()->SetX(X);
    X += C->Width() + 1;
  };

  ComboBox_LabelName = new TkvComboBoxEdit(this);
  Place(ComboBox_LabelName, u"ComboBox_LabelName", TAlignLayout::Left, 141);
  ComboBox_LabelName->SetListBoxResource(u"kv.listbox.popup.style");
  Next(ComboBox_LabelName);
  Space1 = Space(u"Space1", 8);
  Next(Space1);
  ColorCombo_BKColor = new TkvColorCombo(this);
  Place(ColorCombo_BKColor, u"ColorCombo_BKColor", TAlignLayout::Left, 44);
  ColorCombo_BKColor->SetTag(0);
  Next(ColorCombo_BKColor);
  ColorCombo_TXColor = new TkvColorCombo(this);
  Place(ColorCombo_TXColor, u"ColorCombo_TXColor", TAlignLayout::Left, 44);
  ColorCombo_TXColor->Margins()->SetLeft(4);
  ColorCombo_TXColor->SetTag(1);
  Next(ColorCombo_TXColor);
  Space2 = Space(u"Space2", 8);
  Next(Space2);
  Button_Remove = new TkvSpeedButton(this);
  Place(Button_Remove, u"Button_Remove", TAlignLayout::Right, 22);
  Button_Remove->SetStyleLookup(u"kv.cancelbutton.style");
  Spacer3 = new TLayout(this);
  Place(Spacer3, u"Spacer3", TAlignLayout::Right, 6);
  ComboBox_ShortCut = new TkvComboBox(this);
  Place(ComboBox_ShortCut, u"ComboBox_ShortCut", TAlignLayout::Client, 100);

  ComboBox_LabelName->OnPopup = [this](TObject* S) { ComboBox_LabelNamePopup(S); };
  // Typing can turn the name into a special label, which locks the field, so the states are worked
  // out again on a change. Focus alone affects only the look, hence the lighter handlers below.
  ComboBox_LabelName->OnChange = [this](TObject*) { UpdateStates(); };
  ComboBox_LabelName->OnEnter = [this](TObject*) { UpdateNameLook(); };
  ComboBox_LabelName->OnExit = [this](TObject*) { UpdateNameLook(); };
  // The name block goes on the field's background, under its text and its arrow.
  ComboBox_LabelName->OnApplyStyleLookup = [this](TObject*) {
    // Looked up each time a style is applied, because the style's objects are created anew and the
    // paint handler goes with the old background. UpdateNameLook follows for the same reason: it
    // changes the opacity of the style's text object.
    TControl* Background = nullptr;
    if (ComboBox_LabelName->FindStyleResource<TControl>(u"background", Background))
      Background->OnPaint = [this](TObject* S, TCanvas* Canvas, const TRectF& R) {
        ComboBox_LabelNamePaint(S, Canvas, R);
      };
    UpdateNameLook();
  };
  ComboBox_ShortCut->OnPopup = [this](TObject* S) { ComboBox_ShortCutPopup(S); };
  ColorCombo_BKColor->OnPopup = [this](TObject* S) { ColorPopup(S); };
  ColorCombo_TXColor->OnPopup = [this](TObject* S) { ColorPopup(S); };
  Button_Remove->OnClick = [this](TObject* S) { Button_RemoveClick(S); };
}

String TFrame_LabelInfoItem::LabelName() const { return LabelNameUpperCase(ComboBox_LabelName->Text()); }
TAlphaColor TFrame_LabelInfoItem::BKColor() const { return ColorCombo_BKColor->SelectedColor(); }
TAlphaColor TFrame_LabelInfoItem::TXColor() const { return ColorCombo_TXColor->SelectedColor(); }

// FKeyString holds the value that SaveList stores, while the combo gets only a display text made
// from it; change the shortcuts through this method so that the two agree.
void TFrame_LabelInfoItem::SetKeyString(const String& Value) {
  if (Value == FKeyString) return;
  FKeyString = Value;
  ComboBox_ShortCut->SetTextNoChange(AnsiUpperCase(HotKeyListToDisplayText(FKeyString)));
}

void TFrame_LabelInfoItem::UpdateStates() {
  // Reads the chosen colour and not the previewed one, so the text combo does not switch on and
  // off while the user tries out backgrounds.
  ColorCombo_TXColor->SetEnabled(BKColor() != 0);
  ComboBox_LabelName->SetReadOnly(IsSpecialLabel(ComboBox_LabelName->Text()));
  UpdateNameLook();
}

TAlphaColor TFrame_LabelInfoItem::PaintBKColor() const { return FColorPreview ? FBKPreviewColor : BKColor(); }
TAlphaColor TFrame_LabelInfoItem::PaintTXColor() const { return FColorPreview ? FTXPreviewColor : TXColor(); }

void TFrame_LabelInfoItem::UpdateNameLook() {
  // Over a name block (while the field is not being typed in) the typing field's own look,
  // which would cover the block, goes, and the name shows in the block's text colour; the
  // text of the field's look goes for good while there is a block.
  TkvComboEdit* Editor = ComboBox_LabelName->Editor();
  // Three cases follow. Without a block, the editor and the style's text are both opaque; with a
  // block and focus, only the editor is; with a block and no focus, both have opacity 0.
  const bool Block = PaintBKColor() != 0;
  const bool OnBlock = Block && !Editor->IsFocused();
  // A font colour set in TextSettings takes effect only while FontColor is left out of the styled
  // settings. Putting it back returns the colour to the style once the block is gone or the field
  // has focus.
  TStyledSettings Styled = Editor->StyledSettings();
  if (OnBlock) {
    Styled.Exclude(TStyledSetting::FontColor);
    Editor->TextSettings()->SetFontColor(PaintTXColor());
  } else {
    Styled.Include(TStyledSetting::FontColor);
  }
  if (Styled != Editor->StyledSettings()) Editor->SetStyledSettings(Styled);
  Editor->SetOpacity(OnBlock ? 0 : 1);
  Editor->Repaint();
  TControl* Text = nullptr;
  if (ComboBox_LabelName->FindStyleResource<TControl>(u"text", Text)) Text->SetOpacity(Block ? 0 : 1);
}

void TFrame_LabelInfoItem::RepaintName() {
  UpdateNameLook();
  ComboBox_LabelName->Repaint();
}

void TFrame_LabelInfoItem::ComboBox_LabelNamePaint(TObject*, TCanvas* Canvas, const TRectF&) {
  const TAlphaColor BK = PaintBKColor();
  if (BK == 0) return;
  const TRectF Field = ComboBox_LabelName->LocalRect();
  // Rounded so that the block's edges fall on whole coordinates. A field 141 wide and 24 high
  // gives a block from 4 to 121 across and 4 to 20 down; one 24 wide or less leaves no width and
  // is skipped.
  const TRectF R(std::round(Field.Left + cBlockInset), std::round(Field.Top + cBlockInset),
                 std::round(Field.Right - cBlockInsetRight), std::round(Field.Bottom - cBlockInset));
  if (R.Width() <= 0 || R.Height() <= 0) return;
  TBrush Fill(TBrushKind::Solid, BK);
  Canvas->FillRect(R, 0, 0, AllCorners, 1, &Fill);
}

void TFrame_LabelInfoItem::ComboBox_LabelNamePopup(TObject*) {
  String Name = ComboBox_LabelName->Text();
  if (TFrame_PopupLabelInfoNames::ShowPopup(this, ComboBox_LabelName, Name)) {
    ComboBox_LabelName->SetText(Name);
    // Called directly, so the read-only state is right whether or not setting the text raises a
    // change event.
    UpdateStates();
  }
}

void TFrame_LabelInfoItem::ComboBox_ShortCutPopup(TObject*) {
  String Keys = FKeyString;
  if (TFrame_PopupShortCuts::ShowPopup(this, ComboBox_ShortCut, Keys)) SetKeyString(Keys);
}

void TFrame_LabelInfoItem::ColorPopup(TObject* Sender) {
  auto* Combo = dynamic_cast<TkvColorCombo*>(Sender);
  if (!Combo || (Combo != ColorCombo_BKColor && Combo != ColorCombo_TXColor)) return;
  const bool IsBackground = Combo == ColorCombo_BKColor;
  // Both colours are copied although only one is being picked, because painting takes both from
  // the preview fields while the flag is set. Without this, picking a text colour would paint the
  // background left from an earlier picker, or none at all.
  FBKPreviewColor = BKColor();
  FTXPreviewColor = TXColor();
  FColorPreview = true;
  // A selection goes into the combo, which keeps it, and into the preview field, which painting
  // still reads until the picker call returns. A new background also needs UpdateStates, as
  // choosing 0 disables the text combo.
  const auto OnSelect = [this, IsBackground](TObject*, int32_t, TAlphaColor Color) {
    if (IsBackground) {
      ColorCombo_BKColor->SetSelectedColor(Color);
      FBKPreviewColor = Color;
      UpdateStates();
    } else {
      ColorCombo_TXColor->SetSelectedColor(Color);
      FTXPreviewColor = Color;
    }
    RepaintName();
  };
  // Touches only the preview fields, so a cancelled pick needs no undo: clearing the flag brings
  // the combos' colours back.
  const auto OnPreview = [this, IsBackground](TObject*, int32_t, TAlphaColor Color) {
    (IsBackground ? FBKPreviewColor : FTXPreviewColor) = Color;
    RepaintName();
  };
  try {
    ShowColorPicker(this, Combo, Combo->SelectedColor(), OnSelect, OnPreview, nullptr, nullptr, IsBackground, false);
  } catch (...) {
    // Without this an exception would leave the flag set, and the name would go on showing preview
    // colours in place of the chosen ones.
    FColorPreview = false;
    RepaintName();
    throw;
  }
  FColorPreview = false;
  RepaintName();
}

void TFrame_LabelInfoItem::Button_RemoveClick(TObject*) {
  // Deleting the row here would destroy the button whose click handler is still running. Queuing
  // under this row as the key lets the destructor drop whatever is still waiting, such as the
  // removal from a second click.
  TThread::ForceQueue(this, [this] { delete this; });
}

// --- TFrame_FrameListLabelInfo -----------------------------------------------------------------

void TFrame_FrameListLabelInfo::DoAddItems() {
  // Without a parent frame there is nothing to create rows through, so the list stays empty.
  if (!FParentFrame) return;
  TlmLabelInfos& Infos = GetLabelInfos();
  Infos.LockList();
  try {
    for (const auto& [Name, Info] : Infos.ToArray(lisfSorted))
      FParentFrame->AddRow(Name, Info.BKColor(), Info.TXColor(), Info.ShortCut);
  } catch (...) {
    // The lock must be released on both ways out, as creating a row can throw; a lock left held
    // would block later use of the set.
    Infos.UnLockList();
    throw;
  }
  Infos.UnLockList();
}

// --- TFrame_LabelInfoList ----------------------------------------------------------------------

TFrame_LabelInfoList* TFrame_LabelInfoList::Create(TComponent* AOwner) {
  RegisterLMframeLabelInfoListClasses();
  auto* F = TFrame::Create<TFrame_LabelInfoList>(AOwner);
  // Filling waits until the frame is loaded, because Loaded creates the list and sets the
  // FParentFrame that DoAddItems depends on.
  if (F->FFrameList) F->FFrameList->AddItems();
  return F;
}

void TFrame_LabelInfoList::Loaded() {
  TFrame::Loaded();
  HeaderControl = Find<TkvHeader>(this, u"HeaderControl");
  // hc_Label marks the columns as made, so a repeated Loaded does not add them twice; without a
  // header in the stream they are left out.
  if (HeaderControl && !hc_Label) {
    const auto Column = [this](const char16_t* Name, const String& Text, float Width) {
      auto* C = new TkvHeaderColumn(this);
      C->SetName(Name);
      C->SetText(Text);
      C->SetWidth(Width);
      C->SetParent(HeaderControl);
      return C;
    };
    hc_LeftBorder = Column(u"hc_LeftBorder", String(), 1);
    hc_LeftBorder->SetMinWidth(1);
    hc_Label = Column(u"hc_Label", u"Label", 152);
    hc_Colors = Column(u"hc_Colors", u"Colors", 100);
    hc_ShortCut = Column(u"hc_ShortCut", u"ShortCut", 180);
  }
  if (!FFrameList) {
    FFrameList = new TFrame_FrameListLabelInfo(this);
    // The list is made at run time, so it is kept out of what the frame would write to a stream.
    FFrameList->SetStored(false);
    FFrameList->SetAlign(TAlignLayout::Client);
    FFrameList->SetParent(this);
    FFrameList->FParentFrame = this;
  }
}

// Expects FFrameList to exist: AddItem checks it first, and DoAddItems is run by the list itself.
// The row is owned by this frame, not by the list.
TFrame_LabelInfoItem* TFrame_LabelInfoList::AddRow(const String& Name, TAlphaColor BK, TAlphaColor TX,
                                                   const String& ShortCut) {
  TFrame_LabelInfoItem* Row = TFrame_LabelInfoItem::Create(this, Name, BK, TX, ShortCut);
  FFrameList->AddItem(Row);
  return Row;
}

void TFrame_LabelInfoList::AddItem() {
  if (!FFrameList) return;
  // SaveList skips this row until it gets a name, and its text colour combo stays disabled until a
  // background is chosen.
  AddRow(String(), 0, 0xFF000000u, String());
  FFrameList->ScrollIntoView(FFrameList->Count() - 1);
}

// Removes the rows only; the global set keeps its labels until SaveList is called.
void TFrame_LabelInfoList::ClearList() {
  if (FFrameList) FFrameList->ClearItems();
}

void TFrame_LabelInfoList::SaveList() {
  if (!FFrameList) return;
  TlmLabelInfos& Global = GetLabelInfos();
  // Filled completely before the global set is touched, so an exception while reading the rows
  // leaves the old labels in place.
  TlmLabelInfos NewSet;
  const bool Dark = IsDarkInterface();
  for (int32_t I = 0; I < FFrameList->Count(); ++I) {
    TFrame_LabelInfoItem* Row = FFrameList->Items(I);
    const String Name = Row->LabelName();
    if (Name.empty()) continue;
    // Looked up by the name the row has now and null if the set has no such label. A renamed row
    // therefore counts as new, and its other colour pair does not come from the label it was
    // before.
    const std::unique_ptr<TlmLabelInfo> Existing = Global.CreateLabelInfo(Name);
    const TAlphaColor BK = Row->BKColor(), TX = Row->TXColor();
    TAlphaColor BKLight, TXLight, BKDark, TXDark;
    // Index 0 of the stored colours is the light pair and index 1 the dark one. Under the dark
    // interface an existing CHORUS takes its dark pair from the row and keeps its stored light
    // pair from index 0.
    if (Dark) {
      BKDark = BK;
      TXDark = TX;
      BKLight = Existing ? Existing->FBKColor[0] : TlmLabelInfos::GetBKColor(BK);
      TXLight = Existing ? Existing->FTXColor[0] : TlmLabelInfos::GetTXColor(TX);
    } else {
      BKLight = BK;
      TXLight = TX;
      BKDark = Existing ? Existing->FBKColor[1] : TlmLabelInfos::GetBKColorDK(BK);
      TXDark = Existing ? Existing->FTXColor[1] : TlmLabelInfos::GetTXColorDK(TX);
    }
    NewSet.AddLabelInfo(Name, BKLight, TXLight, BKDark, TXDark, Row->KeyString());
  }
  Global.TakeList(NewSet);
}

void RegisterLMframeLabelInfoListClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a nested call returns at once. The flag has no lock, which fits
  // use from the main thread only.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVButtonClasses();
  RegisterKVHeaderClasses();
  RegisterKVColorComboClasses();
  RegisterKVComboBoxClasses();
  RegisterKVComboBoxEditClasses();
  RegisterFmxLayoutsClasses();
  // A stream refers to classes by name, so the frames and the controls in them must be registered
  // before the first frame is read.
  RegisterClass<TFrame_LabelInfoItem>(u"TFrame_LabelInfoItem");
  RegisterClass<TFrame_LabelInfoList>(u"TFrame_LabelInfoList");
}
