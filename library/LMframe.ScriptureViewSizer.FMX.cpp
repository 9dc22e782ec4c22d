/*
 * Narrows the base popup to a two-position track and sends both speed buttons to the inherited
 * ButtonClick, which moves the track to their tags.
 */
#include "LMframe.ScriptureViewSizer.FMX.h"

#include "KVctrl.Button.FMX.h"
#include "KVctrl.TrackBar.FMX.h"

void TFrame_ScriptureViewSizer::Loaded() {
  TFrame_ResourceViewSizer::Loaded();
  SpeedButton_SingleLine = dynamic_cast<TkvSpeedButton*>(FindComponent(u"SpeedButton_SingleLine"));
  SpeedButton_WordWrap = dynamic_cast<TkvSpeedButton*>(FindComponent(u"SpeedButton_WordWrap"));
  for (TkvSpeedButton* B : {SpeedButton_SingleLine, SpeedButton_WordWrap})
    if (B) B->OnClick = [this](TObject* S) { ButtonClick(S); };
  if (TrackBar) TrackBar->SetMax(1);
}

void TFrame_ScriptureViewSizer::Resize() {
  TFrame_ResourceViewSizer::Resize();
  // The range is set again after the base has resized, so it stays 0 to 1.
  if (TrackBar) TrackBar->SetMax(1);
}
