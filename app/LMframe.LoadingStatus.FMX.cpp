/*
 * Switches a strip between item counts and a delayed busy display. BeforeDataChanged starts the
 * timer and DataChanged stops it, so the bar appears only if the timer fires in between. Both
 * displays go through ShowText, which fits the frame's width to them.
 */
#include "LMframe.LoadingStatus.FMX.h"

#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SLoading{u"SLoadingStatusLoading", u"loading..."};
const TResStringRec SSelected{u"SLoadingStatusSelected", u"selected"};
const TResStringRec SInclusions{u"SLoadingStatusInclusions", u"inclusions"};
const TResStringRec SExclusions{u"SLoadingStatusExclusions", u"exclusions"};

constexpr float cIndicatorWidth = 40;
constexpr float cSpacing = 16;

}  // namespace

TFrame_LoadingStatus::TFrame_LoadingStatus(TComponent* AOwner) : TFrame(AOwner) {
  SetName(u"Frame_LoadingStatus");
  SetSize(100, 20);
  // Centred horizontally in its panel.
  SetAlign(TAlignLayout::HorzCenter);

  Timer = new TTimer(this);
  Timer->SetName(u"Timer");
  Timer->SetEnabled(false);
  Timer->SetInterval(IndicatorDelayMs);
  Timer->SetOnTimer([this](TObject* Sender) { TimerTimer(Sender); });

  Label_Status = new TLabel(this);
  Label_Status->SetName(u"Label_Status");
  Label_Status->SetParent(this);
  Label_Status->SetAlign(TAlignLayout::Left);
  Label_Status->SetAutoSize(true);
  Label_Status->SetWordWrap(false);

  Loading_Indicator = new TkvProgressBar(this);
  Loading_Indicator->SetName(u"Loading_Indicator");
  Loading_Indicator->SetParent(this);
  Loading_Indicator->SetAlign(TAlignLayout::Right);
  Loading_Indicator->SetWidth(cIndicatorWidth);
  Loading_Indicator->SetStyle(pbstMarquee);
  Loading_Indicator->SetValue(100);
  Loading_Indicator->SetVisible(false);
  Loading_Indicator->SetEnabled(false);
}

// Switching the timer off and on restarts its interval: after two calls 1000 ms apart it fires
// 1500 ms after the second. Until then the previous text stays.
void TFrame_LoadingStatus::BeforeDataChanged() {
  Timer->SetEnabled(false);
  Timer->SetEnabled(true);
}

void TFrame_LoadingStatus::TimerTimer(TObject* /*Sender*/) {
  // The timer would repeat, so it is stopped to fire once per load.
  Timer->SetEnabled(false);
  // Made visible before ShowText, which counts the bar's width only when it is visible.
  Loading_Indicator->SetVisible(true);
  Loading_Indicator->SetEnabled(true);
  ShowText(LoadResString(SLoading));
}

void TFrame_LoadingStatus::DataChanged(int32_t SelectedCount, int32_t Count, TkvCollectionLoadContext LoadContext) {
  Timer->SetEnabled(false);
  Loading_Indicator->SetVisible(false);
  Loading_Indicator->SetEnabled(false);
  // Only a count of exactly 1 takes the singular; 0 takes the plural. With "song" and "songs", 3
  // selected of 12 in the inclusions context gives "12 songs  |  3 songs selected (inclusions)".
  String Text = IntToStr(Count) + u" " + (Count == 1 ? FPostFix : FPostFixPlural);
  const String Selected = LoadResString(SSelected);
  // A single selected item is not mentioned, so the plural fits here. An empty resource text drops
  // its part, here and below.
  if (SelectedCount > 1 && !Selected.empty())
    Text += u"  |  " + IntToStr(SelectedCount) + u" " + FPostFixPlural + u" " + Selected;
  const String Inclusions = LoadResString(SInclusions);
  const String Exclusions = LoadResString(SExclusions);
  if (LoadContext == clcInclusions && !Inclusions.empty())
    Text += u" (" + Inclusions + u")";
  else if (LoadContext == clcExclusions && !Exclusions.empty())
    Text += u" (" + Exclusions + u")";
  ShowText(Text);
}

// The label sizes itself to its text, so its width is read after the text is set. A label 80 wide
// gives a frame of 96, or 136 with the bar.
void TFrame_LoadingStatus::ShowText(const String& Text) {
  Label_Status->SetText(Text);
  float W = Label_Status->Width() + cSpacing;
  if (Loading_Indicator->Visible()) W += Loading_Indicator->Width();
  SetWidth(W);
}
