#include "OS.SharedIndex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestProcess.h"
#include "TestRoot.h"

namespace {

// The producer's index reaches a reader in another process, both ways.
TEST(OSSharedIndex, AnIndexPublishedInOneProcessIsReadInAnother) {
  const std::string Path = lmrtest::MakeTempDir("index") + "/LMR_SURFACE_BRIDGE-1-1-Index";
  std::unique_ptr<TOSSharedIndex> Producer = TOSSharedIndex::Create(UTF8ToUTF16(Path));
  ASSERT_NE(Producer, nullptr);
  EXPECT_EQ(Producer->Load(), 0u);
  EXPECT_EQ(Producer->Exchange(2), 0u);
  const int Rc = lmrtest::RunChild([&] {
    std::unique_ptr<TOSSharedIndex> Reader = TOSSharedIndex::Open(UTF8ToUTF16(Path));
    if (!Reader) return 1;
    if (Reader->Load() != 2) return 2;
    Reader->Exchange(1);
    return 0;
  });
  EXPECT_EQ(Rc, 0);
  EXPECT_EQ(Producer->Load(), 1u);
  // A producer making the file again starts it from 0.
  std::unique_ptr<TOSSharedIndex> Again = TOSSharedIndex::Create(UTF8ToUTF16(Path));
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Producer->Load(), 0u);
}

// Files a reader must not map: absent, short (reading past its end would fault), or a folder.
TEST(OSSharedIndex, ABadFileIsNotOpened) {
  const std::string Dir = lmrtest::MakeTempDir("index");
  lmrtest::WriteFileBytes(Dir + "/short", "ab");
  lmrtest::WriteFileBytes(Dir + "/long", std::string("\x03\x00\x00\x00\x09", 5));
  EXPECT_EQ(TOSSharedIndex::Open(UTF8ToUTF16(Dir + "/absent")), nullptr);
  EXPECT_EQ(TOSSharedIndex::Open(UTF8ToUTF16(Dir + "/short")), nullptr);
  EXPECT_EQ(TOSSharedIndex::Open(UTF8ToUTF16(Dir)), nullptr);
  std::unique_ptr<TOSSharedIndex> Long = TOSSharedIndex::Open(UTF8ToUTF16(Dir + "/long"));
  ASSERT_NE(Long, nullptr);
  EXPECT_EQ(Long->Load(), 3u);
}

}  // namespace
