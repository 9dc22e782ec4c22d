/*
 * Wraps one sorted string list of font names, whose sort order both lookup and duplicate removal
 * depend on, and moves it to and from a text file.
 */
#include "KV.AdvEditSuperfonts.h"

#include "OS.AtomicFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

TkvAdvSuperfontList::TkvAdvSuperfontList() : FFontList(std::make_unique<TStringList>(dupIgnore, true, false)) {}

TkvAdvSuperfontList::~TkvAdvSuperfontList() = default;

void TkvAdvSuperfontList::Add(const String& FontName) { FFontList->Add(FontName); }

void TkvAdvSuperfontList::Remove(const String& FontName) {
  int32_t Index = 0;
  if (FFontList->Find(FontName, Index)) FFontList->Delete(Index);
}

void TkvAdvSuperfontList::Clear() { FFontList->Clear(); }

void TkvAdvSuperfontList::Assign(const TkvAdvSuperfontList& Source) {
  if (&Source == this) return;
  FFontList->Assign(*Source.FFontList);
}

void TkvAdvSuperfontList::AssignToStrings(TStrings& Dest) const {
  Dest.BeginUpdate();
  try {
    Dest.Assign(*FFontList);
  } catch (...) {
    Dest.EndUpdate();
    throw;
  }
  Dest.EndUpdate();
}

// Find is a binary search and works only while the list is sorted; Index is required by the call
// and dropped here.
bool TkvAdvSuperfontList::Contains(const String& FontName) const {
  int32_t Index = 0;
  return FFontList->Find(FontName, Index);
}

void TkvAdvSuperfontList::LoadFromFile(const String& FileName) {
  if (!FileExists(FileName)) return;
  TStringList Lines;
  Lines.LoadFromFile(FileName);
  // Built apart from FFontList so that a failed read leaves the old names in place. Lines " Arial
  // ", "" and "arial" give the single name "Arial".
  TStringList Names(dupIgnore, true, false);
  for (int32_t I = 0; I < Lines.Count(); ++I) {
    const String Name = Trim(Lines.Strings(I));
    if (!Name.empty()) Names.Add(Name);
  }
  FFontList->Assign(Names);
}

void TkvAdvSuperfontList::SaveToFile(const String& FileName) const {
  String Text;
  // The last name gets a line end too, and an empty list writes an empty file.
  for (int32_t I = 0; I < FFontList->Count(); ++I) Text += FFontList->Strings(I) + u"\r\n";
  OSWriteFileAtomic(FileName, UTF16ToUTF8(Text));
}

TkvAdvSuperfontList& GlobalSuperfontList() {
  static TkvAdvSuperfontList List;
  return List;
}
