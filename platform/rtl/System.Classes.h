// The class library's basics: streams (memory, bytes, handle, file), text encodings,
// a text writer and reader, string lists and the untyped pointer list; and its
// non-visual object model: persistent objects, components with owners, names and free
// notifications, the class registry, collections and the text form filer.
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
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

  static TEncoding* UTF8();       // UTF-8 with the EF BB BF preamble
  static TEncoding* UTF8NoBOM();  // UTF-8 with an empty preamble
  static TEncoding* Default();    // the ANSI stand-in above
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
  // The Windows code page CodePage through glibc's iconv ("CP437", "CP850", "CP874",
  // "CP932", "CP936", "CP949", "CP950", "CP1250" to "CP1258", and "MACINTOSH" for 10000,
  // Mac Roman); 65001 is UTF-8 and any other number Windows-1252. Reading never raises: a byte sequence the code page
  // cannot decode becomes U+FFFD and decoding goes on. Process-wide objects, usable from any thread.
  static TEncoding* GetEncoding(int32_t CodePage);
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
  // ReadBuffer that answers false, with what was read left in Buffer, where the stream ends
  // (or fails) first: for readers of outside data whose short input is no error of theirs.
  bool TryReadBuffer(void* Buffer, int64_t Count);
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
  void SetPointer(void* Ptr, int64_t Size) {
    FMemory = Ptr;
    FSize = Size;
  }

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

// ===========================================================================
// The object model
// ===========================================================================
// Everything below runs on the main thread only (the registry included).

class TPersistent;
class TComponent;
class TFiler;
class TReader;
class TWriter;

LMR_DECLARE_EXCEPTION(EFilerError, EStreamError);
LMR_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
LMR_DECLARE_EXCEPTION(EInvalidImage, EFilerError);
LMR_DECLARE_EXCEPTION(EComponentError, Exception);

// Readers and writers of a property the persistent defines itself (DefineProperties).
using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

// ---------------------------------------------------------------------------
// The filer's interface as DefineProperties sees it
// ---------------------------------------------------------------------------
// A persistent defines the properties reflection does not know through
// DefineProperty (a value of the text format, read and written through the reader and
// writer) or DefineBinaryProperty (bytes, written as {hex}). HasData false: the writer
// skips the property (it equals its default or the ancestor's value). Ancestor() is the
// object the persistent being written is compared with: the ancestor's instance of it
// when an inherited or inline stream is written, else nullptr; write only what differs
// from it. The reader calls ReadData when the stream names the property; a reader
// defined as nullptr reads the value and drops it.
class TFiler : public TObject {
 public:
  ~TFiler() override = default;
  virtual void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                                    bool HasData) = 0;

  TPersistent* Ancestor() const { return FAncestor; }
  void SetAncestor(TPersistent* Value) { FAncestor = Value; }
  // The component whose stream this is, and the one names are looked up in.
  TComponent* Root() const { return FRoot; }
  virtual void SetRoot(TComponent* Value) { FRoot = Value; }
  TComponent* LookupRoot() const { return FLookupRoot; }
  bool IgnoreChildren() const { return FIgnoreChildren; }
  void SetIgnoreChildren(bool Value) { FIgnoreChildren = Value; }

 protected:
  // Lets a filer reach the protected DefineProperties of an instance.
  static void CallDefineProperties(TPersistent& Instance, TFiler& Filer);

  TComponent* FRoot = nullptr;
  TComponent* FLookupRoot = nullptr;
  TPersistent* FAncestor = nullptr;
  bool FIgnoreChildren = false;
};

// ---------------------------------------------------------------------------
// TPersistent
// ---------------------------------------------------------------------------
// Assign copies Source into this object: a class that knows Source's class overrides
// Assign; a class that knows how to fill the destination overrides AssignTo. When
// neither knows the pair, EConvertError "Cannot assign a <source class> to a
// <destination class>" ("nil" for no source).
class TPersistent : public TObject {
 public:
  TPersistent() = default;
  ~TPersistent() override = default;

  virtual void Assign(TPersistent* Source);
  // ClassName, after the owner's name path and a dot when there is an owner.
  virtual String GetNamePath();
  // The registered name of the object's class; the C++ class name when the class is not
  // registered.
  String ClassName() const;

