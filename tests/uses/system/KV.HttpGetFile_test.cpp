#include "KV.HttpGetFile.h"

#include "AtomicWriteFaultLoop.h"

#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestHttpServer.h"
#include "TestRoot.h"
#include "TestWait.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using lmrtest::PumpUntil;
using namespace std::chrono_literals;

namespace fs = std::filesystem;
using lmrtest::MakeTempDir;
using lmrtest::ReadFileBytes;
using lmrtest::WriteFileBytes;

using lmrtest::Ok;
using lmrtest::Reply;
using lmrtest::Request;
using lmrtest::TestHttpServer;

class HttpGetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    TkvHttpGetFile::SetConnectedCheck([] { return true; });
    Dir = MakeTempDir("http");
    Get.FOnDone = [this] { ++Done; };
    Get.FOnProgress = [this](TObject*) { Percents.push_back(Get.GetResults().Progress); };
  }
  void TearDown() override { TkvHttpGetFile::SetConnectedCheck(nullptr); }

  // Waits for the transfer and for its done notification.
  TkvHttpGetFileResults Finish() {
    EXPECT_TRUE(Get.WaitForCopy(10000));
    EXPECT_TRUE(PumpUntil([this] { return Done > 0; }, 10s));
    return Get.GetResults();
  }

  // Files of Dir other than those named.
  size_t OtherFiles(const std::string& Keep) {
    size_t N = 0;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().filename() != Keep) ++N;
    return N;
  }

  TestHttpServer Server;
  TkvHttpGetFile Get;
  std::string Dir;
  int Done = 0;
  std::vector<int32_t> Percents;
};

TEST_F(HttpGetFile, DownloadsAFileWithHeadFirst) {
  Server.On("/psalms.txt", [](const Request&) {
    return Ok("The Lord is my shepherd", {{"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"}});
  });
  const std::string Dst = Dir + "/psalms.txt";
  const String Url = Server.Url("/psalms.txt");
  Get.CopyFile(Url, UTF8ToUTF16(Dst));
  ASSERT_NE(Get.CopyThread(), nullptr);
  EXPECT_EQ(Get.CopyThread()->Name(), u"httpGetFile:" + Url);
  const TkvHttpGetFileResults R = Finish();
  EXPECT_FALSE(R.Error) << UTF16ToUTF8(R.ErrorMsgEx);
  EXPECT_EQ(R.ErrorNo, hgfOK);
  EXPECT_EQ(R.ErrorMsg, u"OK");
  EXPECT_EQ(R.ErrorNoEx, 200);
  EXPECT_EQ(R.URL, u"") << "no location header";
  EXPECT_EQ(ReadFileBytes(Dst), "The Lord is my shepherd");
  EXPECT_EQ(OtherFiles("psalms.txt"), 0u) << "no temporary file left";
  EXPECT_EQ(Server.Seen(), (std::vector<std::string>{"HEAD /psalms.txt", "GET /psalms.txt"}));
  const TDateTime Expected = TTimeZone::Local().ToLocalTime(EncodeDateTime(1994, 11, 15, 8, 12, 31, 0));
  EXPECT_NEAR(R.ModifiedDate, Expected, 1.0 / MSecsPerDay);
  EXPECT_EQ(Done, 1);
}

