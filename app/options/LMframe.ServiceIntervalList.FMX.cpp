/*
 * Shows the clock's service intervals as editable rows and writes them back on request. Building
 * TFrame_ServiceIntervalList makes the inner list, whose constructor fills it from GlobalClock
 * under the interval lock. From then on rows and clock are separate: each row holds its own copies
 * of the times, and edits, added rows and removals reach the clock only through SaveList. A row
 * works out its interval from its controls whenever it is asked, but keeps the stored interval
 * beside them, because one weekday box can't express an end on the next day.
 */
#include "LMframe.ServiceIntervalList.FMX.h"

#include <algorithm>

#include "FMX.Layouts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "LM.Clock.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// Rows and header columns are both sized from these widths, so a change here keeps the titles
// above their controls.
constexpr float kDayWidth = 120;
constexpr float kSpaceWidth = 8;
constexpr float kTimeWidth = 100;

// The process-wide running number of the rows' component names.
int32_t& ItemCounter() {
  // The number only grows and isn't given back when a row is removed, so a new row can't take the
  // name of one still present.
  static int32_t Counter = 0;
  return Counter;
}

// 1 = Monday ... 7 = Sunday.
uint16_t IsoDayOfWeek(TDateTime V) { return uint16_t((DayOfWeek(V) + 5) % 7 + 1); }

TLayout* AddSpace(TComponent* Owner, TControl* Parent, const String& Name) {
  auto* L = new TLayout(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(TAlignLayout::Left);
  L->SetWidth(kSpaceWidth);
  return L;
}

TkvTimeEdit* AddTimeEdit(TComponent* Owner, TControl* Parent, const String& Name) {
  auto* E = new TkvTimeEdit(Owner);
  E->SetName(Name);
  E->SetParent(Parent);
  E->SetAlign(TAlignLayout::Left);
  E->SetWidth(kTimeWidth);
  return E;
}

}  // namespace

// --- TFrame_ServiceIntervalItem ------------------------------------------------------------