 protected:
  virtual void AssignTo(TPersistent* Dest);
  virtual void DefineProperties(TFiler& Filer);
  virtual TPersistent* GetOwner();
  [[noreturn]] void AssignError(TPersistent* Source);

  friend class TFiler;
  friend class TComponent;
  friend struct TReaderWork;
  friend struct TWriterWork;
  friend struct TDirectCopy;

 private:
  // The published methods bound to this object's events by name, as (property, method)
  // pairs of System.TypInfo's records; the writer writes the methods' names.
  std::vector<std::pair<const void*, const void*>> FBoundMethods;
  friend struct TBoundMethodsAccess;
};

// Interfaces on a persistent without lifetime counting: the object is freed by its
// owner, never by its last reference (_AddRef and _Release return -1).
class TInterfacedPersistent : public TPersistent, public virtual IInterface {
 public:
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
};

// An object that loads and saves itself to a stream.
class IStreamPersist : public virtual IInterface {
 public:
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
};

// ---------------------------------------------------------------------------
// TComponent
// ---------------------------------------------------------------------------

enum TOperation : uint8_t { opInsert, opRemove };

// A key with its modifiers: the virtual key in the low byte, the modifiers above it.
using TShortCut = uint16_t;
constexpr TShortCut scCommand = 0x1000;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

enum TComponentStateItem : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

enum TComponentStyleItem : uint8_t { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleItem>;

using TGetChildProc = std::function<void(TComponent* Child)>;

// A component belongs to its owner, which frees the components it owns when it is
// freed, the last one first (created with an owner, a component is owned; without one,
// its creator holds it in a unique_ptr). Deleting an owned component takes it out of its
// owner first.
//
// Names: empty or a valid identifier (else EComponentError "'<name>' is not a valid
// component name"), unique among the owner's components without regard to case (else
// EComponentError "A component named <name> already exists").
//
// Notifications: the owner's Notification(C, opInsert) runs when C joins it and
// Notification(C, opRemove) when C leaves it (also when C is freed); TComponent's
// Notification passes both on to every owned component, so overrides call the base.
// FreeNotification(A) links this component and A both ways: whichever is freed first
// calls the other's Notification(it, opRemove) and the link is gone. Components of one
// owner learn of each other through the owner and need no link.
//
// Destruction: ~TComponent sets csDestroying on the component and those it owns, sends
// the free notifications, frees the owned components last first and leaves its owner.
// As in every C++ destructor, the derived parts are gone by then: a listener told of a
// component being freed compares its pointer and must not call into it.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  virtual void SetName(const String& NewName);
  NativeInt Tag() const { return FTag; }
  void SetTag(NativeInt Value) { FTag = Value; }
  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  // A sub-component is streamed as a property of its owner rather than as a child.
  void SetSubComponent(bool IsSubComponent);

  // The owned components in the order they joined.
  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* Components(int32_t Index) const;
  // The index among the owner's components (-1 without an owner).
  int32_t ComponentIndex() const;
  void SetComponentIndex(int32_t Value);
  // The owned component with that name (case ignored); nullptr for "" or none.
  TComponent* FindComponent(const String& AName) const;
  // That component as a T (nullptr for none, or one that is no T).
  template <class T>
  T* FindComponentAs(const String& AName) const {
    return dynamic_cast<T*>(FindComponent(AName));
  }
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last one first.
  void DestroyComponents();
  // Sets csDestroying here and on every owned component.
  void Destroying();

  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Update state (csUpdating) for designers and the reader.
  virtual void Updating();
  virtual void Updated();

