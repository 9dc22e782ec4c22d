/*
 * Stores formats and their bytes in two parallel arrays, where one index means the same entry in
 * both. SetData is the only writer and changes both arrays together; the readers find an index in
 * the format array and copy the bytes at it. The enumerator works on its own copy of the formats,
 * so later changes to the source do not reach it.
 */
#include "KV.DragDrop.Source.Linux.h"

#include "KV.Clipboard.Linux.h"
#include "System.SysUtils.h"

bool TkvEnumFormatEtc::Next(int32_t Count, std::vector<TkvFormatEtc>& Out) {
  int32_t Given = 0;
  while (Given < Count && FIndex < int32_t(FFormatEtcArray.size())) {
    Out.push_back(FFormatEtcArray[size_t(FIndex++)]);
    ++Given;
  }
  // Asking for 5 with 3 left appends 3 and answers false; the place stays at the end.
  return Given == Count;
}

bool TkvEnumFormatEtc::Skip(int32_t Count) {
  FIndex += Count;
  // Landing exactly on the end still succeeds; going past it fails, and the index is pulled back
  // to the end.
  if (FIndex <= int32_t(FFormatEtcArray.size())) return true;
  FIndex = int32_t(FFormatEtcArray.size());
  return false;
}

Ref<TkvEnumFormatEtc> TkvEnumFormatEtc::Clone() const {
  Ref<TkvEnumFormatEtc> C = new TkvEnumFormatEtc(FFormatEtcArray);
  C->FIndex = FIndex;
  return C;
}

int32_t TkvDropSource::Find(const TkvFormatEtc& Request) const {
  for (size_t K = 0; K < FFormatEtcArray.size(); ++K) {
    const TkvFormatEtc& Stored = FFormatEtcArray[K];
    // Stored medium 1 matches a request for 3, as 1 & 3 is 1; a request for 2 alone gives 0 and
    // does not match.
    if ((Stored.Tymed & Request.Tymed) == Stored.Tymed && Stored.Format == Request.Format) return int32_t(K);
  }
  return -1;
}

bool TkvDropSource::SetData(const TkvFormatEtc& FormatEtc, const TBytes& Data) {
  if (FormatEtc.Tymed != tymedHGlobal) return false;  // unsupported medium
  const int32_t Old = Find(FormatEtc);
  if (Old >= 0) {
    FFormatEtcArray.erase(FFormatEtcArray.begin() + Old);
    FStgMediumArray.erase(FStgMediumArray.begin() + Old);
  }
  FFormatEtcArray.push_back(FormatEtc);
  FStgMediumArray.push_back(Data);
  return true;
}

bool TkvDropSource::GetData(const TkvFormatEtc& FormatEtcIn, TBytes& Data) const {
  const int32_t K = Find(FormatEtcIn);
  if (K < 0) return false;
  Data = FStgMediumArray[size_t(K)];
  return true;
}

bool TkvDropSource::QueryGetData(const TkvFormatEtc& FormatEtc) const { return Find(FormatEtc) >= 0; }

std::vector<String> TkvDropSource::FormatNames() {
  std::vector<String> Names;
  for (const TkvFormatEtc& F : FFormatEtcArray) Names.push_back(TkvClipboardWin::FormatName(F.Format));
  return Names;
}

bool TkvDropSource::GetFormat(const String& Name, TBytes& Data) {
  for (size_t K = 0; K < FFormatEtcArray.size(); ++K)
    if (SameText(TkvClipboardWin::FormatName(FFormatEtcArray[K].Format), Name)) {
      Data = FStgMediumArray[K];
      return true;
    }
  return false;
}
