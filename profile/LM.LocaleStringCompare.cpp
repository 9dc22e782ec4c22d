#include "LM.LocaleStringCompare.h"

#include "LM.FileMgr.h"

Ref<IkvLocaleStringCompare> CreateLocaleStringCompare() {
  String Locale;
  // The process's file manager is gone after shutdown (and in tests that freed it).
  if (TlmFileMgr* FileMgr = GetFileMgr())
    if (TlmProfile* Profile = FileMgr->ActiveProfile()) {
      Locale = Profile->DesiredLocale();
      if (Locale == kvNoLocaleSelected) Locale.clear();
    }
  return MakeRef<TkvLocaleStringCompare>(CreateICUComparer(Locale, true));
}
