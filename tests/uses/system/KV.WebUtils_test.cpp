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

TEST(KVWebUtils, PercentCodingByUnitsNotOctets) {
  struct Case {
    const char16_t* Plain;
    const char16_t* Encoded;
  };
  const Case Cases[] = {
      {u"a b/\u00fc", u"a%20b/%FC"},
      {u"-./09AZ_az", u"-./09AZ_az"},
      {u"~+&=?#%", u"%7E%2B%26%3D%3F%23%25"},
      {u"\u03a9\u20ac", u"%3A9%20AC"},
      {u"\n", u"%0A"},
  };
  for (const Case& C : Cases) EXPECT_EQ(URLEncodeText(C.Plain), C.Encoded) << UTF16ToUTF8(C.Plain);
  EXPECT_EQ(URLDecodeText(u"a%20b/%FC"), u"a b/\u00fc");
  EXPECT_EQ(URLDecodeText(u"%7e%2B+"), u"~++") << "lower-case digits decode; a plus stays";
  EXPECT_EQ(URLDecodeText(u"100%"), u"100%");
  EXPECT_EQ(URLDecodeText(u"%4"), u"%4");
  EXPECT_EQ(URLDecodeText(u"%G0%41"), u"%G0A");
}

TEST(KVWebUtils, SetURLQueryParamAppendsKeepsAnEqualValueAndMovesANewOneLast) {
  String URL = u"file:///web/colorpicker.html";
  SetURLQueryParam(URL, u"buttonColor", u"#F0F0F0");
  EXPECT_EQ(URL, u"file:///web/colorpicker.html?buttonColor=%23F0F0F0");
  SetURLQueryParam(URL, u"mode", u"a b");
  EXPECT_EQ(URL, u"file:///web/colorpicker.html?buttonColor=%23F0F0F0&mode=a%20b");
  SetURLQueryParam(URL, u"BUTTONCOLOR", u"#F0F0F0");
  EXPECT_EQ(URL, u"file:///web/colorpicker.html?buttonColor=%23F0F0F0&mode=a%20b") << "equal value: unchanged";
  SetURLQueryParam(URL, u"buttonColor", u"#000");
  EXPECT_EQ(URL, u"file:///web/colorpicker.html?mode=a%20b&buttonColor=%23000");
  SetURLQueryParam(URL, u"empty", u"");
  EXPECT_EQ(URL, u"file:///web/colorpicker.html?mode=a%20b&buttonColor=%23000&empty=");

  String Value;
  ASSERT_TRUE(GetURLQueryParam(URL, u"Mode", Value));
  EXPECT_EQ(Value, u"a b");
  ASSERT_TRUE(GetURLQueryParam(u"https://h.example/p?x=%C3%BC+1#frag", u"x", Value));
  EXPECT_EQ(Value, u"\u00fc+1") << "UTF-8 octets, plus kept, fragment not part of the value";
  EXPECT_FALSE(GetURLQueryParam(u"no scheme?x=1", u"x", Value));
  EXPECT_FALSE(GetURLQueryParam(u"https://h.example/p", u"x", Value));
  EXPECT_FALSE(GetURLQueryParam(u"https://h.example/p?xy=1", u"x", Value));
}

TEST(KVWebUtils, RemoveURLQueryParamDropsEveryPairOfTheName) {
  struct Case {
    const char16_t* URL;
    const char16_t* Name;
    bool Removed;
    const char16_t* After;
  };
  const Case Cases[] = {
      {u"https://h/p?a=1&b=2&A=3", u"a", true, u"https://h/p?b=2"},
      {u"https://h/p?a=1", u"a", true, u"https://h/p"},
      {u"https://h/p?a", u"a", true, u"https://h/p"},
      {u"https://h/p?ab=1", u"a", false, u"https://h/p?ab=1"},
      {u"https://h/p", u"a", false, u"https://h/p"},
      {u"https://h/p?I=1&b=2", u"i", true, u"https://h/p?b=2"},
      {u"https://h/p?a=1&b=2?c=3", u"a", true, u"https://h/p?b=2"},
  };
  for (const Case& C : Cases) {
    String URL = C.URL;
    EXPECT_EQ(RemoveURLQueryParam(URL, C.Name), C.Removed) << UTF16ToUTF8(C.URL);
    EXPECT_EQ(URL, C.After);
  }
}

}  // namespace