TEST_F(HttpGetFile, StatusCodes) {
  Server.On("/moved", [this](const Request&) {
    Reply R{301, "Moved Permanently", {{"Location", UTF16ToUTF8(Server.Url("/new"))}}, "", true, std::string::npos};
    return R;
  });
  Server.On("/new", [](const Request&) { return Ok("new place"); });
  Server.On("/same", [](const Request&) { return Reply{304, "Not Modified", {}, "", false, std::string::npos}; });
  Server.On("/nohead", [](const Request& Q) {
    return Q.Method == "HEAD" ? Reply{405, "Method Not Allowed", {}, "", true, std::string::npos} : Ok("body");
  });

  Get.CopyData(Server.Url("/moved"));
  TkvHttpGetFileResults R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfPageRedirected);
  EXPECT_EQ(R.ErrorMsg, u"Page Redirected: Unable to locate file for download.");
  EXPECT_EQ(R.ErrorNoEx, 301);
  EXPECT_EQ(R.ErrorMsgEx, u"Moved Permanently");
  EXPECT_EQ(R.URL, Server.Url("/new"));

  Get.Params.AllowRedirect = true;
  Done = 0;
  Get.CopyData(Server.Url("/moved"));
  R = Finish();
  EXPECT_FALSE(R.Error);
  EXPECT_EQ(R.Data, u"new place");
  Get.Params.AllowRedirect = false;

  Done = 0;
  Get.CopyData(Server.Url("/same"));
  R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfError) << "304 is no redirect";
  EXPECT_EQ(R.ErrorNoEx, 304);

  Done = 0;
  Get.CopyData(Server.Url("/missing"));
  R = Finish();
  EXPECT_EQ(R.ErrorNo, hgfUnableToLocateFile);
  EXPECT_EQ(R.ErrorMsg, u"Unable to locate file for download.");

  // A server refusing HEAD fails the transfer before the body is asked for.
  const std::string Dst = Dir + "/keep.txt";
  WriteFileBytes(Dst, "old");
  Done = 0;
  Get.CopyFile(Server.Url("/nohead"), UTF8ToUTF16(Dst));
  R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfError);
  EXPECT_EQ(R.ErrorNoEx, 405);
  EXPECT_EQ(Server.Seen().back(), "HEAD /nohead");
  EXPECT_EQ(ReadFileBytes(Dst), "old");

  for (int Code : {300, 301, 302, 303, 307, 308}) EXPECT_TRUE(TkvHttpGetFile::IsRedirect(Code)) << Code;
  for (int Code : {200, 304, 305, 306, 404}) EXPECT_FALSE(TkvHttpGetFile::IsRedirect(Code)) << Code;
}

TEST_F(HttpGetFile, ErrorResponseLeavesTheOldFile) {
  Server.On("/update.bin", [](const Request& Q) {
    if (Q.Method == "HEAD") return Ok("");
    return Reply{500, "Internal Server Error", {}, "<html>oops</html>", true, std::string::npos};
  });
  const std::string Dst = Dir + "/update.bin";
  WriteFileBytes(Dst, "good old file");
  Get.CopyFile(Server.Url("/update.bin"), UTF8ToUTF16(Dst));
  const TkvHttpGetFileResults R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfError);
  EXPECT_EQ(R.ErrorNoEx, 500);
  EXPECT_EQ(ReadFileBytes(Dst), "good old file");
  EXPECT_EQ(OtherFiles("update.bin"), 0u);

  // A destination that cannot be created.
  Done = 0;
  Get.CopyFile(Server.Url("/update.bin"), UTF8ToUTF16(Dir + "/no/such/folder/x.bin"));
  const TkvHttpGetFileResults C = Finish();
  EXPECT_EQ(C.ErrorNo, hgfUnableToCreateFile);
  EXPECT_EQ(C.ErrorMsg, u"Unable to create local file.");
}

TEST_F(HttpGetFile, ProgressOncePerPercentAndNoneWithoutLength) {
  const std::string Big(300000, 'x');
  Server.On("/big", [&](const Request&) { return Ok(Big); });
  Server.On("/unsized", [&](const Request&) {
    Reply R = Ok(Big);
    R.SendLength = false;
    return R;
  });
  Get.CopyBytes(Server.Url("/big"));
  TkvHttpGetFileResults R = Finish();
  ASSERT_FALSE(R.Error);
  EXPECT_EQ(R.Bytes.size(), Big.size());
  EXPECT_EQ(R.TotalBytes, Big.size());
  EXPECT_EQ(R.BytesComplete, Big.size());
  EXPECT_EQ(R.Progress, 100);
  PumpUntil([&] { return !Percents.empty() && Percents.back() == 100; }, 2000ms);
  EXPECT_FALSE(Percents.empty());
  EXPECT_LE(Percents.size(), 100u) << "at most one call per whole percentage";

  Percents.clear();
  Done = 0;
  Get.CopyByteString(Server.Url("/unsized"));
  R = Finish();
  ASSERT_FALSE(R.Error);
  EXPECT_EQ(R.ByteString, Big);
  EXPECT_EQ(R.TotalBytes, 0u);
  EXPECT_EQ(R.Progress, 0);
  CheckSynchronize(0);
  EXPECT_TRUE(Percents.empty());
}

