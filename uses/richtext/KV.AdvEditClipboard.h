// TaeAdvEditClipboard: editor text on the clipboard in three formats, ANSI text, "Rich Text
// Format" and Unicode text, through one clipboard object per call (TkvClipboard::Create, which
// raises while no clipboard factory is registered). When the clipboard cannot be opened a read
// answers empty, a write does nothing and ValidTextEditorClipboardData answers false.
// User-interface thread only.
#pragma once

#include "System.h"

class TaeAdvEditClipboard {
 public:
  TaeAdvEditClipboard() = delete;
  // Unless ForcePlainText: the RTF when there is some, with white space and control characters
  // trimmed from both ends, and IsRTF set. Otherwise IsRTF cleared and the Unicode text, else
  // the ANSI text, untrimmed (empty when neither is there). Without a clipboard IsRTF is left
  // as it was.
  static String GetClipboardText(bool ForcePlainText, bool& IsRTF);
  // Replaces the clipboard with PlainText as ANSI text, RTFText as RTF and Unicode as Unicode
  // text; an empty RTFText or Unicode is left out.
  static void SetClipboardText(const String& PlainText, const String& RTFText, const String& Unicode);
  // The clipboard holds ANSI text, RTF or Unicode text.
  static bool ValidTextEditorClipboardData();
};
