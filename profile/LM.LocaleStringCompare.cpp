#include "LM.LocaleStringCompare.h"

#include "LM.FileMgr.h"

Ref<IkvLocaleStringCompare> CreateLocaleStringCompare() {
  String Locale;
  if (TlmProfile* Profile = GetFileMgr()->ActiveProfile()) {
    Locale = Profile->DesiredLocale();
    if (Locale == kvNoLocaleSelected) Locale.clear();
  }
  return MakeRef<TkvLocaleStringCompare>(CreateICUComparer(Locale, true));
}