TEST_F(HttpGetFile, FileDates) {
  // 2021-03-04 05:06:07.008 UTC.
  Server.On("/bz", [](const Request&) { return Ok("", {{"X-Bz-Upload-Timestamp", "1614834367008"}}); });
  Server.On("/both", [](const Request&) {
    return Ok("", {{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"X-Bz-Upload-Timestamp", "1614834367008"}});
  });
  Server.On("/none", [](const Request&) { return Ok("", {{"X-Bz-Upload-Timestamp", "soon"}}); });

  Get.CopyFileDate(Server.Url("/bz"));
  TkvHttpGetFileResults R = Finish();
  EXPECT_FALSE(R.Error);
  EXPECT_NEAR(R.ModifiedDate, TTimeZone::Local().ToLocalTime(EncodeDateTime(2021, 3, 4, 5, 6, 7, 8)),
              0.5 / MSecsPerDay);
  EXPECT_EQ(Server.Seen(), std::vector<std::string>{"HEAD /bz"}) << "a date needs no body";

  Done = 0;
  Get.CopyFileDate(Server.Url("/both"));
  R = Finish();
  EXPECT_NEAR(R.ModifiedDate, TTimeZone::Local().ToLocalTime(EncodeDateTime(1994, 11, 6, 8, 49, 37, 0)),
              0.5 / MSecsPerDay);

  Done = 0;
  Get.CopyFileDate(Server.Url("/none"));
  R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfUnableToLocateFile);
  EXPECT_EQ(R.ErrorMsgEx, u"OK");

  Done = 0;
  Get.Params.Verb = hgfvPost;
  const size_t Before = Server.Seen().size();
  Get.CopyFileDate(Server.Url("/bz"));
  R = Finish();
  EXPECT_EQ(R.ErrorNo, hgfError);
  EXPECT_EQ(Server.Seen().size(), Before) << "no network access";
}

TEST_F(HttpGetFile, TextPostAndStream) {
  Server.On("/utf8", [](const Request&) {
    return Ok("Psalm 23 \xE2\x80\x93 \xC3\xA4\xC3\xB6\xC3\xBC", {{"Content-Type", "text/plain"}});
  });
  Server.On("/latin", [](const Request&) {
    return Ok("caf\xE9", {{"Content-Type", "text/plain; charset=ISO-8859-1"}});
  });
  Server.On("/form", [](const Request& Q) { return Ok(Q.Method == "POST" ? "posted" : "wrong"); });

  Get.CopyData(Server.Url("/utf8"));
  TkvHttpGetFileResults R = Finish();
  EXPECT_EQ(R.Data, u"Psalm 23 \u2013 \u00E4\u00F6\u00FC");

  Done = 0;
  Get.CopyData(Server.Url("/latin"));
  R = Finish();
  EXPECT_EQ(R.Data, u"caf\u00E9");

  Done = 0;
  Get.Params.Verb = hgfvPost;
  Get.CopyStream(Server.Url("/form"));
  R = Finish();
  ASSERT_FALSE(R.Error) << UTF16ToUTF8(R.ErrorMsgEx);
  ASSERT_TRUE(R.Stream);
  std::string Got(static_cast<size_t>(R.Stream->Size()), '\0');
  R.Stream->ReadBuffer(Got.data(), R.Stream->Size());
  EXPECT_EQ(Got, "posted");
  const Request Post = Server.Requests().back();
  EXPECT_EQ(Post.Method, "POST") << "no HEAD before a POST";
  EXPECT_EQ(Post.Headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Post.Headers.at("content-length"), "0");
  EXPECT_EQ(Post.Body, "");
  EXPECT_EQ(Server.Seen().back(), "POST /form");
  EXPECT_EQ(Server.Seen().size(), 5u);
}

