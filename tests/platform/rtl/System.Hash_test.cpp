/*
 * Checks the MD5, SHA-1 and SHA-2 classes against fixed digests, for text, for files and for data
 * fed in pieces. One table pairs each algorithm's functions with the expected results, and the
 * same 1 MiB pattern is used both as a file and as an incremental stream, so the two routes must
 * agree. Further checks cover the state of a hash object after its digest is read and the error
 * for a file that can't be opened.
 */
#include "System.Hash.h"

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace {

// 1 MiB of the byte pattern i mod 251 (a prime, so no block boundary lines up).
std::string PatternMiB() {
  std::string S(1 << 20, '\0');
  for (size_t i = 0; i < S.size(); ++i) S[i] = static_cast<char>(i % 251);
  return S;
}

// One row per algorithm, so the same checks run for each. Empty is expected of both the empty
// string and the empty file.
struct Vector {
  const char* Name;
  String (*OfString)(const String&);
  String (*OfFile)(const String&);
  String Empty, Abc, EAcute, Pattern;
};

// Leaves out the version argument, which gives the one-parameter signature that the table's
// function pointers need.
String SHA256OfString(const String& S) { return THashSHA2::GetHashString(S); }
String SHA256OfFile(const String& S) { return THashSHA2::GetHashStringFromFile(S); }

// The order matters: the incremental test takes the SHA256 row by its index, 2.
const Vector kVectors[] = {
    {"MD5", &THashMD5::GetHashString, &THashMD5::GetHashStringFromFile, u"d41d8cd98f00b204e9800998ecf8427e",
     u"900150983cd24fb0d6963f7d28e17f72", u"66ddcd97cfdeabb2f6fb8a999b4bc76f", u"8f293a2f6c19b345152f7a49bb4c643c"},
    {"SHA1", &THashSHA1::GetHashString, &THashSHA1::GetHashStringFromFile, u"da39a3ee5e6b4b0d3255bfef95601890afd80709",
     u"a9993e364706816aba3e25717850c26c9cd0d89d", u"bf15be717ac1b080b4f1c456692825891ff5073d",
     u"c2fc4cb20f1301a6b0dd211c19e69a13925dbe40"},
    {"SHA256", &SHA256OfString, &SHA256OfFile, u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     u"4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c",
     u"631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
};

TEST(Hash, KnownVectorsForTextAndFiles) {
  const std::string Dir = lmrtest::MakeTempDir("hash");
  const std::string Big = Dir + "/pattern \xC3\xA9.bin";  // a non-ASCII file name
  const std::string Empty = Dir + "/empty.bin";
  lmrtest::WriteFileBytes(Big, PatternMiB());
  lmrtest::WriteFileBytes(Empty, "");
  for (const auto& V : kVectors) {
    SCOPED_TRACE(V.Name);
    EXPECT_EQ(V.OfString(u""), V.Empty);
    EXPECT_EQ(V.OfString(u"abc"), V.Abc);
    EXPECT_EQ(V.OfString(u"\u00e9"), V.EAcute);  // hashed as its UTF-8 bytes C3 A9
    EXPECT_EQ(V.OfFile(UTF8ToUTF16(Big)), V.Pattern);
    EXPECT_EQ(V.OfFile(UTF8ToUTF16(Empty)), V.Empty);
  }
}

TEST(Hash, IncrementalUpdatesMatchOneShotAndFinalisationSticks) {
  const std::string Data = PatternMiB();
  auto H = THashSHA2::Create();
  // Uneven pieces across block boundaries.
  size_t Pos = 0, Step = 1;
  // The pieces grow as 1, 4, 13, 40 and so on; the minimum cuts the last one to what remains.
  while (Pos < Data.size()) {
    size_t N = std::min(Step, Data.size() - Pos);
    H.Update(Data.data() + Pos, N);
    Pos += N;
    Step = Step * 3 + 1;
  }
  // Has to be taken before the digest is read, because reading it closes H to further data until
  // Reset, while Copy can still be updated.
  auto Copy = H;  // the copy continues on its own
  EXPECT_EQ(H.HashAsString(), kVectors[2].Pattern);
  EXPECT_EQ(H.HashAsString(), kVectors[2].Pattern);
  EXPECT_EQ(H.HashAsBytes().size(), 32u);
  EXPECT_THROW(H.Update(u"x"), EHashException);
  Copy.Update(TBytes{'x'});
  EXPECT_NE(Copy.HashAsString(), kVectors[2].Pattern);
  H.Reset();
  H.Update(u"abc");
  EXPECT_EQ(H.HashAsString(), kVectors[2].Abc);

  auto M = THashMD5::Create();
  EXPECT_EQ(M.GetHashSize(), 16);
  EXPECT_EQ(M.GetBlockSize(), 64);
  // Compares just the first 32 of the 128 hex digits, enough to tell that the version argument
  // took effect.
  EXPECT_EQ(THashSHA2::GetHashString(u"abc", THashSHA2::TSHA2Version::SHA512).substr(0, 32),
            u"ddaf35a193617abacc417349ae204131");
}

TEST(Hash, MissingFileRaisesOpenError) {
  const String Missing = UTF8ToUTF16(lmrtest::MakeTempDir("hash") + "/missing.bin");
  try {
    THashMD5::GetHashStringFromFile(Missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& E) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the reason after the period is left open.
    EXPECT_EQ(E.Message().rfind(u"Cannot open file \"" + Missing + u"\". ", 0), 0u) << E.what();
  }
}

}  // namespace
