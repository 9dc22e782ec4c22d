#include "KV.Streams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KVStreamsMemoryStream, ReadsALentBufferInPlaceWithoutFreeingIt) {
  uint8_t Outside[6] = {1, 2, 3, 4, 5, 6};
  {
    TkvMemoryStream S;
    S.WriteBuffer("xyz", 3);
    S.SetPointer(Outside, 6);
    S.SetPosition(0);
    EXPECT_EQ(S.Size(), 6);
    EXPECT_EQ(S.Memory(), Outside);
    uint8_t Got[6] = {};
    EXPECT_EQ(S.Read(Got, 6), 6);
    EXPECT_EQ(std::memcmp(Got, Outside, 6), 0);
  }  // destroying the stream leaves the outside buffer alone (the sanitizer checks)
  EXPECT_EQ(Outside[5], 6);
}

}  // namespace