  // Streaming: the children written in this component's stream (TComponent: none), the
  // component that owns and parents the children read into it, the order of a child
  // among its parent's, and the visual parent (TComponent: none).
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root);
  virtual TComponent* GetChildOwner();
  virtual TComponent* GetChildParent();
  virtual void SetChildOrder(TComponent* Child, int32_t Order);
  virtual TComponent* GetParentComponent() const;
  virtual bool HasParent() const;
  virtual void SetParentComponent(TComponent* Value);
  virtual void ReadState(TReader& Reader);
  virtual void WriteState(TWriter& Writer);

  String GetNamePath() override;
  // Design-time position of a non-visual component ("Left" and "Top" in streams).
  int32_t DesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(int32_t Value) { FDesignInfo = Value; }

  // Marks the component (and, with SetChildren, those it owns) as designing; the state
  // passes to components inserted later.
  void SetDesigning(bool Value, bool SetChildren = true);
  void SetInline(bool Value);
  void SetAncestor(bool Value);

 protected:
  // The stream is read and references are fixed up (TComponent: takes csLoading off).
  virtual void Loaded();
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Raises EComponentError when NewName is taken among this component's components.
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  virtual void ValidateContainer(TComponent* AComponent);
  virtual void ValidateInsert(TComponent* AComponent);
  // Called around renames with false and then true (TComponent: nothing).
  virtual void SetReference(bool Enable);
  void ChangeName(const String& NewName) { FName = NewName; }
  void DefineProperties(TFiler& Filer) override;
  TPersistent* GetOwner() override;

  friend class TReader;
  friend class TWriter;
  friend struct TReaderWork;
  friend struct TWriterWork;
  friend struct TDirectCopy;

 private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications();

  TComponent* FOwner = nullptr;
  String FName;
  NativeInt FTag = 0;
  std::vector<TComponent*> FComponents;    // owned
  std::vector<TComponent*> FFreeNotifies;  // linked both ways, not owned
  int32_t FDesignInfo = 0;
  TComponentState FComponentState;
  TComponentStyle FComponentStyle{csInheritable};
};

// The registered name of a class, else its C++ name without namespaces.
String ClassNameOf(const std::type_info& Type);

// True when Ident is a Pascal identifier: a letter or '_', then letters, digits or '_'
// (ASCII); with AllowDots, dot-separated identifiers.
bool IsValidIdent(const String& Ident, bool AllowDots = false);

// The global component lookup (forms and data modules by name) that references across
// streams fall back on. Hooks are asked in the order they were registered; the first
// answer that is not nullptr wins.
using TFindGlobalComponent = TComponent* (*)(const String& Name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent AFindGlobalComponent);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent AFindGlobalComponent);
TComponent* FindGlobalComponent(const String& Name);

// ---------------------------------------------------------------------------
// The class registry
// ---------------------------------------------------------------------------
// Streams name classes; the registry maps an exact class name (case matters) to a
// metaclass: the name, the C++ type, and a factory taking an owner (components are
// owned by it; other persistents are the caller's to free). RegisterClass<T>(Name)
// builds the factory from T(TComponent* Owner) or T(); a class with neither (abstract)
// registers without one and Create raises EFilerError.
//
// Groups keep classes of one family apart (two families may register the same name):
// StartClassGroup(G) opens a group rooted at G, GroupDescendentsWith(C, G) files the
// descendants of C in G's group, and every class, registered before or after, belongs
// to the group of its nearest such root (or to the ungrouped classes). ActivateClassGroup(G) makes G's
// group the one searched by name, after which FindClass sees that group and the
// ungrouped classes; with no group active, it sees them all (ungrouped first).

class TMetaClass;
using TPersistentClass = const TMetaClass*;
using TPersistentFactory = std::function<TPersistent*(TComponent* Owner)>;

class TMetaClass {
 public:
  const String& ClassName() const { return FClassName; }
  const std::type_info& TypeInfo() const { return *FType; }
  bool HasFactory() const { return bool(FFactory); }
  // A new instance; EFilerError "Cannot create an instance of <name>" without a factory.
  TPersistent* Create(TComponent* Owner = nullptr) const;
  // True when the class is Other or derives from it.
  bool InheritsFrom(TPersistentClass Other) const;
  // True when Instance is of this class or a class derived from it.
  bool IsInstance(const TPersistent* Instance) const { return Instance && FIsInstance(Instance); }
  bool IsComponent() const { return FIsComponent; }
  // The root class of the class's group; nullptr for ungrouped classes.
  TPersistentClass Group() const { return FGroup; }

