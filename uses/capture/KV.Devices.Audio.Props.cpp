/*
 * Supplies the audio side of the property set, whose single value is the connection. The base
 * class does the locking, batching and comparing, and calls the Low methods here to reset, copy,
 * hash or store that value.
 */
#include "KV.Devices.Audio.Props.h"

#include "KV.DataSet.h"

TkvDeviceAudioProps::TkvDeviceAudioProps() { ClearProps(); }

void TkvDeviceAudioProps::UpdateHash(uint32_t& Hash) {
  THold Hold(*this);
  HashLE(uint32_t(FConnectionID), 4, Hash);
}

std::unique_ptr<TkvDeviceAudioProps> TkvDeviceAudioProps::Clone(TkvDeviceAudioProps* Src) {
  auto Result = std::make_unique<TkvDeviceAudioProps>();
  if (Src) Result->AssignNoChange(Src);
  return Result;
}

void TkvDeviceAudioProps::ClearPropsLow() {
  BeginUpdate();
  try {
    // The field starts at 0, so the constructor's ClearProps is what brings a new set to -1.
    SetConnectionID(-1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Runs with both sets locked (Assign takes them together).
void TkvDeviceAudioProps::AssignLow(TkvDeviceProps* Src) {
  // A set of another kind leaves this one untouched.
  auto* A = dynamic_cast<TkvDeviceAudioProps*>(Src);
  if (!A) return;
  SetConnectionID(A->FConnectionID);
}

void TkvDeviceAudioProps::AssignFromDataSetLow(TkvDataSet& Src) {
  if (TkvField* F = Src.FieldByName(u"connection_id")) SetConnectionID(F->AsInteger());
}

void TkvDeviceAudioProps::AssignToDataSetLow(TkvDataSet& Src) {
  if (TkvField* F = Src.FieldByName(u"connection_id")) F->SetAsInteger(FConnectionID);
}
