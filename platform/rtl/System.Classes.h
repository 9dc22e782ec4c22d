// The class library's basics: streams (memory, bytes, handle, file), text encodings,
// a text writer and reader, string lists and the untyped pointer list.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "System.IOUtils.h"
#include "System.SysUtils.h"

using TNotifyEvent = std::function<void(TObject*)>;

// ---------------------------------------------------------------------------
// Text encodings
// ---------------------------------------------------------------------------
// TEncoding::Default() stands for the system's ANSI code page: it writes UTF-8 without a
// byte-order mark and reads UTF-8, falling back to Windows-1252 when the bytes are not
// valid UTF-8. The shared instances live for the whole process; never delete them.

class TEncoding {
 public:
  virtual ~TEncoding() = default;
  virtual TBytes GetPreamble() const = 0;
  virtual TBytes GetBytes(const String& S) const = 0;
  virtual String GetString(const uint8_t* Bytes, size_t Count) const = 0;
  String GetString(const TBytes& Bytes) const { return GetString(Bytes.data(), Bytes.size()); }
  String GetString(const TBytes& Bytes, size_t Index, size_t Count) const;

  static TEncoding* UTF8();              // UTF-8 with the EF BB BF preamble
  static TEncoding* UTF8NoBOM();         // UTF-8 with an empty preamble
  static TEncoding* Default();           // the ANSI stand-in above
  static TEncoding* ANSI() { return Default(); }
  static TEncoding* Unicode();           // UTF-16 LE, preamble FF FE
  static TEncoding* BigEndianUnicode();  // UTF-16 BE, preamble FE FF
  // UTF-7 (RFC 2152), empty preamble. Writes letters, digits, the space, tab, CR, LF and
  // '(),-./:? as themselves, "+" as "+-" and every other UTF-16 unit in modified base64
  // ("+" ... "-", the closing "-" always written); reads both the direct and the encoded
  // form of any character. Malformed input never raises: an unterminated shift ends at the
  // end of the bytes (its leftover bits dropped), and a byte that is no ASCII character reads
  // as the unit of the same value.
  static TEncoding* UTF7();
  // With AEncoding null: the encoding whose preamble starts Buffer (UTF-8, UTF-16 LE/BE)
  // or ADefaultEncoding when none does. With AEncoding given: it stays. Returns the
  // length of AEncoding's preamble when Buffer starts with it, else 0.
  static size_t GetBufferEncoding(const TBytes& Buffer, TEncoding*& AEncoding, TEncoding* ADefaultEncoding);
};

// UTF-8; EmitBOM false gives an encoding whose preamble is empty.
class TUTF8Encoding : public TEncoding {
 public:
  explicit TUTF8Encoding(bool EmitBOM = true) : FEmitBOM(EmitBOM) {}
  TBytes GetPreamble() const override;
  TBytes GetBytes(const String& S) const override;
  String GetString(const uint8_t* Bytes, size_t Count) const override;
  using TEncoding::GetString;

 private:
  bool FEmitBOM;
};

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Bytes read or written; 0 at the end or when the stream cannot do it, -1 on an OS error.
  virtual int64_t Read(void* Buffer, int64_t Count);
  virtual int64_t Write(const void* Buffer, int64_t Count);
  int64_t Read(TBytes& Buffer, int64_t Offset, int64_t Count);
  int64_t Write(const TBytes& Buffer, int64_t Offset, int64_t Count);
  // The new position.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  // Read or write exactly Count bytes; EReadError "Stream read error" or
  // EWriteError "Stream write error" otherwise.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  void WriteBuffer(const TBytes& Buffer, int64_t Count) { WriteBuffer(Buffer.data(), Count); }
  // Copies Count bytes from Source's position; Count <= 0 copies all of Source from its
  // start. Returns the bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count, int64_t BufferSize = 0);
};

