/*
 * Turns a comma-joined key string into rows and the rows back into such a string. SetKeyString
 * keeps the text and asks the inner list to refill, which comes back through DoAddItems to the
 * frame's AddItems, where the text is split. KeyString reads the rows themselves, so it reflects
 * rows added or removed since, while FKeyString stays at the last value set. Both frames come from
 * streams: Loaded finds their controls, and a row's text and remove button exist only once its
 * style has been applied.
 */
#include "LMframe.ShortCutList.FMX.h"

#include <atomic>
#include <vector>

#include "FMX.Objects.h"
#include "KV.MenuUtils.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "LMframe.NurseryList.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  // Null both when no component has the name and when it is of another type; the callers test for
  // it.
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

std::atomic<int32_t> ShortCutItemNumber{0};

constexpr float cRemoveColumnWidth = 35;

}  // namespace

// --- TFrame_ShortCutItem -----------------------------------------------------------------------

TFrame_ShortCutItem* TFrame_ShortCutItem::Create(TComponent* AOwner, const String& AKeyCode) {
  // Registration has to precede the creation, which reads the row from its registered stream.
  RegisterLMframeShortCutListClasses();
  auto* Row = TFrame::Create<TFrame_ShortCutItem>(AOwner);
  Row->FKeyCode = AKeyCode;
  const String Name = u"ShortCutItem" + IntToStr(++ShortCutItemNumber);
  Row->SetName(Name);
  if (Row->Button_Main) {
    Row->Button_Main->SetMouseGroup(Name);
    // Applies the style now and not at first display, so the text and the remove button are there
    // when Create returns. FKeyCode is set before this because the style handler shows it.
    Row->Button_Main->NeedStyleLookup();
    Row->Button_Main->ApplyStyleLookup();
  }
  Row->ShowKeyCode();
  return Row;
}

TFrame_ShortCutItem::~TFrame_ShortCutItem() {
  // A removal queued and not yet run must not free the row a second time.
  TThread::RemoveQueuedEvents(this);
}

void TFrame_ShortCutItem::Loaded() {
  TFrame::Loaded();
  Button_Main = Find<TkvFrameListItemButton>(this, u"Button_Main");
  if (Button_Main) Button_Main->OnApplyStyleLookup = [this](TObject* S) { Button_MainApplyStyleLookup(S); };
}

void TFrame_ShortCutItem::SetKeyCode(const String& Value) {
  FKeyCode = Value;
  ShowKeyCode();
}

void TFrame_ShortCutItem::ShowKeyCode() {
  // Before the style is applied there is no text object and this does nothing;
  // Button_MainApplyStyleLookup calls it again, so a key code set early still appears.
  if (FTextKeyCode) FTextKeyCode->SetText(HotKeyStrToDisplayText(FKeyCode));
}

void TFrame_ShortCutItem::Button_MainApplyStyleLookup(TObject*) {
  if (!Button_Main) return;
  // Runs at every style application, as the style's objects may be new ones: pointers, text and
  // handlers are all set again.
  Button_Main->FindStyleResource<TText>(u"text_keycode", FTextKeyCode);
  if (FTextKeyCode) FTextKeyCode->SetHorzTextAlign(TTextAlign::Leading);
  ShowKeyCode();
  Button_Main->FindStyleResource<TkvSpeedButton>(u"button_remove", FButtonRemove);
  if (FButtonRemove) {
    FButtonRemove->OnClick = [this](TObject* S) { ButtonRemoveClick(S); };
    // Over the remove button the row keeps its hot look.
    FButtonRemove->OnMouseEnter = [this](TObject*) {
      // The main button's group is the row's unique name, so only this row is affected.
      if (FButtonRemove && Button_Main) FButtonRemove->SetMouseGroup(Button_Main->MouseGroup());
    };
    FButtonRemove->OnMouseLeave = [this](TObject*) {
      if (FButtonRemove) FButtonRemove->SetMouseGroup(String());
    };
  }
}

void TFrame_ShortCutItem::ButtonRemoveClick(TObject*) {
  // Passing this ties the queued call to the row, which is what lets the destructor's
  // RemoveQueuedEvents drop it. After a double click the first removal frees the row and thereby
  // cancels the second.
  TThread::ForceQueue(this, [this] { delete this; });
}

// --- TFrame_FrameListShortCut ------------------------------------------------------------------

