#include "KV.FFmpeg.Dependecies.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

namespace {

// Restores the libraries' own versions after a test that injects others.
class FFmpegCheck : public ::testing::Test {
 protected:
  void TearDown() override {
    TkvFFmpegDependecies::SetVersionProbe(nullptr);
    TkvFFmpegDependecies::Unload();
  }
};

TEST_F(FFmpegCheck, PassesWithTheLibrariesOfThisMachine) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load()) << UTF16ToUTF8(TkvFFmpegDependecies::LastError());
  EXPECT_TRUE(TkvFFmpegDependecies::Loaded());
  EXPECT_TRUE(TkvFFmpegDependecies::LastError().empty());
  const auto Versions = TkvFFmpegDependecies::Versions();
  ASSERT_EQ(Versions.size(), 7u);
  EXPECT_EQ(Versions[fflAvCodec].Name, u"avcodec");
  EXPECT_EQ(Versions[fflAvCodec].RuntimeVersion, avcodec_version());
  EXPECT_EQ(Versions[fflAvCodec].BuiltVersion, static_cast<uint32_t>(LIBAVCODEC_VERSION_INT));
  TkvFFmpegDependecies::Unload();
  EXPECT_FALSE(TkvFFmpegDependecies::Loaded());
}

TEST_F(FFmpegCheck, OneMismatchFailsTheWholeSet) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  const uint32_t Other = AV_VERSION_INT(LIBAVCODEC_VERSION_MAJOR + 1, 3, 100);
  const auto Built = TkvFFmpegDependecies::Versions();
  TkvFFmpegDependecies::SetVersionProbe(
      [&](TkvFFmpegLibrary L) { return L == fflAvCodec ? Other : Built[L].BuiltVersion; });
  EXPECT_FALSE(TkvFFmpegDependecies::Load());
  EXPECT_FALSE(TkvFFmpegDependecies::Loaded()) << "all or nothing";
  const String Expected = u"libavcodec " + TkvFFmpegDependecies::VersionToStr(Other) + u" found, " +
                          TkvFFmpegDependecies::VersionToStr(LIBAVCODEC_VERSION_INT) + u" expected";
  EXPECT_EQ(TkvFFmpegDependecies::LastError(), Expected);
}

TEST(FFmpegVersions, CompatibilityRule) {
  const uint32_t Built = AV_VERSION_INT(59, 37, 100);
  EXPECT_TRUE(TkvFFmpegDependecies::IsCompatible(Built, Built));
  EXPECT_TRUE(TkvFFmpegDependecies::IsCompatible(Built, AV_VERSION_INT(59, 39, 100)));   // newer minor
  EXPECT_FALSE(TkvFFmpegDependecies::IsCompatible(Built, AV_VERSION_INT(59, 36, 100)));  // older minor
  EXPECT_FALSE(TkvFFmpegDependecies::IsCompatible(Built, AV_VERSION_INT(60, 3, 100)));   // other major
  EXPECT_FALSE(TkvFFmpegDependecies::IsCompatible(Built, 0));                            // library absent
  EXPECT_EQ(TkvFFmpegDependecies::VersionToStr(Built), u"59.37.100");
}

}  // namespace
