#include "LM.Presentation.Look.h"

#include "KV.PropertySet.h"

void TlmPresentationLook::InitDefaultOptions(TkvPropertySet& Options, bool MainOutput) {
  Options.SetPropertyValueIfNeeded(u"Show_Background", dtBoolean, MainOutput);
  Options.SetPropertyValueIfNeeded(u"Show_Foreground", dtBoolean, true);
}

TlmPresentationLookRec TlmPresentationLook::GetOptions(const TkvPropertySet& Options) {
  TlmPresentationLookRec R;
  R.Show_Background = Options.GetPropertyValue(u"Show_Background", false).AsBoolean();
  R.Show_Foreground = Options.GetPropertyValue(u"Show_Foreground", false).AsBoolean();
  return R;
}