TFrame_ServiceIntervalItem::TFrame_ServiceIntervalItem(TComponent* AOwner) : TFrame(AOwner) {
  SetHeight(RowHeight);
  Layout_Main = new TLayout(this);
  Layout_Main->SetName(u"Layout_Main");
  Layout_Main->SetParent(this);
  Layout_Main->SetAlign(TAlignLayout::Client);
  // Of the row height of 28 this leaves 28 - 4 = 24 for the controls, which makes the 24 wide
  // remove button square.
  Layout_Main->Padding()->SetTop(2);
  Layout_Main->Padding()->SetBottom(2);

  ComboBox_DayOfWeek = new TkvComboBox(this);
  ComboBox_DayOfWeek->SetName(u"ComboBox_DayOfWeek");
  ComboBox_DayOfWeek->SetParent(Layout_Main);
  ComboBox_DayOfWeek->SetAlign(TAlignLayout::Left);
  ComboBox_DayOfWeek->SetWidth(kDayWidth);
  // The order matters: item index + 1 is taken as the ISO weekday, so Monday must be item 0 and
  // Sunday item 6.
  for (const char16_t* Day : {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"})
    ComboBox_DayOfWeek->Items()->Add(Day);

  Space1 = AddSpace(this, Layout_Main, u"Space1");
  TimeEdit_StartTime = AddTimeEdit(this, Layout_Main, u"TimeEdit_StartTime");
  Space2 = AddSpace(this, Layout_Main, u"Space2");
  TimeEdit_EndTime = AddTimeEdit(this, Layout_Main, u"TimeEdit_EndTime");

  Button_Remove = new TkvButton(this);
  Button_Remove->SetName(u"Button_Remove");
  Button_Remove->SetParent(Layout_Main);
  Button_Remove->SetAlign(TAlignLayout::Left);
  Button_Remove->SetWidth(24);
  Button_Remove->Margins()->SetLeft(kSpaceWidth);
  Button_Remove->SetStyleLookup(u"kv.cancelbutton.style");
  Button_Remove->OnClick = [this](TObject* Sender) { Button_RemoveClick(Sender); };
}

TFrame_ServiceIntervalItem::~TFrame_ServiceIntervalItem() { *FAlive = false; }

TFrame_ServiceIntervalItem* TFrame_ServiceIntervalItem::Create(TComponent* AOwner, TDateTime StartTime,
                                                               TDateTime EndTime) {
  auto* Row = new TFrame_ServiceIntervalItem(AOwner);
  Row->SetName(u"ServiceIntervalItem" + IntToStr(++ItemCounter()));
  // For a Sunday, DayOfWeek gives 1, IsoDayOfWeek (1 + 5) % 7 + 1 = 7, and the box selects item 6.
  Row->ComboBox_DayOfWeek->SetItemIndexNoChange(IsoDayOfWeek(StartTime) - 1);
  Row->TimeEdit_StartTime->SetTimeNoChange(TimeOf(StartTime));
  Row->TimeEdit_EndTime->SetTimeNoChange(TimeOf(EndTime));
  Row->FLoadedStart = StartTime;
  Row->FLoadedEnd = EndTime;
  // Must come after the controls are filled. The snapshot goes through the same functions as the
  // later comparisons, so an untouched row compares equal whatever the edits or the encoding do to
  // the value.
  Row->FShownStart = Row->ShownStartTime();
  Row->FShownEnd = Row->ShownEndTime();
  return Row;
}

TDateTime TFrame_ServiceIntervalItem::ShownStartTime() const {
  return TlmClock::EncodeFixedDayOfWeek(uint16_t(ComboBox_DayOfWeek->ItemIndex() + 1), TimeEdit_StartTime->Time());
}

TDateTime TFrame_ServiceIntervalItem::ShownEndTime() const {
  return TlmClock::EncodeFixedDayOfWeek(uint16_t(ComboBox_DayOfWeek->ItemIndex() + 1), TimeEdit_EndTime->Time());
}

TDateTime TFrame_ServiceIntervalItem::StartTime() const {
  const TDateTime Start = ShownStartTime();
  // Both ends are compared here and in EndTime, so the two getters switch together and never pair
  // a stored time with an edited one. A stored Monday 22:00 to Tuesday 06:00 comes back whole
  // while untouched, although ShownEndTime gives Monday 06:00; after an edit both times lie on the
  // chosen day.
  if (Start == FShownStart && ShownEndTime() == FShownEnd) return FLoadedStart;
  return Start;
}

TDateTime TFrame_ServiceIntervalItem::EndTime() const {
  const TDateTime End = ShownEndTime();
  if (End == FShownEnd && ShownStartTime() == FShownStart) return FLoadedEnd;
  return End;
}

void TFrame_ServiceIntervalItem::Button_RemoveClick(TObject*) {
  std::weak_ptr<bool> Alive = FAlive;
  // The click still runs inside a button this row owns, so deleting the row here would destroy the
  // running handler. If two clicks are queued, the first removal frees the row and the second
  // finds the weak pointer expired.
  TThread::ForceQueue(nullptr, [this, Alive] {
    if (auto A = Alive.lock(); A && *A) delete this;
  });
}

// --- TFrame_FrameListServiceInterval -------------------------------------------------------

TFrame_FrameListServiceInterval::TFrame_FrameListServiceInterval(TComponent* AOwner)
    : TkvScrollList<TFrame_ServiceIntervalItem>(AOwner) {
  // Called in this constructor because during the base class's one a virtual call wouldn't yet
  // reach the DoAddItems override below.
  AddItems();
}

void TFrame_FrameListServiceInterval::DoAddItems() {
  TlmClock& Clock = GlobalClock();
  TlmClockIntervals& Intervals = Clock.LockServiceIntervals();
  try {
    for (const std::unique_ptr<TlmClockInterval>& I : Intervals)
      AddItem(TFrame_ServiceIntervalItem::Create(Owner(), I->StartTime, I->EndTime));
  } catch (...) {
    Clock.UnLockServiceIntervals();
    throw;
  }
  Clock.UnLockServiceIntervals();
}

// --- TFrame_ServiceIntervalList ------------------------------------------------------------

TFrame_ServiceIntervalList::TFrame_ServiceIntervalList(TComponent* AOwner) : TFrame(AOwner) {
  SetName(u"Frame_ServiceIntervalList");
  SetSize(400, 240);
  HeaderControl = new TkvHeader(this);
  HeaderControl->SetName(u"HeaderControl");
  HeaderControl->SetParent(this);
  HeaderControl->SetAlign(TAlignLayout::Top);
  HeaderControl->SetStyleLookup(u"kv.headercolumn.style");
  const auto Column = [this](const char16_t* Name, const String& Text, float Width) {
    auto* C = new TkvHeaderColumn(this);
    C->SetName(Name);
    C->SetText(Text);
    C->SetMinWidth(std::min(Width, C->MinWidth()));  // the 1 wide border is below the default
    C->SetWidth(Width);
    C->SetParent(HeaderControl);
    return C;
  };
  hc_LeftBorder = Column(u"hc_LeftBorder", String(), 1);
  // Each width includes the gap that follows the control in the row: 120 + 8 = 128 is where the
  // start edit begins. For the stop column that gap is the remove button's left margin.
  hc_Day = Column(u"hc_Day", u"Day", kDayWidth + kSpaceWidth);
  hc_StartTime = Column(u"hc_StartTime", u"Start Time", kTimeWidth + kSpaceWidth);
  hc_StopTime = Column(u"hc_StopTime", u"Stop Time", kTimeWidth + kSpaceWidth);

  FFrameList = new TFrame_FrameListServiceInterval(this);
  FFrameList->SetStored(false);
  FFrameList->SetAlign(TAlignLayout::Client);
  FFrameList->SetParent(this);
}

void TFrame_ServiceIntervalList::AddItem() {
  FFrameList->AddItem(TFrame_ServiceIntervalItem::Create(this, TlmClock::EncodeFixedDayOfWeek(7, EncodeTime(10, 0, 0, 0)),
                                                         TlmClock::EncodeFixedDayOfWeek(7, EncodeTime(12, 0, 0, 0))));
}

void TFrame_ServiceIntervalList::ClearList() { FFrameList->ClearItems(); }

void TFrame_ServiceIntervalList::SaveList() {
  TlmClock& Clock = GlobalClock();
  Clock.Lock();
  try {
    // Clearing and refilling happen under one lock, so other code that takes it can't see an empty
    // or half-filled list. The rows survive the clearing because they hold values and not pointers
    // into the clock.
    Clock.ClearServiceIntervals();
    for (int32_t I = 0; I < FFrameList->Count(); ++I) {
      TFrame_ServiceIntervalItem* Row = FFrameList->Items(I);
      Clock.AddServiceInterval(Row->StartTime(), Row->EndTime());
    }
    Clock.SaveServiceIntervals();
  } catch (...) {
    Clock.UnLock();
    throw;
  }
  Clock.UnLock();
}