// A stream over one block of memory; reading and seeking only.
class TCustomMemoryStream : public TStream {
 public:
  int64_t Read(void* Buffer, int64_t Count) override;
  using TStream::Read;
  using TStream::Write;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream& Stream);
  void SaveToFile(const String& FileName);

 protected:
  void SetPointer(void* Ptr, int64_t Size) { FMemory = Ptr; FSize = Size; }

  void* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// A growable memory stream. SetPointer lends it an outside buffer, which it reads and
// may overwrite in place but never reallocates or frees: writes stop at the buffer's
// end (WriteBuffer past it raises "Stream write error"), SetSize cannot grow it
// ("Out of memory while expanding memory stream"), and Clear, LoadFromStream and
// LoadFromFile give the buffer back before they fill memory of the stream's own.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  int64_t Write(const void* Buffer, int64_t Count) override;
  using TStream::Write;
  void SetSize(int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const String& FileName);
  int64_t Capacity() const { return FCapacity; }
  void SetCapacity(int64_t NewCapacity);
  // Borrows Ptr[0..Size) (the stream's own memory is freed first); the position stays.
  void SetPointer(void* Ptr, int64_t Size);
  bool Borrowed() const { return FBorrowed; }

 protected:
  // Returns the block for NewCapacity bytes (which it may round up); nullptr for 0.
  virtual void* Realloc(int64_t& NewCapacity);
  void GiveBackBorrowed();

  int64_t FCapacity = 0;
  bool FBorrowed = false;
};

// A memory stream whose memory is a byte array.
class TBytesStream : public TMemoryStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(const TBytes& ABytes);
  ~TBytesStream() override;
  // The whole block: as long as the capacity, which may exceed Size().
  const TBytes& Bytes() const { return FBytes; }

 protected:
  void* Realloc(int64_t& NewCapacity) override;

 private:
  TBytes FBytes;
};

// A byte stream of text in UTF-8.
class TStringStream : public TBytesStream {
 public:
  TStringStream() = default;
  explicit TStringStream(const String& AString);
  // The first Size() bytes as UTF-8 text.
  String DataString() const;
  void WriteString(const String& AString);
  // Count bytes from the position as UTF-8 text.
  String ReadString(int64_t Count);
};

class THandleStream : public TStream {
 public:
  explicit THandleStream(THandle AHandle) : FHandle(AHandle) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  using TStream::Read;
  using TStream::Write;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Moves the position to NewSize and cuts or extends the file there.
  void SetSize(int64_t NewSize) override;
  THandle Handle() const { return FHandle; }

 protected:
  THandle FHandle;
};

// A file opened with Delphi's modes (System.IOUtils.h: fmCreate, fmOpenRead, ...,
// fmShareDenyWrite and Windows' share rules). Raises EFCreateError
// "Cannot create file \"<full name>\". <OS message>" or EFOpenError
// "Cannot open file \"<full name>\". <OS message>".
class TFileStream : public THandleStream {
 public:
  TFileStream(const String& AFileName, uint16_t Mode, uint32_t Rights = 0666);
  ~TFileStream() override;
  const String& FileName() const { return FFileName; }

 protected:
  // For derived streams that open the file themselves: no file until Open succeeds, and
  // reads and writes fail until then.
  TFileStream() : THandleStream(INVALID_HANDLE_VALUE) {}
  // Opens as the public constructor does, raising its errors; the stream must have no file.
  void Open(const String& AFileName, uint16_t Mode, uint32_t Rights);

 private:
  String FFileName;
};

// ---------------------------------------------------------------------------
// Text writer and reader
// ---------------------------------------------------------------------------

