// The operating-system side of the locale services on Linux: the POSIX locale of the
// process (LC_ALL, LC_COLLATE, LANG) and of the system (/etc/default/locale), and the
// conversion of POSIX names ("de_DE.UTF-8@euro") and Windows names ("de-DE_phoneb")
// to ICU locale ids.
#pragma once

#include "KV.LocaleBase.h"

class TkvLocaleLinux : public TkvLocaleBase {
 public:
  // SystemLocaleFile holds the system's locale settings (KEY=value lines).
  explicit TkvLocaleLinux(const String& SystemLocaleFile = u"/etc/default/locale");

  void EnumOSLocaleIDs(TStrings& DestStringList) override;
  // POSIX names are read as language[_TERRITORY][.codeset][@modifier]; a name with a
  // "-" and neither codeset nor modifier is read as a Windows name; "C" and "POSIX"
  // (the locale without a language) and the empty name give root.
  String OStoICULocaleID(const String& OSLocaleID) override;

 protected:
  String OSDefaultSystemLocaleName() override;
  String OSDefaultUserLocaleName() override;

 private:
  String FSystemLocaleFile;
};
