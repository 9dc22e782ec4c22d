// The ICU side of the locale services; subclasses supply the operating system's names.
#pragma once

#include "KV.Locale.h"

class TkvLocaleBase : public TInterfacedObject, public IkvLocale {
 public:
  void EnumICULocales(TStrings& DestLocales, TStrings& DestDisplayNames) override;
  std::vector<TkvLocaleRec> EnumICULocaleArray() override;
  String GetLocaleDisplayName(const String& ICULocaleID) override;
  String DefaultSystemLocale() override;
  String DefaultUserLocale() override;
  String SuggestedUserICULocale() override;
  bool ReadLocaleSetting(const String& Source, String& LocaleName, String& LocaleDisplayName) override;
  void WriteLocaleSetting(const String& LocaleName, const String& LocaleDisplayName, String& Dest) override;

 protected:
  virtual String OSDefaultSystemLocaleName() = 0;
  virtual String OSDefaultUserLocaleName() = 0;
  // EnumOSLocaleIDs and OStoICULocaleID stay abstract (IkvLocale).
};
