// The presentation clipboard between processes on a real X server (Xvfb): the program's side
// is a child running the Qt host's event loop (PresentationsClipbrdXcbChild.cpp), the other
// side is xclip, as another program on the desktop would be.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPipeProcess.h"
#include "TestXvfb.h"

namespace {

using lmrtest::TPipeProcess;

const std::string PresentationMime = "application/x-lumorascene-presentation-data";

// Zero-terminated UTF-16LE of ASCII text, as the program puts its token there.
std::string UTF16Z(const std::string& Ascii) {
  std::string Out;
  for (char C : Ascii) {
    Out.push_back(C);
    Out.push_back('\0');
  }
  Out.append(2, '\0');
  return Out;
}

class PresentationsClipbrdXcb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lmrtest::OnPath("xclip")) << "xclip is missing: run scripts/bootstrap";
    ASSERT_FALSE(FServer.Display().empty()) << "Xvfb did not start";
    Program = TPipeProcess::Start({LMR_PRESENTATIONS_CLIPBOARD_XCB_CHILD}, FServer.Display());
    ASSERT_EQ(Program.ReadLine(), "ready");
  }
  void TearDown() override {
    if (Program.Pid > 0) {
      Program.Send("quit\n");
      EXPECT_EQ(Program.Wait(), 0);
    }
    Program.Stop();
    for (TPipeProcess& X : FXclips) X.Stop();
  }

  std::string Ask(const std::string& Command) {
    Program.Send(Command + "\n");
    return Program.ReadLine();
  }
  // The program's "copy": the token, whether the copy was taken and how many were freed.
  void Copy(std::string& Token, std::string& Taken, std::string& Freed) {
    std::istringstream Line(Ask("copy"));
    std::string Word;
    Line >> Word >> Token >> Taken >> Freed;
    ASSERT_EQ(Word, "copied");
  }
  // The program's answer to Command once it is Expected; the last answer after 20 s otherwise.
  // The program learns of a new owner of the clipboard a little later than xclip does.
  std::string AskUntil(const std::string& Command, const std::string& Expected) {
    std::string Got;
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < End) {
      Got = Ask(Command);
      if (Got == Expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Got;
  }
  // What `xclip -o -selection clipboard -t Target` prints (with its exit code when asked).
  std::string XclipRead(const std::string& Target, int* ExitCode = nullptr) {
    TPipeProcess X = TPipeProcess::Start({"xclip", "-o", "-selection", "clipboard", "-t", Target}, FServer.Display(),
                                         ExitCode != nullptr);
    X.CloseInput();
    const std::string Out = X.ReadAll();
    const int Code = X.Wait().value_or(-1);
    if (ExitCode)
      *ExitCode = Code;
    else
      EXPECT_EQ(Code, 0) << "xclip -o -t " << Target;
    X.Stop();
    return Out;
  }
  // Another program takes the clipboard with Data as Target, serving it until stopped; back
  // once xclip reads it from there (xclip owns the clipboard only once it has read all its
  // input, and the one before lets it go as it is stopped).
  void XclipOffer(const std::string& Target, const std::string& Data) {
    for (TPipeProcess& X : FXclips) X.Stop();
    FXclips.clear();
    FXclips.push_back(TPipeProcess::Start({"xclip", "-i", "-quiet", "-selection", "clipboard", "-t", Target},
                                          FServer.Display(), true));
    FXclips.back().Send(Data);
    FXclips.back().CloseInput();
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int Code = -1;
    while (std::chrono::steady_clock::now() < End && !(XclipRead(Target, &Code) == Data && Code == 0))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Code, 0) << "xclip did not take the clipboard";
  }

  TPipeProcess Program;

 private:
  lmrtest::TXvfb FServer{"640x480x24"};
  std::vector<TPipeProcess> FXclips;
};

TEST_F(PresentationsClipbrdXcb, OnlyTheLastTokenOnTheClipboardMakesAPaste) {
  std::string First, Taken, Freed;
  Copy(First, Taken, Freed);
  ASSERT_EQ(First.size(), 38u) << First;
  EXPECT_EQ(Taken, "1");
  EXPECT_EQ(Freed, "0");
  // Another program reads the token: 38 UTF-16 units and a terminator.
  const std::string Read = XclipRead(PresentationMime);
  EXPECT_EQ(Read.size(), 78u);
  EXPECT_EQ(Read, UTF16Z(First));
  EXPECT_EQ(Ask("valid"), "valid 1 1");
  // A fresh object holds nothing: it answers false and the clipboard keeps the token.
  EXPECT_EQ(Ask("fresh"), "fresh 0");
  EXPECT_EQ(XclipRead(PresentationMime), UTF16Z(First));

  // Another program's text: no paste, though the copy is still held.
  XclipOffer("text/plain", "Amazing grace");
  EXPECT_EQ(AskUntil("read", "read 0 "), "read 0 ");
  EXPECT_EQ(Ask("valid"), "valid 0 1");
  EXPECT_EQ(Ask("fresh"), "fresh 0");
  EXPECT_EQ(XclipRead("text/plain"), "Amazing grace") << "a fresh object left it there";
  // Another program offering our type: the exact token is a paste, one letter's case changed
  // is none.
  XclipOffer(PresentationMime, UTF16Z(First));
  EXPECT_EQ(AskUntil("read", "read 1 " + First), "read 1 " + First);
  EXPECT_EQ(Ask("valid"), "valid 1 1");
  std::string Changed = First;
  for (char& C : Changed)
    if (C >= 'A' && C <= 'F') {
      C = char(C + 32);
      break;
    }
  if (Changed != First) {
    XclipOffer(PresentationMime, UTF16Z(Changed));
    EXPECT_EQ(AskUntil("read", "read 1 " + Changed), "read 1 " + Changed);
    EXPECT_EQ(Ask("valid"), "valid 0 1");
  }

  // A second copy frees the first and its token is the only one that counts.
  std::string Second;
  Copy(Second, Taken, Freed);
  EXPECT_EQ(Second.size(), 38u);
  EXPECT_NE(Second, First);
  EXPECT_EQ(Taken, "1");
  EXPECT_EQ(Freed, "1");
  EXPECT_EQ(XclipRead(PresentationMime), UTF16Z(Second));
  EXPECT_EQ(Ask("valid"), "valid 1 2");
  XclipOffer(PresentationMime, UTF16Z(First));
  EXPECT_EQ(AskUntil("read", "read 1 " + First), "read 1 " + First);
  EXPECT_EQ(Ask("valid"), "valid 0 2");
  XclipOffer(PresentationMime, UTF16Z(Second));
  EXPECT_EQ(AskUntil("read", "read 1 " + Second), "read 1 " + Second);
  EXPECT_EQ(Ask("valid"), "valid 1 2");
}

}  // namespace
