#include "LM.LabelInfos.h"

#include "System.SysUtils.h"

void TlmLabelInfos::TakeList(TlmLabelInfos& Src) {
  if (&Src == this) return;
  std::scoped_lock Guard(FLock, Src.FLock);
  FItems = std::move(Src.FItems);
  FChorusShortCut = std::move(Src.FChorusShortCut);
  FVerseShortCut = std::move(Src.FVerseShortCut);
  FSlideShortCut = std::move(Src.FSlideShortCut);
  Src.FItems.clear();
  Src.FChorusShortCut.clear();
  Src.FVerseShortCut.clear();
  Src.FSlideShortCut.clear();
}

void TlmLabelInfos::AddLabelInfo(const String& LabelName, TAlphaColor BKColor, TAlphaColor TXColor,
                                 TAlphaColor BKColorDK, TAlphaColor TXColorDK, const String& ShortCut) {
  const String Name = UpperCase(LabelName);
  std::lock_guard Guard(FLock);
  TlmLabelInfo& Info = FItems[Name];
  Info.LabelName = Name;
  Info.BKColor = BKColor;
  Info.TXColor = TXColor;
  Info.BKColorDK = BKColorDK;
  Info.TXColorDK = TXColorDK;
  Info.ShortCut = ShortCut;
  if (Name == u"CHORUS")
    FChorusShortCut = ShortCut;
  else if (Name == u"VERSE")
    FVerseShortCut = ShortCut;
  else if (Name == u"SLIDE")
    FSlideShortCut = ShortCut;
}

std::vector<std::pair<String, TlmLabelInfo>> TlmLabelInfos::ToArray() {
  std::lock_guard Guard(FLock);
  return {FItems.begin(), FItems.end()};
}

bool TlmLabelInfos::Find(const String& LabelName, TlmLabelInfo& Info) {
  std::lock_guard Guard(FLock);
  auto It = FItems.find(UpperCase(LabelName));
  if (It == FItems.end()) return false;
  Info = It->second;
  return true;
}

int32_t TlmLabelInfos::Count() {
  std::lock_guard Guard(FLock);
  return static_cast<int32_t>(FItems.size());
}

String TlmLabelInfos::ChorusShortCut() {
  std::lock_guard Guard(FLock);
  return FChorusShortCut;
}

String TlmLabelInfos::VerseShortCut() {
  std::lock_guard Guard(FLock);
  return FVerseShortCut;
}

String TlmLabelInfos::SlideShortCut() {
  std::lock_guard Guard(FLock);
  return FSlideShortCut;
}

namespace {
TAlphaColor BlendDark(TAlphaColor Color) {
  if (Color == 0) return 0;
  const TAlphaColor Dark = (Color & 0xFF000000u) | 0x363636u;
  return BlendAlphaColors(Color, Dark, 128);
}
}  // namespace

TAlphaColor TlmLabelInfos::GetBKColorDK(TAlphaColor Color) { return BlendDark(Color); }
TAlphaColor TlmLabelInfos::GetTXColorDK(TAlphaColor Color) { return BlendDark(Color); }

TlmLabelInfos& GetLabelInfos() {
  static TlmLabelInfos Infos;
  return Infos;
}
