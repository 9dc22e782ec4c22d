// The keys of one section of a UTF-8 settings file (profile and id files), held in memory
// from opening until destruction and written back only by SaveChanges.
#pragma once

#include <cstdint>
#include <memory>

#include "System.h"

class TkvMemIniFile;

class TkvOptionsFile : public TObject {
 public:
  // Reads the file (an absent one gives an empty INI; a failing read is retried for 4 s).
  // With ForceCreate a missing file is written at once (an empty one is the byte-order mark).
  TkvOptionsFile(const String& FileName, bool ForceCreate);
  // Frees the content without writing it.
  ~TkvOptionsFile() override;

  // Writes the whole file back (atomically, under the file's lock, retried for 4 s).
  void SaveChanges();
  bool ValueExists(const String& Key) const;
  // "0x" texts longer than two characters are hexadecimal; Default when missing or no number.
  int32_t ReadInteger(const String& Key, int32_t Default = 0) const;
  String ReadString(const String& Key, const String& Default = String()) const;
  // In memory only until SaveChanges.
  void WriteString(const String& Key, const String& Value);

  // The section every read and write uses.
  const String& Tree() const { return FTree; }
  void SetTree(const String& Value) { FTree = Value; }
  const String& FileName() const { return FFileName; }

 private:
  std::unique_ptr<TkvMemIniFile> FIniFile;
  String FFileName;
  String FTree;
};