TEST_F(HttpGetFile, AbortMidTransferKeepsTheOldFileAndSkipsDone) {
  Server.On("/slow", [](const Request& Q) {
    Reply R = Ok(std::string(100000, 's'));
    if (Q.Method == "GET") R.HoldAfter = 1000;
    return R;
  });
  const std::string Dst = Dir + "/slow.bin";
  WriteFileBytes(Dst, "previous");
  Get.CopyFile(Server.Url("/slow"), UTF8ToUTF16(Dst));
  ASSERT_TRUE(PumpUntil([this] { return Get.GetResults().BytesComplete > 0; }, 10s));
  Get.AbortCopy();
  EXPECT_EQ(Get.CopyThread(), nullptr);
  EXPECT_FALSE(Get.WaitForCopy(100));
  CheckSynchronize(0);
  EXPECT_EQ(Done, 0) << "an aborted transfer is not reported done";
  EXPECT_EQ(ReadFileBytes(Dst), "previous");
  EXPECT_EQ(OtherFiles("slow.bin"), 0u);
}

// A transfer object destroyed while its done call is queued: the call never runs, inside the
// destructor or later.
TEST_F(HttpGetFile, DestroyedWhileItsDoneCallIsQueuedRunsNoDoneCall) {
  Server.On("/a", [](const Request&) { return Ok("a"); });
  for (int Round = 0; Round < 3; ++Round) {
    auto G = std::make_unique<TkvHttpGetFile>();
    int Ran = 0;
    G->FOnDone = [&Ran] { ++Ran; };
    G->CopyData(Server.Url("/a"));
    // Waited for on another thread, which does not run the main thread's calls: the transfer's
    // done call stays queued.
    bool Finished = false;
    std::thread([&] { Finished = G->WaitForCopy(10000); }).join();
    ASSERT_TRUE(Finished);
    G.reset();
    EXPECT_EQ(Ran, 0) << "the done call ran inside the destructor";
    while (CheckSynchronize(0)) {
    }
    EXPECT_EQ(Ran, 0) << "the done call ran after the destructor";
  }
}

// Starting the next copy while the previous transfer's done call is still queued, and from inside
// the done call: each transfer ends once, the stale done call is dropped, and every copy's
// results are its own.
TEST_F(HttpGetFile, ADoneCallThatStartsTheNextCopyIsSafe) {
  Server.On("/n", [](const Request&) { return Ok("next"); });
  Server.On("/first", [](const Request&) { return Ok("first"); });
  std::vector<String> Data;
  Get.FOnDone = [this, &Data] {
    Data.push_back(Get.GetResults().Data);
    if (Data.size() < 3) Get.CopyData(Server.Url("/n"));
  };
  Get.CopyData(Server.Url("/first"));
  bool Finished = false;
  std::thread([&] { Finished = Get.WaitForCopy(10000); }).join();
  ASSERT_TRUE(Finished);
  // The first transfer's done call is queued; this copy replaces that transfer.
  Get.CopyData(Server.Url("/n"));
  ASSERT_TRUE(PumpUntil([&] { return Data.size() == 3; }, 20s));
  EXPECT_TRUE(Get.WaitForCopy(10000));
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Data, (std::vector<String>{u"next", u"next", u"next"}));
}