  // Used by RegisterClass<T>; exceptions carry the type for InheritsFrom.
  TMetaClass(String AClassName, const std::type_info& AType, TPersistentFactory AFactory,
             bool (*AIsInstance)(const TPersistent*), void (*AThrowNull)(), bool (*ACatches)(void (*)()),
             bool AIsComponent)
      : FClassName(std::move(AClassName)),
        FType(&AType),
        FFactory(std::move(AFactory)),
        FIsInstance(AIsInstance),
        FThrowNull(AThrowNull),
        FCatches(ACatches),
        FIsComponent(AIsComponent) {}

 private:
  friend class TClassRegistry;
  String FClassName;
  const std::type_info* FType;
  TPersistentFactory FFactory;
  bool (*FIsInstance)(const TPersistent*);
  void (*FThrowNull)();
  bool (*FCatches)(void (*)());
  bool FIsComponent;
  TPersistentClass FGroup = nullptr;
};

namespace LmrClassRegistry {
template <typename T>
TPersistentFactory MakeFactory() {
  if constexpr (std::is_abstract_v<T>) {
    return nullptr;
  } else if constexpr (std::is_constructible_v<T, TComponent*>) {
    return [](TComponent* Owner) -> TPersistent* { return new T(Owner); };
  } else if constexpr (std::is_default_constructible_v<T>) {
    return [](TComponent*) -> TPersistent* { return new T(); };
  } else {
    return nullptr;
  }
}
// Registers Meta (which the registry keeps); returns the registered metaclass, which is
// the one already there when the same type was registered under that name before.
TPersistentClass Register(std::unique_ptr<TMetaClass> Meta);
}  // namespace LmrClassRegistry

// Registers T under Name with a factory of the caller's; raises EFilerError "A class named
// <name> already exists" when another class has that name in the same group. Registering a
// class again under the same name returns the first registration.
template <typename T>
TPersistentClass RegisterClass(const String& Name, TPersistentFactory Factory) {
  static_assert(std::is_base_of_v<TPersistent, T>, "only persistent classes are registered");
  return LmrClassRegistry::Register(std::make_unique<TMetaClass>(
      Name, typeid(T), std::move(Factory), [](const TPersistent* P) { return dynamic_cast<const T*>(P) != nullptr; },
      []() { throw static_cast<T*>(nullptr); },
      [](void (*Thrower)()) {
        try {
          Thrower();
        } catch (T*) {
          return true;
        } catch (...) {
          return false;
        }
        return false;
      },
      std::is_base_of_v<TComponent, T>));
}
// The same with the factory that creates T with its owner.
template <typename T>
TPersistentClass RegisterClass(const String& Name) {
  return RegisterClass<T>(Name, LmrClassRegistry::MakeFactory<T>());
}
// A second name for a registered class (old streams).
void RegisterClassAlias(TPersistentClass AClass, const String& Alias);
void UnRegisterClass(TPersistentClass AClass);
// The class registered under Name in the searched groups; nullptr when none.
TPersistentClass GetClass(const String& AClassName);
// The same; EClassNotFound "Class <name> not found" when none.
TPersistentClass FindClass(const String& AClassName);
// The registration of a C++ type (its first); nullptr when it is not registered.
TPersistentClass ClassOf(const std::type_info& Type);
template <typename T>
TPersistentClass ClassOf() {
  return ClassOf(typeid(T));
}
// The registration of Instance's dynamic type; nullptr when that type is not registered.
TPersistentClass ClassTypeOf(const TPersistent* Instance);

void StartClassGroup(TPersistentClass AClass);
void GroupDescendentsWith(TPersistentClass AClass, TPersistentClass AClassGroup);
void ActivateClassGroup(TPersistentClass AClass);
TPersistentClass ActiveClassGroup();
// The root of AClass's group; nullptr when it is ungrouped.
TPersistentClass ClassGroupOf(TPersistentClass AClass);

// ---------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------
// A collection owns its items, which all are of its item class. An item joins the
// collection given to its constructor (or SetCollection) and leaves it when freed.
// Changes report through the virtual Update(Item) (nullptr: the whole collection), which
// BeginUpdate/EndUpdate batch into one Update(nullptr) at the outermost EndUpdate.
// Items are numbered with IDs that are never reused within a collection (unless
// ClearAndResetID). Add() builds the item first and then inserts it, and Delete, Clear
// and the destructor take it out before freeing it, so Notify and Update see the whole
// item (an item freed directly leaves from TCollectionItem's destructor, when its derived
// parts are gone).

