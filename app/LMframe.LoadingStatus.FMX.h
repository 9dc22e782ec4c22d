// The status strip under a library list: the number of its items (and of the selected ones,
// and whether the list shows a collection's inclusions or exclusions), and a busy indicator
// once loading has taken 1500 ms. The frame makes itself as wide as its text. Main thread
// only.
#pragma once

#include "FMX.Forms.h"
#include "FMX.StdCtrls.h"
#include "KV.LibraryConsts.h"
#include "KVctrl.ProgressBar.FMX.h"

class TFrame_LoadingStatus : public TFrame {
 public:
  static constexpr uint32_t IndicatorDelayMs = 1500;

  explicit TFrame_LoadingStatus(TComponent* AOwner);

  // A list starts loading: the indicator's delay starts again.
  void BeforeDataChanged();
  // A list has loaded: the indicator goes, the counts show.
  void DataChanged(int32_t SelectedCount, int32_t Count, TkvCollectionLoadContext LoadContext);
  // Loading has taken the delay: the indicator and "loading..." show.
  void TimerTimer(TObject* Sender);

  const String& PostFix() const { return FPostFix; }
  void SetPostFix(const String& Value) { FPostFix = Value; }
  const String& PostFixPlural() const { return FPostFixPlural; }
  void SetPostFixPlural(const String& Value) { FPostFixPlural = Value; }

  TTimer* Timer = nullptr;
  TLabel* Label_Status = nullptr;
  // The busy indicator: a running marquee bar.
  TkvProgressBar* Loading_Indicator = nullptr;

 private:
  void ShowText(const String& Text);

  String FPostFix;
  String FPostFixPlural;
};