// A download replaces its destination whole or not at all, whichever step of the replacement
// fails and however.
TEST_F(HttpGetFile, ADownloadReplacesTheFileWholeOrNotAtAll) {
  Server.On("/new.bin", [](const Request&) { return Ok("the new content"); });
  const std::string Folder = Dir + "/fault";
  fs::create_directories(Folder);
  const std::string Dst = Folder + "/new.bin";
  TkvHttpGetFileResults R;
  lmrtest::RunAtomicWriteFaultLoop(
      Folder, [&] { WriteFileBytes(Dst, "the old content"); },
      [&] {
        R = TkvHttpGetFileResults();
        TkvHttpGetFileParams P;
        P.URL = Server.Url("/new.bin");
        P.DstFile = UTF8ToUTF16(Dst);
        P.CopyType = hgfctFile;
        R = TkvHttpGetFile::HTTPCopyFile(P);
      },
      [&](const lmrtest::TFaultRun& Run) {
        const std::string Now = ReadFileBytes(Dst);
        if (Run.Threw) {
          EXPECT_TRUE(Now == "the old content" || Now == "the new content") << lmrtest::FaultRunName(Run);
        } else {
          // A download does not retry: any failed step is reported and leaves the old file.
          EXPECT_TRUE(R.Error) << lmrtest::FaultRunName(Run);
          EXPECT_EQ(R.ErrorNo, hgfUnableToCreateFile) << lmrtest::FaultRunName(Run);
          EXPECT_EQ(Now, "the old content") << lmrtest::FaultRunName(Run);
        }
      });
}

// A server that redirects to itself: a general error, not a connection failure.
TEST_F(HttpGetFile, ARedirectLoopIsAGeneralError) {
  Server.On("/loop", [this](const Request&) {
    return Reply{302, "Found", {{"Location", UTF16ToUTF8(Server.Url("/loop"))}}, "", true, std::string::npos};
  });
  Get.Params.AllowRedirect = true;
  Get.CopyData(Server.Url("/loop"));
  const TkvHttpGetFileResults R = Finish();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfError);
  EXPECT_EQ(R.ErrorMsg, u"Error occurred while downloading file.");
  EXPECT_FALSE(R.ErrorMsgEx.empty());
  EXPECT_GT(Server.Seen().size(), 2u) << "the loop was followed";
}

TEST_F(HttpGetFile, OfflineNeedsNoThread) {
  TkvHttpGetFile::SetConnectedCheck([] { return false; });
  Get.CopyData(Server.Url("/any"));
  EXPECT_EQ(Done, 1) << "told at once, on the caller's thread";
  EXPECT_EQ(Get.CopyThread(), nullptr);
  TkvHttpGetFileResults R = Get.GetResults();
  EXPECT_TRUE(R.Error);
  EXPECT_EQ(R.ErrorNo, hgfUnableToConnect);
  EXPECT_EQ(R.ErrorMsg, u"Unable to connect to the Internet.");
  EXPECT_EQ(R.URL, Server.Url("/any"));
  EXPECT_FALSE(Get.WaitForCopy(1000));
  R = Get.GetResults();
  EXPECT_EQ(R.ErrorNo, hgfError);
  EXPECT_EQ(R.ErrorMsg, u"Error occurred while downloading file.");
  EXPECT_TRUE(Server.Seen().empty());
}

TEST_F(HttpGetFile, ConnectionRefusedAndBadUrl) {
  // A port nobody listens on: bind one, then close it.
  const int S = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
  socklen_t Len = sizeof A;
  getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len);
  close(S);
  Get.CopyData(UTF8ToUTF16("http://127.0.0.1:" + std::to_string(ntohs(A.sin_port)) + "/x"));
  TkvHttpGetFileResults R = Finish();
  EXPECT_EQ(R.ErrorNo, hgfUnableToConnectTo);
  EXPECT_FALSE(R.ErrorMsgEx.empty());

  Done = 0;
  Get.Params.Verb = hgfvPost;
  Get.CopyData(u"http://[::1");
  R = Finish();
  EXPECT_EQ(R.ErrorNo, hgfUnableToLocateFile);
}

TEST(HttpGetFileTexts, ErrorTexts) {
  EXPECT_EQ(TkvHttpGetFile::ErorrNoToStr(hgfOK), u"OK");
  EXPECT_EQ(TkvHttpGetFile::ErorrNoToStr(hgfUnableToConnectTo), u"Unable to connect to server.");
  EXPECT_EQ(TkvHttpGetFile::ErorrNoToStr(hgfTimeout), u"Server timed out.");
  EXPECT_EQ(TkvHttpGetFile::ErorrNoToStr(hgfUnableToConnectToURL), u"Unable to connect to web page.");
  EXPECT_EQ(TkvHttpGetFile::ErorrNoToStr(42), u"Web Error(42)");
}

}  // namespace
