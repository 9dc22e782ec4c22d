// Lyrics pasted from the online song service, and the label kinds of song-part labels.
//
// A service text has the title on its first line, the lyrics with their part labels, and a
// footer: a song-number line ("CCLI Song # 1234" or one of the service's other languages),
// the author line, the copyright line with its administrator, the terms-of-use line and a
// licence line. TkvSongSelectParserLib::ParseLyrics turns such a text into a parsed-lyrics
// record, or answers null for anything else (the caller then takes the text as plain lyrics).
//
// Label kinds: 13 kinds (0 "Introduction", 1 "Pre-Chorus", 2 "Chorus", 3 "Bridge", 4 "Ending",
// 5 "Verse", 6 "Slide", 7 "Intro", 8 "Tag", 9 "End", 10 "Misc", 11 "Interlude", 12 "Vamp") in
// the service's nine languages. A text's kind is that of the longest table text that begins or
// ends it (caselessly, ICU root collation); of equally long ones the first in language order.
// A text that no table text begins or ends has no kind.
//
// JSONTryGetString: a text member below a JSON value, by a dotted path ("a.b.c"); an array
// element is named by its index in brackets ("a[0].b"). Strings give their text, numbers and
// Booleans their JSON text; null, objects and arrays do not convert (false). Malformed JSON
// and a missing member give false. Text is emptied first in every case.
//
// Nothing here raises on bad input; all of it may be called from any thread.
#pragma once

#include <cstdint>

#include "System.h"

class IkvParsedLyricsData : public virtual IInterface {
 public:
  // Each getter answers the record's own NUL-terminated text (an empty text for an empty
  // field, never nullptr), valid while the record is referenced; callers copy it at once.
  virtual const Char* GetAgent() = 0;
  virtual const Char* GetSID() = 0;
  virtual const Char* GetSongNumber() = 0;
  virtual const Char* GetTitle() = 0;
  virtual const Char* GetAuthor() = 0;
  virtual const Char* GetCopyright() = 0;
  virtual const Char* GetAdmin() = 0;
  virtual const Char* GetKey() = 0;
  virtual const Char* GetWords() = 0;
  virtual bool GetValid() = 0;
};

class TkvParsedLyricsData : public TInterfacedObject, public IkvParsedLyricsData {
 public:
  // Parses Lyrics; the record is made even when the text is no service text (then not valid).
  explicit TkvParsedLyricsData(const String& Lyrics);
  // A record of its own with Source's ten values (an empty, invalid record for null).
  explicit TkvParsedLyricsData(const Ref<IkvParsedLyricsData>& Source);

  const Char* GetAgent() override { return FAgent.c_str(); }
  const Char* GetSID() override { return FSID.c_str(); }
  const Char* GetSongNumber() override { return FSongNumber.c_str(); }
  const Char* GetTitle() override { return FTitle.c_str(); }
  const Char* GetAuthor() override { return FAuthor.c_str(); }
  const Char* GetCopyright() override { return FCopyright.c_str(); }
  const Char* GetAdmin() override { return FAdmin.c_str(); }
  const Char* GetKey() override { return FKey.c_str(); }
  const Char* GetWords() override { return FWords.c_str(); }
  bool GetValid() override { return FValid; }

 private:
  void Parse(const String& Lyrics);

  String FAgent;
  String FSID;
  String FSongNumber;
  String FTitle;
  String FAuthor;
  String FCopyright;
  String FAdmin;
  String FKey;
  // Lines joined by CR LF, parts separated by one empty line.
  String FWords;
  bool FValid = false;
};

class TkvSongSelectParserLib {
 public:
  TkvSongSelectParserLib() = delete;

  // The parsed record of a valid service text; null otherwise.
  static Ref<IkvParsedLyricsData> ParseLyrics(const String& Lyrics);
  // True when both texts have a label kind and the kinds are equal.
  static bool CompareLabel(const String& Label1, const String& Label2);
  // The table text that gave aLabel its kind ("Verse" for "verse 2"); "" without a kind.
  static String GetLabel(const String& aLabel);
  // aLabel's kind (0 to 12), or -1 without one; Label gets the table text ("" without a kind).
  static int32_t GetLabelKind(const String& aLabel, String& Label);
};

bool JSONTryGetString(const String& JSONText, const String& APath, String& Text);
