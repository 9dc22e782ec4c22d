#include "KV.WebUtils.h"

#include <gtest/gtest.h>

#include "System.Clock.h"

namespace {

TEST(KVWebUtils, TrailingSlashAndFileURL) {
  EXPECT_EQ(IncludeTrailingSlash(u""), u"/");
  EXPECT_EQ(IncludeTrailingSlash(u"https://a.example/x"), u"https://a.example/x/");
  EXPECT_EQ(IncludeTrailingSlash(u"https://a.example/x/"), u"https://a.example/x/");
  EXPECT_EQ(FilePathToFileURL(u"/var/lib/Web/index.html"), u"file:///var/lib/Web/index.html");
  EXPECT_EQ(FilePathToFileURL(u"C:\\Data\\Web\\"), u"file:///C:/Data/Web/");
}

const char kV4Header[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(KVWebUtils, DefaultRouteRule) {
  const std::string V4Default = std::string(kV4Header) +
                                "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
  const std::string V4LanOnly =
      std::string(kV4Header) + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
  const std::string V4DownRoute =
      std::string(kV4Header) + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
  const std::string V6Default =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
      "00000400 00000001 00000000 00450003     wlan0\n";
  const std::string V6LoReject =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
      "ffffffff 00000001 00000000 00200200       lo\n";
  auto AllUp = [](const std::string&) { return true; };
  auto NoneUp = [](const std::string&) { return false; };
  EXPECT_TRUE(HasDefaultRoute(V4Default, "", AllUp));
  EXPECT_FALSE(HasDefaultRoute(V4Default, "", NoneUp));
  EXPECT_FALSE(HasDefaultRoute(V4LanOnly, "", AllUp));
  EXPECT_FALSE(HasDefaultRoute(V4DownRoute, "", AllUp));
  EXPECT_TRUE(HasDefaultRoute(V4LanOnly, V6Default, AllUp));
  EXPECT_FALSE(HasDefaultRoute(V4LanOnly, V6LoReject, AllUp));
  EXPECT_FALSE(HasDefaultRoute("", "", AllUp));
  EXPECT_FALSE(HasDefaultRoute("garbage", "not a route\n", AllUp));
}

TEST(KVWebUtils, TheAnswerIsKeptForThreeSeconds) {
  uint32_t Now = 0xFFFFF000u;  // across the 32-bit wrap
  int Calls = 0;
  bool Online = true;
  TClockOverride Clock([&] { return uint64_t{Now}; });
  SetInternetProbeForTesting([&] {
    ++Calls;
    return Online;
  });
  EXPECT_TRUE(IsInternetConnected());
  Online = false;
  Now += 2999;
  EXPECT_TRUE(IsInternetConnected());
  EXPECT_EQ(Calls, 1);
  Now += 1;
  EXPECT_FALSE(IsInternetConnected());
  EXPECT_EQ(Calls, 2);

  // A failing probe counts as off line.
  SetInternetProbeForTesting([&]() -> bool { throw std::runtime_error("no table"); });
  EXPECT_FALSE(IsInternetConnected());

  SetInternetProbeForTesting(nullptr);
  (void)IsInternetConnected();  // the real probe answers without failing
}

}  // namespace
