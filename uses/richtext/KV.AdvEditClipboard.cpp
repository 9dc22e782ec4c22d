/*
 * Reads and writes editor text through a clipboard object made for the call, choosing the richest
 * format on offer when reading.
 */
#include "KV.AdvEditClipboard.h"

#include "KV.Clipboard.h"
#include "KV.Globals.h"
#include "System.SysUtils.h"

String TaeAdvEditClipboard::GetClipboardText(bool ForcePlainText, bool& IsRTF) {
  Ref<IkvClipboard> C = TkvClipboard::Create();
  if (!C) return String();
  // RTF wins even when its trimmed text turns out empty; there is no second try with plain text.
  if (!ForcePlainText && C->IsValidType(ClipboardFormatRTF())) {
    IsRTF = true;
    return Trim(C->GetAsString(ClipboardFormatRTF()));
  }
  IsRTF = false;
  // Unicode is asked for first because ANSI text can lose characters outside its code page.
  if (C->IsValidType(CF_UNICODETEXT)) return C->GetAsString(CF_UNICODETEXT);
  if (C->IsValidType(CF_TEXT)) return C->GetAsString(CF_TEXT);
  return String();
}

void TaeAdvEditClipboard::SetClipboardText(const String& PlainText, const String& RTFText, const String& Unicode) {
  Ref<IkvClipboard> C = TkvClipboard::Create();
  if (!C) return;
  C->SetAsString(CF_TEXT, PlainText);
  if (!RTFText.empty()) C->SetAsString(ClipboardFormatRTF(), RTFText);
  if (!Unicode.empty()) C->SetAsString(CF_UNICODETEXT, Unicode);
}

bool TaeAdvEditClipboard::ValidTextEditorClipboardData() {
  Ref<IkvClipboard> C = TkvClipboard::Create();
  return C && C->IsValidType({CF_TEXT, ClipboardFormatRTF(), CF_UNICODETEXT});
}
