#include "System.Hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace lmr_hash_detail {

struct TEvpState {
  const EVP_MD* Md = nullptr;
  const char16_t* DisplayName = u"";
  EVP_MD_CTX* Ctx = nullptr;
  bool Finalized = false;
  TBytes Digest;

  TEvpState(const EVP_MD* AMd, const char16_t* AName) : Md(AMd), DisplayName(AName), Ctx(EVP_MD_CTX_new()) {
    if (!Md || !Ctx) throw EHashException(String(AName) + u": digest not available");
    Init();
  }
  TEvpState(const TEvpState& O)
      : Md(O.Md), DisplayName(O.DisplayName), Ctx(EVP_MD_CTX_new()), Finalized(O.Finalized), Digest(O.Digest) {
    if (!Ctx || EVP_MD_CTX_copy_ex(Ctx, O.Ctx) != 1) {
      EVP_MD_CTX_free(Ctx);
      throw EHashException(String(DisplayName) + u": cannot copy the hash state");
    }
  }
  TEvpState& operator=(const TEvpState&) = delete;
  ~TEvpState() { EVP_MD_CTX_free(Ctx); }

  void Init() {
    if (EVP_DigestInit_ex(Ctx, Md, nullptr) != 1)
      throw EHashException(String(DisplayName) + u": cannot start the hash");
    Finalized = false;
    Digest.clear();
  }
};

}  // namespace lmr_hash_detail

namespace {

using lmr_hash_detail::TEvpState;

const EVP_MD* SHA2Md(THashSHA2::TSHA2Version V) {
  switch (V) {
    case THashSHA2::TSHA2Version::SHA224: return EVP_sha224();
    case THashSHA2::TSHA2Version::SHA256: return EVP_sha256();
    case THashSHA2::TSHA2Version::SHA384: return EVP_sha384();
    case THashSHA2::TSHA2Version::SHA512: return EVP_sha512();
    case THashSHA2::TSHA2Version::SHA512_224: return EVP_sha512_224();
    case THashSHA2::TSHA2Version::SHA512_256: return EVP_sha512_256();
  }
  return EVP_sha256();
}

String ErrnoText(int E) {
  char Buf[256];
  // GNU strerror_r returns the text, which need not be in Buf.
  const char* Text = strerror_r(E, Buf, sizeof Buf);
  return UTF8ToUTF16(Text);
}

}  // namespace

// ---------------------------------------------------------------------------

THashDigest::THashDigest(const evp_md_st* Md, const char16_t* DisplayName)
    : FState(std::make_unique<TEvpState>(Md, DisplayName)) {}

THashDigest::THashDigest(const THashDigest& O) : FState(std::make_unique<TEvpState>(*O.FState)) {}
THashDigest& THashDigest::operator=(const THashDigest& O) {
  if (this != &O) FState = std::make_unique<TEvpState>(*O.FState);
  return *this;
}
THashDigest::THashDigest(THashDigest&&) noexcept = default;
THashDigest& THashDigest::operator=(THashDigest&&) noexcept = default;
THashDigest::~THashDigest() = default;

void THashDigest::Reset() { FState->Init(); }

void THashDigest::Update(const void* AData, size_t ALength) {
  if (FState->Finalized) throw EHashException(String(FState->DisplayName) + u": Cannot update a finalized hash");
  if (ALength == 0) return;
  if (EVP_DigestUpdate(FState->Ctx, AData, ALength) != 1)
    throw EHashException(String(FState->DisplayName) + u": hash update failed");
}

void THashDigest::Update(const TBytes& AData, size_t ALength) {
  if (ALength == 0 || ALength > AData.size()) ALength = AData.size();
  Update(AData.data(), ALength);
}

void THashDigest::Update(const String& Input) {
  std::string Bytes = UTF16ToUTF8(Input);
  Update(Bytes.data(), Bytes.size());
}

