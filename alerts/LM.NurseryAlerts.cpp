/*
 * Keeps two lists of short ids and sends a list's joined ids to its show controller after an entry
 * is added, removed or expires. Adding, removing and attaching a controller all lead to
 * ReArmTimer, which sets one timer for the entry due soonest; its tick deletes what is due,
 * re-arms and sends the new text. GetNurseryAlerts has lists to return only after InitAlerts.
 */
#include "LM.NurseryAlerts.h"

#include <algorithm>

#include "FMX.Types.h"
#include "LM.MessageAlerts.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.Tags.h"
#include "System.Clock.h"
#include "System.DateUtils.h"

TkvNurseryAlertItem::TkvNurseryAlertItem(TkvNurseryAlerts* Parent, const String& AID)
    : ID(AID), StartTime(Now()), FParent(Parent), FStartTicks(ClockTicks64()) {}

// With a delay of 5000 and 1200 elapsed, 3800 are left; at exactly 5000 the subtraction itself
// gives 0. The signed 64-bit arithmetic keeps a late call from wrapping to a huge value.
uint32_t TkvNurseryAlertItem::DurationLeft() const {
  const uint32_t Delay = FParent ? FParent->Delay() : NurseryDelayNever;
  if (Delay == NurseryDelayNever) return NurseryDelayNever;
  const int64_t Elapsed = int64_t(ClockTicks64() - FStartTicks);
  if (Elapsed > int64_t(Delay)) return 0;
  return uint32_t(int64_t(Delay) - Elapsed);
}

TkvNurseryAlerts::TkvNurseryAlerts() : TkvObjectList(true) {}

TkvNurseryAlerts::~TkvNurseryAlerts() {
  // The timer goes before the entries, so no tick can reach a list that is being emptied.
  FTimer.reset();
  Clear();
}

int32_t TkvNurseryAlerts::IndexOfID(const String& ID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->ID == ID) return I;
  return -1;
}

void TkvNurseryAlerts::AddNurseryAlert(const String& ID) {
  const int32_t Old = IndexOfID(ID);
  if (Old >= 0) Delete(Old);
  Add(new TkvNurseryAlertItem(this, ID));
  ReArmTimer();
  UpdateNurseryText();
}

void TkvNurseryAlerts::RemoveNurseryAlert(const String& ID) {
  const int32_t Index = IndexOfID(ID);
  if (Index < 0) return;
  Delete(Index);
  ReArmTimer();
  UpdateNurseryText();
}

void TkvNurseryAlerts::UpdateNurseryText() {
  String Text;
  for (int32_t I = 0; I < Count(); ++I) Text += Items(I)->ID + u",\u00A0";
  // Drops the trailing separator, two UTF-16 units long, so ids 12 and 7 have one separator
  // between them and none at the end.
  if (!Text.empty()) Text.resize(Text.size() - 2);
  if (FShowController) FShowController->UpdateNurseryAlert(Text);
  if (FOnChanged) FOnChanged(this);
}

void TkvNurseryAlerts::SetShowController(TkvShowController* V) {
  FShowController = V;
  if (!V) return;
  TkvPresentationList* List = V->PresentationList();
  TkvPresentation* P = List && List->Count() > 0 ? List->Items(0) : nullptr;
  if (P) {
    const bool AutoRemove = AsBool(P->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Auto_Remove"));
    const int32_t Delay = AsInt(P->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay"));
    // A negative delay becomes 0, which makes entries due at once.
    FDelay = AutoRemove ? uint32_t(std::max(Delay, 0)) : NurseryDelayNever;
  }
  ReArmTimer();
}

bool TkvNurseryAlerts::HasTimer() const { return FTimer && FTimer->Enabled(); }

void TkvNurseryAlerts::ReArmTimer() {
  uint32_t Min = NurseryDelayNever;
  for (int32_t I = 0; I < Count(); ++I) Min = std::min(Min, Items(I)->DurationLeft());
  // An empty list leaves Min at NurseryDelayNever, so it stops the timer just as a list without
  // automatic removal does.
  if (Min != NurseryDelayNever && Min != 0) {
    if (!FTimer) {
      FTimer = std::make_unique<TTimer>(nullptr);
      FTimer->SetOnTimer([this](TObject* Sender) { DoTimer(Sender); });
    }
    FTimer->SetEnabled(false);
    FTimer->SetInterval(Min);
    FTimer->SetEnabled(true);
  } else if (FTimer) {
    // Stopped rather than freed: this may run inside the timer's own event.
    FTimer->SetEnabled(false);
  }
  // The mutual recursion with RemoveDueItems ends because each round deletes at least one due
  // entry before re-arming.
  if (Min == 0) RemoveDueItems();
}

void TkvNurseryAlerts::DoTimer(TObject*) {
  FTimer->SetEnabled(false);
  RemoveDueItems();
}

void TkvNurseryAlerts::RemoveDueItems() {
  // Runs backwards so that a deletion does not shift entries still to be checked.
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Items(I)->DurationLeft() == 0) Delete(I);
  ReArmTimer();
  UpdateNurseryText();
}

// ---------------------------------------------------------------------------------------------
// The global lists
// ---------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TkvNurseryAlerts> GNurseryAlerts[2];

}  // namespace

TkvNurseryAlerts* GetNurseryAlerts(TkvAlertType AlertType) {
  if (AlertType == atLive) return GNurseryAlerts[0].get();
  if (AlertType == atAlt) return GNurseryAlerts[1].get();
  return nullptr;
}

void InitAlerts() {
  for (auto& L : GNurseryAlerts)
    if (!L) L = std::make_unique<TkvNurseryAlerts>();
  InitTags();
}

void DeInitAlerts() {
  FreeMessageAlerts();
  for (auto& L : GNurseryAlerts) L.reset();
  FreeTags();
}