// Writes text to a stream in an encoding (UTF-8 with BOM by default, as Delphi's;
// TEncoding::UTF8NoBOM() for none). The encoding must outlive the writer.
// The preamble is written when the stream is at position 0. Line break CR LF unless
// set. With AutoFlush (default) every write reaches the stream at once. OwnsStream:
// Stream was made with new and the writer deletes it (so for the reader).
class TStreamWriter : public TObject {
 public:
  explicit TStreamWriter(TStream& Stream, TEncoding* Encoding = TEncoding::UTF8(), bool OwnsStream = false);
  // Creates or replaces the file (or appends to it when Append and it exists).
  TStreamWriter(const String& FileName, bool Append = false, TEncoding* Encoding = TEncoding::UTF8());
  ~TStreamWriter() override;

  void Write(const String& S);
  void WriteLine(const String& S = String());
  void Flush();
  void Close();
  const String& NewLine() const { return FNewLine; }
  void SetNewLine(const String& S) { FNewLine = S; }
  bool AutoFlush() const { return FAutoFlush; }
  void SetAutoFlush(bool V) { FAutoFlush = V; }
  TStream* BaseStream() const { return FStream; }
  TEncoding* Encoding() const { return FEncoding; }

 private:
  void Init();
  TStream* FStream;
  std::unique_ptr<TStream> FOwned;
  TEncoding* FEncoding;
  String FNewLine = u"\r\n";
  bool FAutoFlush = true;
  TBytes FBuffer;
};

// Reads lines of text from a stream's position on. Encoding null: detected from a
// byte-order mark, else TEncoding::Default() (UTF-8, Windows-1252 when invalid).
class TStreamReader : public TObject {
 public:
  explicit TStreamReader(TStream& Stream, TEncoding* Encoding = nullptr, bool OwnsStream = false);
  explicit TStreamReader(const String& FileName, TEncoding* Encoding = nullptr);
  ~TStreamReader() override;

  // The next line without its line break (CR, LF or CR LF); "" at the end.
  String ReadLine();
  String ReadToEnd();
  bool EndOfStream();
  TEncoding* CurrentEncoding();

 private:
  void Load();
  TStream* FStream;
  std::unique_ptr<TStream> FOwned;
  TEncoding* FEncoding;
  bool FLoaded = false;
  String FText;
  size_t FPos = 0;
};

// ---------------------------------------------------------------------------
// String lists
// ---------------------------------------------------------------------------
// Each item carries an object reference. Callers that keep a number in it (flags, ids)
// store it with IntToObject and read it with ObjectToInt; such a list must not own its
// objects.