TBytes THashDigest::HashAsBytes() {
  if (!FState->Finalized) {
    unsigned char Buf[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    if (EVP_DigestFinal_ex(FState->Ctx, Buf, &Len) != 1)
      throw EHashException(String(FState->DisplayName) + u": hash finalisation failed");
    FState->Digest.assign(Buf, Buf + Len);
    FState->Finalized = true;
  }
  return FState->Digest;
}

String THashDigest::HashAsString() { return HashBytesToHex(HashAsBytes()); }

int32_t THashDigest::GetBlockSize() const { return EVP_MD_get_block_size(FState->Md); }
int32_t THashDigest::GetHashSize() const { return EVP_MD_get_size(FState->Md); }

String HashBytesToHex(const TBytes& Bytes) {
  static constexpr char16_t Digits[] = u"0123456789abcdef";
  String S;
  S.reserve(Bytes.size() * 2);
  for (uint8_t B : Bytes) {
    S.push_back(Digits[B >> 4]);
    S.push_back(Digits[B & 15]);
  }
  return S;
}

TBytes HashFileBytes(const THashDigest& Prototype, const String& AFileName) {
  THashDigest H(Prototype);
  H.Reset();
  std::string Path = UTF16ToUTF8(AFileName);
  int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    int E = errno;
    throw EFOpenError(u"Cannot open file \"" + AFileName + u"\". " + ErrnoText(E));
  }
  std::vector<uint8_t> Buf(1 << 20);
  for (;;) {
    ssize_t N = ::read(Fd, Buf.data(), Buf.size());
    if (N < 0) {
      if (errno == EINTR) continue;
      ::close(Fd);
      throw EReadError(u"Stream read error");
    }
    if (N == 0) break;
    H.Update(Buf.data(), static_cast<size_t>(N));
  }
  ::close(Fd);
  return H.HashAsBytes();
}

// ---------------------------------------------------------------------------

THashMD5::THashMD5() : THashDigest(EVP_md5(), u"MD5") {}
TBytes THashMD5::GetHashBytes(const String& AData) {
  auto H = Create();
  H.Update(AData);
  return H.HashAsBytes();
}
String THashMD5::GetHashString(const String& AString) { return HashBytesToHex(GetHashBytes(AString)); }
TBytes THashMD5::GetHashBytesFromFile(const String& AFileName) { return HashFileBytes(Create(), AFileName); }
String THashMD5::GetHashStringFromFile(const String& AFileName) {
  return HashBytesToHex(GetHashBytesFromFile(AFileName));
}

THashSHA1::THashSHA1() : THashDigest(EVP_sha1(), u"SHA1") {}
TBytes THashSHA1::GetHashBytes(const String& AData) {
  auto H = Create();
  H.Update(AData);
  return H.HashAsBytes();
}
String THashSHA1::GetHashString(const String& AString) { return HashBytesToHex(GetHashBytes(AString)); }
TBytes THashSHA1::GetHashBytesFromFile(const String& AFileName) { return HashFileBytes(Create(), AFileName); }
String THashSHA1::GetHashStringFromFile(const String& AFileName) {
  return HashBytesToHex(GetHashBytesFromFile(AFileName));
}

THashSHA2::THashSHA2(TSHA2Version AHashVersion) : THashDigest(SHA2Md(AHashVersion), u"SHA2") {}
TBytes THashSHA2::GetHashBytes(const String& AData, TSHA2Version AHashVersion) {
  auto H = Create(AHashVersion);
  H.Update(AData);
  return H.HashAsBytes();
}
String THashSHA2::GetHashString(const String& AString, TSHA2Version AHashVersion) {
  return HashBytesToHex(GetHashBytes(AString, AHashVersion));
}
TBytes THashSHA2::GetHashBytesFromFile(const String& AFileName, TSHA2Version AHashVersion) {
  return HashFileBytes(Create(AHashVersion), AFileName);
}
String THashSHA2::GetHashStringFromFile(const String& AFileName, TSHA2Version AHashVersion) {
  return HashBytesToHex(GetHashBytesFromFile(AFileName, AHashVersion));
}
