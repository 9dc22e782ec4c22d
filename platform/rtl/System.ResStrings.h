// The program's translatable texts (the run-time library's resource strings): each text
// has an identifier and its English wording. The table starts in English; a language
// replaces texts by identifier. Callable from any thread.
#pragma once

#include "System.h"

// One translatable text, declared as a constant next to the code that shows it.
struct TResStringRec {
  const char16_t* Identifier;
  const char16_t* English;
};

// The text shown for Rec: its translation when the language gives one, else its English.
String LoadResString(const TResStringRec& Rec);
// Sets the text shown for Identifier; an empty Text gives the English wording back.
void SetResStringTranslation(const String& Identifier, const String& Text);
// Every text back to English.
void ClearResStringTranslations();