inline TObject* IntToObject(NativeInt V) { return reinterpret_cast<TObject*>(V); }
inline NativeInt ObjectToInt(const TObject* O) { return reinterpret_cast<NativeInt>(O); }

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStrings : public TObject {
 public:
  TStrings() = default;
  ~TStrings() override = default;

  // The list proper.
  virtual int32_t GetCount() const = 0;
  virtual String Get(int32_t Index) const = 0;
  virtual void Put(int32_t Index, const String& S);
  virtual TObject* GetObject(int32_t Index) const;
  virtual void PutObject(int32_t Index, TObject* AObject);
  virtual void Insert(int32_t Index, const String& S) = 0;
  virtual void InsertObject(int32_t Index, const String& S, TObject* AObject);
  virtual void Delete(int32_t Index) = 0;
  virtual void Clear() = 0;
  virtual int32_t Add(const String& S);
  virtual int32_t AddObject(const String& S, TObject* AObject);
  virtual void Exchange(int32_t Index1, int32_t Index2);
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  virtual int32_t IndexOf(const String& S) const;
  virtual int32_t IndexOfName(const String& Name) const;
  virtual int32_t IndexOfObject(const TObject* AObject) const;
  virtual void Assign(const TStrings& Source);
  virtual void AddStrings(const TStrings& Strings);
  // Compares as the list's searches do (TStrings: AnsiCompareText).
  virtual int32_t CompareStrings(const String& S1, const String& S2) const;

  int32_t Count() const { return GetCount(); }
  String Strings(int32_t Index) const { return Get(Index); }
  void SetStrings(int32_t Index, const String& S) { Put(Index, S); }
  String operator[](int32_t Index) const { return Get(Index); }
  TObject* Objects(int32_t Index) const { return GetObject(Index); }
  void SetObjects(int32_t Index, TObject* AObject) { PutObject(Index, AObject); }
  bool Equals(const TStrings& Other) const;

  // Name=value items (NameValueSeparator, '=' by default).
  String Names(int32_t Index) const;
  String Values(const String& Name) const;
  // A non-empty value replaces or adds the item; an empty one deletes it.
  void SetValues(const String& Name, const String& Value);
  String ValueFromIndex(int32_t Index) const;
  void SetValueFromIndex(int32_t Index, const String& Value);
  Char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(Char C) { FNameValueSeparator = C; }

  // Every item followed by LineBreak; setting splits at CR, LF or CR LF (or at
  // LineBreak exactly when it is not CR LF).
  virtual String GetTextStr() const;
  virtual void SetTextStr(const String& Value);
  String Text() const { return GetTextStr(); }
  void SetText(const String& Value) { SetTextStr(Value); }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& S) { FLineBreak = S; }

  // Delimited text: items joined by Delimiter; an item holding the delimiter, the
  // quote character or (unless StrictDelimiter) a character <= ' ' is quoted with
  // QuoteChar (inner quotes doubled); a list of one empty item gives two quotes.
  // Setting splits at Delimiter and (unless StrictDelimiter) at blanks and controls.
  String DelimitedText() const;
  void SetDelimitedText(const String& Value);
  // The same with ',' and '"' (StrictDelimiter as set).
  String CommaText() const;
  void SetCommaText(const String& Value);
  Char Delimiter() const { return FDelimiter; }
  void SetDelimiter(Char C) { FDelimiter = C; }
  Char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char C) { FQuoteChar = C; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool V) { FStrictDelimiter = V; }

  // Update batches: the outermost BeginUpdate announces a change (OnChanging), the
  // outermost EndUpdate reports one (OnChange); changes inside report nothing.
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // Files and streams. Loading: the encoding given, else the one a byte-order mark
  // names, else DefaultEncoding() (TEncoding::Default(): UTF-8, Windows-1252 when the
  // bytes are not valid UTF-8). Saving: the encoding given, else the one loading found,
  // else DefaultEncoding(); its preamble is written when WriteBOM (default true).
  virtual void LoadFromStream(TStream& Stream, TEncoding* Encoding = nullptr);
  virtual void SaveToStream(TStream& Stream, TEncoding* Encoding = nullptr);
  virtual void LoadFromFile(const String& FileName, TEncoding* Encoding = nullptr);
  virtual void SaveToFile(const String& FileName, TEncoding* Encoding = nullptr);
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool V) { FWriteBOM = V; }
  TEncoding* DefaultEncoding() const { return FDefaultEncoding; }
  void SetDefaultEncoding(TEncoding* E) { FDefaultEncoding = E ? E : TEncoding::Default(); }
  TEncoding* Encoding() const { return FEncoding; }

 protected:
  virtual void SetUpdateState(bool Updating);
  // Raises EStringListError with Msg, Data in place of %d.
  [[noreturn]] static void Error(const String& Msg, int32_t Data);
  String ExtractName(const String& S) const;
  String BuildDelimitedText(Char Delim, Char Quote) const;

  int32_t FUpdateCount = 0;

 private:
  Char FDelimiter = u',';
  Char FQuoteChar = u'"';
  Char FNameValueSeparator = u'=';
  bool FStrictDelimiter = false;
  bool FWriteBOM = true;
  String FLineBreak = u"\r\n";
  TEncoding* FDefaultEncoding = TEncoding::Default();
  TEncoding* FEncoding = nullptr;
};