class TCollection;

// Named apart from the generic containers' TCollectionNotification.
enum TCollectionItemNotification : uint8_t { cnItemAdded, cnItemExtracting, cnItemDeleting };

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  virtual void SetCollection(TCollection* Value);
  int32_t ID() const { return FID; }
  // The position in the collection (-1 outside one); moving it reports a change of all.
  int32_t Index() const;
  virtual void SetIndex(int32_t Value);
  // The name a designer shows (TCollectionItem: the class name).
  String DisplayName() { return GetDisplayName(); }
  virtual void SetDisplayName(const String& Value);
  // "<collection's name path>[<index>]".
  String GetNamePath() override;

 protected:
  // Reports a change of this item (AllItems: of the whole collection) unless the
  // collection is in an update batch.
  void Changed(bool AllItems);
  virtual String GetDisplayName();
  TPersistent* GetOwner() override;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int32_t FID = 0;
};

// The class of a collection's items: a factory and a test of membership.
struct TCollectionItemClass {
  std::function<TCollectionItem*(TCollection* Collection)> Create;
  bool (*IsInstance)(const TCollectionItem* Item) = nullptr;
  const std::type_info* Type = nullptr;
};
template <typename TItem>
TCollectionItemClass CollectionItemClass() {
  static_assert(std::is_base_of_v<TCollectionItem, TItem>, "collection items derive from TCollectionItem");
  return {[](TCollection* C) -> TCollectionItem* { return new TItem(C); },
          [](const TCollectionItem* I) { return dynamic_cast<const TItem*>(I) != nullptr; }, &typeid(TItem)};
}

class TCollection : public TPersistent {
 public:
  // An item of another class cannot join (EListError "Invalid property value").
  explicit TCollection(TCollectionItemClass ItemClass);
  template <typename TItem>
  static std::unique_ptr<TCollection> Create() {
    return std::make_unique<TCollection>(CollectionItemClass<TItem>());
  }
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear();
  void ClearAndResetID();
  void Move(int32_t CurIndex, int32_t NewIndex);
  // Takes Item out without freeing it; the caller owns it then.
  void Extract(TCollectionItem* Item) { RemoveItem(Item); }
  TCollectionItem* FindItemID(int32_t ID) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // EListError "List index out of bounds (<index>)" outside the items.
  TCollectionItem* Items(int32_t Index) const;
  // Assigns Value to the item at Index.
  void SetItem(int32_t Index, TCollectionItem* Value);
  int32_t NextID() const { return FNextID; }
  const TCollectionItemClass& ItemClass() const { return FItemClass; }
  // Copies Source's items (another collection) after clearing this one.
  void Assign(TPersistent* Source) override;

  virtual void BeginUpdate();
  // Asserts on an EndUpdate without BeginUpdate, leaving the count at 0.
  virtual void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  // The owner's name path and the property that holds this collection.
  String GetNamePath() override;
  TPersistent* Owner() { return GetOwner(); }

 protected:
  // Reports a change of the whole collection unless in an update batch.
  void Changed();
  // A change of Item, or of all when Item is nullptr (TCollection: nothing).
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionItemNotification Action);
  virtual void SetItemName(TCollectionItem* Item);
  // The name of the owner's property that holds this collection ("" when unknown).
  String PropName();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void FreeItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;  // owned
  int32_t FUpdateCount = 0;
  int32_t FNextID = 0;
};

// A collection whose owner is a persistent (the object that has it as a property).
class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
      : TCollection(std::move(ItemClass)), FOwner(AOwner) {}
  template <typename TItem>
  static std::unique_ptr<TOwnedCollection> Create(TPersistent* AOwner) {
    return std::make_unique<TOwnedCollection>(AOwner, CollectionItemClass<TItem>());
  }

 protected:
  TPersistent* GetOwner() override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------
// An action is a command that clients (buttons, menu items) execute through their link;
// the action tells its links when its properties change.

class TBasicActionLink;

class TBasicAction : public TComponent {
 public:
  explicit TBasicAction(TComponent* AOwner);
  // Detaches every link (their Action becomes nullptr).
  ~TBasicAction() override;

