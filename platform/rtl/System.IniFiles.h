// The class library's memory INI file: the whole file held in memory as sections of
// name=value lines, read and written in one piece.
//
// Reading dialect: every line is trimmed (characters <= U+0020 at both ends); empty lines
// and lines starting with ";" are skipped; "[name]" starts a section (name trimmed); lines
// before the first section header are ignored; a section whose name (compared without
// case) was read already is skipped up to the next header; "name=value" splits at the
// first "=" and trims both parts; a line without "=" is kept but is no key. The bytes
// decide the text: a byte-order mark (UTF-8, UTF-16 LE or BE), else UTF-8 when the bytes
// are valid UTF-8, else Windows-1252; a NUL byte is a character like any other.
// Section and key names compare without case (ICU root upper-casing).
//
// Writing refuses, with EIniFileException, a name that would not read back as written: a
// section name with CR or LF, starting with "[", ending with "]" or with a blank (any
// character up to U+0020) at either end; a key name with CR, LF or "=", starting with ";"
// or "[" (its line reads as a section header when the value ends with "]") or with a blank
// at either end. The messages are "Invalid section name \"<name>\" in a settings file."
// and "Invalid key name \"<name>\" in section \"<section>\" of a settings file.".
#pragma once

#include <vector>

#include "System.Classes.h"
#include "System.h"

LMR_DECLARE_EXCEPTION(EIniFileException, Exception);

class TMemIniFile : public TObject {
 public:
  // Loads FileName when it exists (an absent file gives an empty INI), read as the bytes
  // say (above). Encoding is the form UpdateFile writes (null: UTF-8 with its byte-order
  // mark). Raises EFOpenError when the file exists but cannot be read.
  explicit TMemIniFile(const String& AFileName, TEncoding* AEncoding = nullptr);
  ~TMemIniFile() override;

  const String& FileName() const { return FFileName; }
  TEncoding* Encoding() const { return FEncoding; }

  String ReadString(const String& Section, const String& Ident, const String& Default) const;
  // "0x"/"0X" followed by hex digits (a text longer than two characters) is hexadecimal;
  // Default when missing or not a number.
  int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default) const;
  // Replaces the value of an existing key in place, else appends the key (and the section
  // when it is missing, at the end). Raises EIniFileException for a name that would not
  // read back (above), with nothing changed.
  void WriteString(const String& Section, const String& Ident, const String& Value);
  void WriteInteger(const String& Section, const String& Ident, int32_t Value);
  bool SectionExists(const String& Section) const;
  bool ValueExists(const String& Section, const String& Ident) const;
  // The section names in file order.
  void ReadSections(TStrings& Strings) const;
  // The key names of Section in file order.
  void ReadSection(const String& Section, TStrings& Strings) const;
  void EraseSection(const String& Section);
  void DeleteKey(const String& Section, const String& Ident);
  void Clear();

  // The file's lines: for each section "[name]", its lines, then an empty line.
  void GetStrings(TStrings& List) const;
  // Replaces the content with that of List (the reading dialect above).
  void SetStrings(const TStrings& List);

  // Raises EIniFileException when Section or Ident cannot be written as a name (above).
  static void CheckNames(const String& Section, const String& Ident);

  // Writes the content to the file (Encoding's byte-order mark first).
  virtual void UpdateFile();

 protected:
  // Constructor for subclasses that load later (LoadValues).
  TMemIniFile(const String& AFileName, TEncoding* AEncoding, bool ALoad);
  // Reads the file into memory when it exists; an absent file gives an empty INI.
  void LoadValues();

  // The value of a key line from the text after its "=" (the line already trimmed).
  virtual String DecodeValue(const String& RawValue) const;
  // The text written after the "=" of a key line.
  virtual String EncodeValue(const String& Value) const;

  struct TIniLine {
    String Name;  // the key, or the whole line when it has no "="
    String Key;   // Name upper-cased, for lookup
    String Value;
    bool HasValue = false;
  };
  struct TIniSection {
    String Name;
    String Key;
    std::vector<TIniLine> Lines;
  };
  const TIniSection* FindSection(const String& Section) const;
  TIniSection* FindSection(const String& Section);
  const std::vector<TIniSection>& Sections() const { return FSections; }

  String FFileName;
  TEncoding* FEncoding;

 private:
  static const TIniLine* FindLine(const TIniSection& S, const String& Ident);
  std::vector<TIniSection> FSections;
};
