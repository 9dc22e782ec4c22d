// Message digests of the run-time library (MD5, SHA-1, the SHA-2 family) on OpenSSL's
// libcrypto EVP interface. Text is hashed as its UTF-8 bytes; digests as text are
// lower-case hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "System.h"

LMR_DECLARE_EXCEPTION(EHashException, Exception);

struct evp_md_st;  // OpenSSL's EVP_MD
namespace lmr_hash_detail {
struct TEvpState;
}

// The common machinery of the digest records: an incremental hash that is finalised by
// the first HashAsBytes/HashAsString (later calls give the same digest; Update then
// raises EHashException). Copies continue independently.
class THashDigest {
 public:
  THashDigest(const THashDigest& O);
  THashDigest& operator=(const THashDigest& O);
  THashDigest(THashDigest&&) noexcept;
  THashDigest& operator=(THashDigest&&) noexcept;
  ~THashDigest();

  void Reset();
  void Update(const void* AData, size_t ALength);
  void Update(const TBytes& AData, size_t ALength = 0);  // 0: the whole array
  void Update(const String& Input);                      // its UTF-8 bytes
  TBytes HashAsBytes();
  String HashAsString();
  int32_t GetBlockSize() const;
  int32_t GetHashSize() const;

 protected:
  THashDigest(const evp_md_st* Md, const char16_t* DisplayName);

 private:
  std::unique_ptr<lmr_hash_detail::TEvpState> FState;
};

// Lower-case hexadecimal text of bytes ("0123456789abcdef").
String HashBytesToHex(const TBytes& Bytes);

// The digest of a whole file, read in blocks of 1 MiB; raises EFOpenError when the file
// cannot be opened and EReadError when reading fails.
TBytes HashFileBytes(const THashDigest& Prototype, const String& AFileName);

class THashMD5 : public THashDigest {
 public:
  static THashMD5 Create() { return THashMD5(); }
  static TBytes GetHashBytes(const String& AData);
  static String GetHashString(const String& AString);
  static TBytes GetHashBytesFromFile(const String& AFileName);
  static String GetHashStringFromFile(const String& AFileName);

 private:
  THashMD5();
};

class THashSHA1 : public THashDigest {
 public:
  static THashSHA1 Create() { return THashSHA1(); }
  static TBytes GetHashBytes(const String& AData);
  static String GetHashString(const String& AString);
  static TBytes GetHashBytesFromFile(const String& AFileName);
  static String GetHashStringFromFile(const String& AFileName);

 private:
  THashSHA1();
};

class THashSHA2 : public THashDigest {
 public:
  enum class TSHA2Version : uint8_t { SHA224, SHA256, SHA384, SHA512, SHA512_224, SHA512_256 };
  static THashSHA2 Create(TSHA2Version AHashVersion = TSHA2Version::SHA256) { return THashSHA2(AHashVersion); }
  static TBytes GetHashBytes(const String& AData, TSHA2Version AHashVersion = TSHA2Version::SHA256);
  static String GetHashString(const String& AString, TSHA2Version AHashVersion = TSHA2Version::SHA256);
  static TBytes GetHashBytesFromFile(const String& AFileName, TSHA2Version AHashVersion = TSHA2Version::SHA256);
  static String GetHashStringFromFile(const String& AFileName, TSHA2Version AHashVersion = TSHA2Version::SHA256);

 private:
  explicit THashSHA2(TSHA2Version AHashVersion);
};
