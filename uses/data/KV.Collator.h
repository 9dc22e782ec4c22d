// ICU collation: the collator behind the database collation, in-memory sorting and the
// profile's string comparer. Runs on ICU 72 bound at run time (KV.ICU).
#pragma once

#include <cstdint>
#include <string>

#include "System.Generics.Defaults.h"
#include "System.h"

namespace ICU {
struct UCollator;
}

class IkvCollator : public virtual IInterface {
 public:
  // The valid ICU locale of the id the collator was created for.
  virtual String GetICULocaleID() = 0;
  // The display name of the collator's valid locale, and of its actual locale.
  virtual String GetDisplayName() = 0;
  virtual String GetDisplayNameActual() = 0;
  // -1, 0 or 1.
  virtual int32_t Compare(const String& FirstString, const String& SecondString) = 0;
  // Runs of CharCount UTF-16 units; -1, 0 or 1.
  virtual int32_t CompareUTF16(int32_t CharCount1, const char16_t* U16Str1, int32_t CharCount2,
                               const char16_t* U16Str2) = 0;
  // Runs of CharCount bytes of UTF-8; -1, 0 or 1.
  virtual int32_t CompareUTF8(int32_t CharCount1, const char* U8Str1, int32_t CharCount2, const char* U8Str2) = 0;
  // Compare as a comparer of the sorted-list and container facilities (keeps the
  // collator alive while it is held).
  virtual IComparer<String> GetComparer() = 0;
};

class TkvICUCollator : public TInterfacedObject, public IkvCollator {
 public:
  // Opens the collator of Locale (empty = the root collation) with numeric collation
  // on or off. Raises Exception when ICU refuses either.
  TkvICUCollator(const String& Locale, bool NumericalSort);
  ~TkvICUCollator() override;

  String GetICULocaleID() override;
  String GetDisplayName() override;
  String GetDisplayNameActual() override;
  int32_t Compare(const String& FirstString, const String& SecondString) override;
  int32_t CompareUTF16(int32_t CharCount1, const char16_t* U16Str1, int32_t CharCount2,
                       const char16_t* U16Str2) override;
  int32_t CompareUTF8(int32_t CharCount1, const char* U8Str1, int32_t CharCount2, const char* U8Str2) override;
  IComparer<String> GetComparer() override;

 private:
  String FOriginalLocaleID;
  ICU::UCollator* FCollator = nullptr;  // owned
};

Ref<IkvCollator> CreateICUComparer(const String& Locale, bool NumericalSort);

// The valid or actual locale of the collator for an ICU id; empty when the id is
// empty, the collator cannot be opened or ICU reports an error.
String GetCollationValidLocale(const String& ICULocaleID);
String GetCollationActualLocale(const String& ICULocaleID);

// The display name of an ICU locale in the display locale (the valid locale of the
// collator of the process's default locale). Raises Exception with ICU's error name
// when the display collator cannot be opened or ICU gives no name.
String ICULocaleDisplayName(const String& ICULocale);

// The display locale: the valid locale of the collator of the process's default
// locale. False with Status set when that collator cannot be opened.
bool ICUDisplayLocale(std::string& DisplayLocale, int32_t& Status);
// ICU's display name of Locale in DisplayLocale (grown past the first 100 units when
// longer); false with Status set when ICU fails or gives an empty name.
bool ICUDisplayName(const std::string& Locale, const std::string& DisplayLocale, String& Name, int32_t& Status);