  virtual bool HandlesTarget(TObject* Target);
  virtual void UpdateTarget(TObject* Target);
  virtual void ExecuteTarget(TObject* Target);
  // Calls OnExecute when set; true when it did (false while suspended).
  virtual bool Execute();
  // Calls OnUpdate when set; true when it did.
  virtual bool Update();
  virtual bool Suspended() const { return false; }
  void RegisterChanges(TBasicActionLink* Value);
  void UnRegisterChanges(TBasicActionLink* Value);
  int32_t ClientCount() const { return static_cast<int32_t>(FClients.size()); }
  TBasicActionLink* Clients(int32_t Index) const { return FClients[static_cast<size_t>(Index)]; }
  // The component that executes the action now (set by a link around Execute).
  TComponent* ActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
  TNotifyEvent OnChange;

 protected:
  // Calls OnChange.
  virtual void Change();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  std::vector<TBasicActionLink*> FClients;  // not owned

 private:
  TComponent* FActionComponent = nullptr;
};

// A client's side of an action. The link belongs to its client; AssignClient is the
// place where a derived link learns its client (its constructor calls it).
class TBasicActionLink : public TObject {
 public:
  explicit TBasicActionLink(TObject* AClient);
  ~TBasicActionLink() override;

  TBasicAction* Action() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  // Executes the action with AComponent as its action component; false without one.
  virtual bool Execute(TComponent* AComponent = nullptr);
  virtual bool Update();
  // Whether the client's OnExecute follows the action's.
  virtual bool IsOnExecuteLinked() { return true; }
  virtual void SetOnExecute(const TNotifyEvent& Value);

  TNotifyEvent OnChange;

 protected:
  friend class TBasicAction;
  virtual void AssignClient(TObject* AClient);
  // Calls OnChange.
  virtual void Change();

  TBasicAction* FAction = nullptr;
};

// ---------------------------------------------------------------------------
// The text form filer
// ---------------------------------------------------------------------------
// Forms, frames and styles are component trees kept as text:
//
//   object Form1: TForm1
//     Caption = 'Order of service'#13#10'Sunday'
//     TextSettings.FontColor = claRed          (dotted names reach nested persistents)
//     Anchors = [akLeft, akTop]
//     Items.Strings = (
//       'one'
//       'two')
//     Columns = <
//       item
//         Caption = 'Title'
//       end>
//     Data = {0A0B0C}                          (binary, DefineBinaryProperty)
//     Buddy = Panel1                           (a reference, bound after the stream)
//     OnClick = HandleClick                    (an event: a published method of the root)
//     object Panel1: TPanel
//     end
//     inherited Button1: TButton               (the ancestor's component, changed)
//     end
//     inline Frame1: TFrame1                   (a frame over its own stream)
//     end
//   end
//
// Values: integers (decimal or $hex), floats, strings ('..' with '' for a quote and
// #nn codes, parts joined by +), identifiers (enumeration members, True/False, nil,
// references, method names, named integers), sets, lists, collections and binary.
//
// Reading creates each "object" through the class registry, owned by the root (or by the
// inline component whose stream it is in) and parented by the component it is nested in
// (SetParentComponent). "inherited" names a component the ancestor's stream made. Names
// the published properties do not know go to DefineProperties. References and events
// are bound once the stream is read, then every component read gets Loaded once, in the
// order they were read. Broken syntax, an unknown class or property and a bad value
// raise EReadError with the line, column and property; the components the reading made
// are freed (a root that was given stays, without them) and nothing is called Loaded.
// Objects, lists and collection items nest at most 500 levels deep, counted together; the
// first one past that raises EReadError "Stream nested too deeply" with its line and
// column before anything is made.
//
// Writing writes the published properties that are stored and differ from their
// defaults, or, when writing against an ancestor (an inherited or inline stream), from
// the ancestor's values; DefineProperties sees that ancestor as Filer.Ancestor().

enum TValueType : uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String,
  vaDouble
};

struct TTextValue;  // a value of a parsed stream