class TStringList;
// Negative, 0 or positive as item Index1 sorts before, with or after Index2.
using TStringListSortCompare = std::function<int32_t(TStringList& List, int32_t Index1, int32_t Index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  TStringList(TDuplicates Duplicates, bool Sorted, bool CaseSensitive)
      : FDuplicates(Duplicates), FSorted(Sorted), FCaseSensitive(CaseSensitive) {}
  ~TStringList() override;

  int32_t GetCount() const override { return static_cast<int32_t>(FList.size()); }
  String Get(int32_t Index) const override;
  void Put(int32_t Index, const String& S) override;
  TObject* GetObject(int32_t Index) const override;
  void PutObject(int32_t Index, TObject* AObject) override;
  void Insert(int32_t Index, const String& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(int32_t Index, const String& S, TObject* AObject) override;
  void Delete(int32_t Index) override;
  void Clear() override;
  int32_t Add(const String& S) override { return AddObject(S, nullptr); }
  int32_t AddObject(const String& S, TObject* AObject) override;
  void Exchange(int32_t Index1, int32_t Index2) override;
  void Move(int32_t CurIndex, int32_t NewIndex) override;
  int32_t IndexOf(const String& S) const override;
  void Assign(const TStrings& Source) override;
  // AnsiCompareStr when CaseSensitive, else AnsiCompareText.
  int32_t CompareStrings(const String& S1, const String& S2) const override;

  // Binary search (meaningful in a sorted list): true when S is present; Index is its
  // position (the first of equal items unless dupAccept) or where it would go.
  virtual bool Find(const String& S, int32_t& Index) const;
  virtual void Sort();
  // Sorts with Compare (Delphi's quicksort, so equal items keep no particular order).
  // Does nothing to a sorted list.
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates D) { FDuplicates = D; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // An owning list deletes an item's object when the item is deleted or the list is
  // cleared or destroyed (not when the object is replaced).
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool V) { FOwnsObjects = V; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Every change of the items passes through both; they fire the events outside
  // update batches.
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;
  virtual void InsertItem(int32_t Index, const String& S, TObject* AObject);
  void ExchangeItems(int32_t Index1, int32_t Index2);

 private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };
  void QuickSort(int32_t L, int32_t R, const TStringListSortCompare& Compare);
  void CheckIndex(int32_t Index) const;

  std::vector<TStringItem> FList;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

// ---------------------------------------------------------------------------
// Untyped pointer list (the class library's TList; named apart from the generic TList<T>)
// ---------------------------------------------------------------------------
// Errors raise EListError "List index out of bounds (%d)", "List capacity out of
// bounds (%d)" or "List count out of bounds (%d)".

using TListSortCompare = std::function<int32_t(void* Item1, void* Item2)>;

class TPointerList : public TObject {
 public:
  TPointerList() = default;
  ~TPointerList() override = default;

  int32_t Add(void* Item);
  void Insert(int32_t Index, void* Item);
  void Delete(int32_t Index);
  // Removes the first occurrence; its former index or -1.
  int32_t Remove(void* Item);
  // Removes the first occurrence and returns it; nullptr when absent.
  void* Extract(void* Item);
  virtual void Clear();
  int32_t IndexOf(const void* Item) const;
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  // Removes the nil items.
  void Pack();
  void Sort(const TListSortCompare& Compare);
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Growing adds nil items; shrinking drops the last ones.
  void SetCount(int32_t NewCount);
  int32_t Capacity() const { return FCapacity; }
  void SetCapacity(int32_t NewCapacity);
  void* Get(int32_t Index) const;
  void Put(int32_t Index, void* Item);
  void* Items(int32_t Index) const { return Get(Index); }
  void SetItems(int32_t Index, void* Item) { Put(Index, Item); }
  void* operator[](int32_t Index) const { return Get(Index); }
  void* const* List() const { return FList.data(); }

 private:
  void Grow();
  [[noreturn]] static void Error(const String& Msg, int32_t Data);
  std::vector<void*> FList;
  int32_t FCapacity = 0;
};
