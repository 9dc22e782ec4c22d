// Locale vocabulary of the system: the sort-order locales ICU offers, operating-system
// locale names as ICU ids, the default locales, and the stored locale line. Backed by
// ICU 72 (KV.ICU); the operating-system side is the POSIX locale (KV.Locale.Linux).
#pragma once

#include <vector>

#include "System.h"

class TStrings;

struct TkvLocaleRec {
  String Locale;  // an ICU locale id
  String DisplayName;
};

struct TkvLocaleDetails {
  String Language;
  String Country;
  String Collation;

  // A Windows locale name such as "de-DE_phoneb" (language de, country DE, collation
  // phonebook); an empty name gives the root language.
  static TkvLocaleDetails CreateFromWindowsLocale(const String& WindowsLocale);
  // An LDML / BCP 47 tag such as "de-DE-u-co-phonebk-kn".
  static TkvLocaleDetails CreateFromLDML(const String& LDML);
  // language[_COUNTRY][@collation=...] canonicalised by ICU; empty when Language is
  // empty or ICU fails.
  String AsICULocaleID() const;
};

class IkvLocale : public virtual IInterface {
 public:
  virtual void EnumICULocales(TStrings& DestLocales, TStrings& DestDisplayNames) = 0;
  virtual std::vector<TkvLocaleRec> EnumICULocaleArray() = 0;
  virtual void EnumOSLocaleIDs(TStrings& DestStringList) = 0;
  virtual String GetLocaleDisplayName(const String& ICULocaleID) = 0;
  virtual String OStoICULocaleID(const String& OSLocaleID) = 0;
  virtual String DefaultSystemLocale() = 0;
  virtual String DefaultUserLocale() = 0;
  virtual String SuggestedUserICULocale() = 0;
  virtual bool ReadLocaleSetting(const String& Source, String& LocaleName, String& LocaleDisplayName) = 0;
  virtual void WriteLocaleSetting(const String& LocaleName, const String& LocaleDisplayName, String& Dest) = 0;
};

// The process-wide locale services (created on first use).
Ref<IkvLocale> LocaleServices();