class TReader : public TFiler {
 public:
  TReader();
  ~TReader() override;

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  // Reads Text into Root (created from the stream's class when nullptr, owned by
  // Owner); several streams may be read into one root before Finish binds references
  // and events and calls Loaded. Returns the root.
  TComponent* ReadRootComponent(const String& Text, TComponent* Root, TComponent* Owner = nullptr);
  void Finish();

  // The component whose properties are being read, the one new components are owned by
  // and the one they are parented by.
  TComponent* Owner() const { return FOwner; }
  TComponent* Parent() const { return FParent; }
  // The property being read (its full dotted name).
  const String& PropName() const { return FPropName; }

  // For DefineProperty's readers: the value at hand, read in order.
  TValueType NextValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  bool ReadBoolean();
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadFloat();
  float ReadSingle() { return static_cast<float>(ReadFloat()); }
  double ReadDouble() { return ReadFloat(); }
  String ReadString();
  String ReadIdent();
  TBytes ReadBinary();
  void SkipValue();
  // Raises EReadError at the value at hand (or the property) with Msg.
  [[noreturn]] void Error(const String& Msg);

  struct TImpl;  // the reading state (System.Classes.cpp)

 private:
  std::unique_ptr<TImpl> F;
  TComponent* FOwner = nullptr;
  TComponent* FParent = nullptr;
  String FPropName;
  friend struct TReaderAccess;
  friend struct TReaderWork;
};

class TWriter : public TFiler {
 public:
  // Writes UTF-8 text to Stream.
  explicit TWriter(TStream& Stream);
  ~TWriter() override;

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  // Writes Root (against AncestorRoot when given: "inherited" and only the differences).
  void WriteDescendent(TComponent* Root, TComponent* AncestorRoot);
  void WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }

  // For DefineProperty's writers.
  void WriteListBegin();
  void WriteListEnd();
  void WriteBoolean(bool Value);
  void WriteInteger(int64_t Value);
  void WriteFloat(double Value);
  void WriteSingle(float Value);
  void WriteDouble(double Value) { WriteFloat(Value); }
  void WriteString(const String& Value);
  void WriteIdent(const String& Ident);
  void WriteBinary(const TBytes& Value);
  void WriteCollection(TCollection* Value, TCollection* Ancestor = nullptr);

  struct TImpl;  // the writing state (System.Classes.cpp)

 private:
  std::unique_ptr<TImpl> F;
  friend struct TWriterAccess;
  friend struct TWriterWork;
};

// Text of a component tree, and back.
String ComponentToText(TComponent* Root, TComponent* AncestorRoot = nullptr);
// Reads Text into Root; with Root nullptr, creates the root from the stream's class
// (owned by Owner) and returns it.
TComponent* ReadComponentFromText(const String& Text, TComponent* Root, TComponent* Owner = nullptr);
void WriteComponentToStream(TStream& Stream, TComponent* Root, TComponent* AncestorRoot = nullptr);
TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Root, TComponent* Owner = nullptr);
// A copy of Source, made as reading its text (ComponentToText with Source's name left
// out) into a new instance of its class would make it, but straight from Source's
// published properties: the same properties are set in the same order (those stored
// and not at their defaults), the same children are made, named and parented, and each
// component gets Loaded once, in the same order. nullptr when Source holds what only the
// text carries over (a named reference, an event bound by name, what DefineProperties
// writes, an inline child, a class the registry does not give back by its name, a value
// that would not read back as written) or when making the copy raises: nothing of it is
// left then, and the caller goes through the text, which makes the same copy or raises
// the reader's error. Source's class must be registered with a factory; the copy has no
// owner.
TComponent* CopyComponentDirect(TComponent* Source);

// Streams built into the program, by name (a form's is named after its class). Names
// are matched without regard to case; registering a name again replaces its text.
void RegisterComponentResource(const String& Name, std::string_view Utf8Text);
bool FindComponentResource(const String& Name, String& Text);
// Reads the stream named ResName into Instance; false when there is none.
bool ReadComponentRes(const String& ResName, TComponent* Instance);
// Reads into Instance the streams of its class and of its registered ancestors (those
// that have one, below RootAncestor when given), the most basic first, then binds and
// calls Loaded once. False when none of them has a stream.
bool InitInheritedComponent(TComponent* Instance, TPersistentClass RootAncestor = nullptr);