void TFrame_FrameListShortCut::DoAddItems() {
  // The parent is assigned only after the list's constructor has returned; a fill before that adds
  // nothing.
  if (FParentFrame) FParentFrame->AddItems();
}

// --- TFrame_ShortCutList -----------------------------------------------------------------------

TFrame_ShortCutList* TFrame_ShortCutList::Create(TComponent* AOwner) {
  RegisterLMframeShortCutListClasses();
  return TFrame::Create<TFrame_ShortCutList>(AOwner);
}

void TFrame_ShortCutList::Loaded() {
  TFrame::Loaded();
  HeaderControl = Find<TkvHeader>(this, u"HeaderControl");
  // The test of hc_ShortCut keeps a repeated Loaded from adding the columns twice.
  if (HeaderControl && !hc_ShortCut) {
    const auto Column = [this](const char16_t* Name, const String& Text, float Width) {
      auto* C = new TkvHeaderColumn(this);
      C->SetName(Name);
      C->SetText(Text);
      C->SetWidth(Width);
      C->SetParent(HeaderControl);
      return C;
    };
    hc_ShortCut = Column(u"hc_ShortCut", u"ShortCut Keys", 200);
    hc_Remove = Column(u"hc_Remove", String(), cRemoveColumnWidth);
    HeaderControl->OnResize = [this](TObject* S) { HeaderControlResize(S); };
  }
  if (!FFrameList) {
    FFrameList = new TFrame_FrameListShortCut(this);
    FFrameList->SetStored(false);
    FFrameList->SetAlign(TAlignLayout::Client);
    FFrameList->SetParent(this);
    FFrameList->FParentFrame = this;
  }
  HeaderControlResize(HeaderControl);
}

void TFrame_ShortCutList::HeaderControlResize(TObject*) {
  if (!HeaderControl || !hc_ShortCut || !hc_Remove) return;
  // The key column takes what the remove column leaves: a header 300 wide gives 300 - 35 = 265. At
  // 35 or less the old width stays.
  const float W = HeaderControl->Width() - hc_Remove->Width();
  if (W > 0) hc_ShortCut->SetWidth(W);
}

String TFrame_ShortCutList::KeyString() {
  std::vector<String> Keys;
  if (FFrameList)
    for (int32_t I = 0; I < FFrameList->Count(); ++I) {
      const String& Key = FFrameList->Items(I)->KeyCode();
      bool Seen = false;
      // Compares without case and keeps the first spelling: rows "C-67", "36", "c-67" give
      // "C-67,36".
      for (const String& K : Keys)
        if (SameText(K, Key)) {
          Seen = true;
          break;
        }
      if (!Seen) Keys.push_back(Key);
    }
  String Result;
  for (size_t I = 0; I < Keys.size(); ++I) {
    if (I > 0) Result += u',';
    Result += Keys[I];
  }
  return Result;
}

void TFrame_ShortCutList::SetKeyString(const String& Value) {
  if (Value == FKeyString) return;
  // Must be stored before the refill, which reads it in AddItems.
  FKeyString = Value;
  if (FFrameList) FFrameList->AddItems();
}

void TFrame_ShortCutList::AddItems() {
  // Without this test the loop would add one row with an empty key code.
  if (FKeyString.empty()) return;
  size_t From = 0;
  while (true) {
    const size_t Comma = FKeyString.find(u',', From);
    // For "C-67,36" the comma is at 4, giving "C-67"; From becomes 5, no further comma is found
    // and the rest, "36", is the last row. After a trailing comma From equals the length, which
    // substr accepts, giving an empty entry.
    AddItem(FKeyString.substr(From, Comma == String::npos ? String::npos : Comma - From));
    if (Comma == String::npos) break;
    From = Comma + 1;
  }
}

void TFrame_ShortCutList::AddItem(const String& KeyCode) {
  if (!FFrameList) return;
  FFrameList->AddItem(TFrame_ShortCutItem::Create(this, KeyCode));
}

void RegisterLMframeShortCutListClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a nested call returns at once.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterLMframeNurseryListClasses();
  RegisterKVButtonClasses();
  RegisterKVHeaderClasses();
  RegisterClass<TFrame_ShortCutItem>(u"TFrame_ShortCutItem");
  RegisterClass<TFrame_ShortCutList>(u"TFrame_ShortCutList");
}
