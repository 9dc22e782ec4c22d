// The list of font names that keep their own font when text is re-styled to one font (the
// outline editor leaves a run alone when its font is listed). Sorted, case-insensitive,
// duplicates ignored; kept in a text file of one name a line ("CompatibilityFonts.dat"),
// written as UTF-8 without byte order mark with CR LF line ends and replaced whole, read
// with byte-order-mark detection, as UTF-8 else Windows-1252.
//
// Main thread.
#pragma once

#include <memory>

#include "System.Classes.h"

class TkvAdvSuperfontList {
 public:
  TkvAdvSuperfontList();
  ~TkvAdvSuperfontList();
  TkvAdvSuperfontList(const TkvAdvSuperfontList&) = delete;
  TkvAdvSuperfontList& operator=(const TkvAdvSuperfontList&) = delete;

  // A name already listed (in any case) is ignored.
  void Add(const String& FontName);
  void Remove(const String& FontName);
  void Clear();
  void Assign(const TkvAdvSuperfontList& Source);
  // Dest's lines become the names, inside one update batch of Dest.
  void AssignToStrings(TStrings& Dest) const;
  bool Contains(const String& FontName) const;
  int32_t Count() const { return FFontList->Count(); }
  String GetItem(int32_t Index) const { return FFontList->Strings(Index); }
  // Nothing happens when the file does not exist; blank lines are not names. Raises when
  // the file exists but cannot be read (the list then unchanged).
  void LoadFromFile(const String& FileName);
  // Replaces the file whole (OSWriteFileAtomic): a failed save leaves the old file.
  void SaveToFile(const String& FileName) const;

 private:
  std::unique_ptr<TStringList> FFontList;
};

// The process's list of compatibility fonts, empty until the start-up reads its file.
TkvAdvSuperfontList& GlobalSuperfontList();
