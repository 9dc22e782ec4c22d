// The editor clipboard between processes on a real X server (Xvfb): the program's side is a
// child running the Qt host's event loop (AdvEditClipboardXcbChild.cpp), the other side is
// xclip, as another program on the desktop would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPipeProcess.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrtest::OnPath;
using lmrtest::Unhex;
using TProcess = lmrtest::TPipeProcess;

// Without white space and control characters at either end, as the editor reads RTF.
std::string Trimmed(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 0x20) ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 0x20) --E;
  return S.substr(B, E - B);
}

class AdvEditClipboardXcb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnPath("xclip")) << "xclip is missing: run scripts/bootstrap";
    int P[2];
    ASSERT_EQ(pipe(P), 0);
    FServer = fork();
    if (FServer == 0) {
      close(P[0]);
      const std::string Fd = std::to_string(P[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(P[1]);
    TProcess Reader;
    Reader.Out = P[0];
    const std::string Number = Reader.ReadLine();
    close(P[0]);
    ASSERT_FALSE(Number.empty()) << "Xvfb did not start";
    Display = ":" + Number;
    Editor = TProcess::Start({LMR_CLIPBOARD_XCB_CHILD}, Display);
    ASSERT_EQ(Editor.ReadLine(), "ready");
  }
  void TearDown() override {
    if (Editor.Pid > 0) {
      Editor.Send("quit\n");
      EXPECT_EQ(Editor.Wait(), 0);
    }
    Editor.Stop();
    for (TProcess& X : FXclips) X.Stop();
    if (FServer > 0) {
      kill(FServer, SIGTERM);
      waitpid(FServer, nullptr, 0);
    }
  }

  // What `xclip -o -selection clipboard -t Target` prints (it asks our process for the data).
  std::string XclipRead(const std::string& Target) {
    TProcess X = TProcess::Start({"xclip", "-o", "-selection", "clipboard", "-t", Target}, Display);
    X.CloseInput();
    const std::string Out = X.ReadAll();
    EXPECT_EQ(X.Wait(), 0) << "xclip -o -t " << Target;
    X.Stop();
    return Out;
  }
  // Another program takes the clipboard with Data as Target: xclip in the foreground, serving
  // the selection until it is stopped.
  void XclipOffer(const std::string& Target, const std::string& Data) {
    for (TProcess& X : FXclips) X.Stop();
    FXclips.clear();
    FXclips.push_back(
        TProcess::Start({"xclip", "-i", "-quiet", "-selection", "clipboard", "-t", Target}, Display, true));
    FXclips.back().Send(Data);
    FXclips.back().CloseInput();
  }
  // The editor's reading of the clipboard (Command "read" or "readplain") once it shows the
  // kind and text expected; the last answer after 20 s otherwise. xclip owns the clipboard
  // only once it has read all its input, so the first reads may still see the old owner.
  std::string ReadUntil(const std::string& Command, const std::string& Expected) {
    std::string Got;
    const auto End = TClock::now() + std::chrono::seconds(20);
    while (TClock::now() < End) {
      Editor.Send(Command + "\n");
      std::istringstream Line(Editor.ReadLine());
      std::string Kind, Hex;
      Line >> Kind >> Hex;
      Got = Kind + " " + Unhex(Hex);
      if (Got == Expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Got;
  }

  // The editor's paste (Command "paste" or "pasteplain") into a fresh "Hello" once it gives
  // what is expected ("<text> <italic> <caption>"); the last answer after 20 s otherwise.
  std::string PasteUntil(const std::string& Command, const std::string& Expected) {
    std::string Got;
    const auto End = TClock::now() + std::chrono::seconds(20);
    while (TClock::now() < End) {
      Editor.Send(Command + "\n");
      std::istringstream Line(Editor.ReadLine());
      std::string Word, Text, Italic, Caption;
      Line >> Word >> Text >> Italic >> Caption;
      Got = Unhex(Text) + " " + Italic + " " + Unhex(Caption);
      if (Got == Expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Got;
  }

  std::string Display;
  TProcess Editor;

 private:
  pid_t FServer = -1;
  std::vector<TProcess> FXclips;
};

TEST_F(AdvEditClipboardXcb, OtherProgramsReadOurCopyAndWeReadTheirs) {
  Editor.Send("copy\n");
  std::istringstream Line(Editor.ReadLine());
  std::string Word, RtfHex, TextHex;
  Line >> Word >> RtfHex >> TextHex;
  ASSERT_EQ(Word, "copied");
  const std::string Rtf = Unhex(RtfHex), Text = Unhex(TextHex);
  ASSERT_EQ(Text, "Amazing grace \xE2\x99\xAA \xE4\xB8\xBB");
  ASSERT_EQ(Rtf.rfind("{\\rtf1", 0), 0u) << Rtf;

  // Another process reads each format from ours while our loop runs.
  EXPECT_EQ(XclipRead("text/rtf"), Rtf);
  EXPECT_EQ(XclipRead("text/plain"), Text);
  EXPECT_EQ(XclipRead("UTF8_STRING"), Text);
  EXPECT_EQ(XclipRead("text/plain;charset=utf-8"), Text);
  // Our own reading of it, RTF first.
  EXPECT_EQ(ReadUntil("read", "rtf " + Trimmed(Rtf)), "rtf " + Trimmed(Rtf));
  EXPECT_EQ(ReadUntil("readplain", "text " + Text), "text " + Text);

  // What another program puts there: RTF (trimmed as it comes in), then text of its own, in
  // UTF-8 and in Windows-1252.
  XclipOffer("text/rtf", "\r\n{\\rtf1\\ansi Psalm 23}\r\n");
  EXPECT_EQ(ReadUntil("read", "rtf {\\rtf1\\ansi Psalm 23}"), "rtf {\\rtf1\\ansi Psalm 23}");
  XclipOffer("text/plain", " Gnade \xE2\x80\x93 gro\xC3\x9F\n");
  EXPECT_EQ(ReadUntil("read", "text  Gnade \xE2\x80\x93 gro\xC3\x9F\n"), "text  Gnade \xE2\x80\x93 gro\xC3\x9F\n");
  XclipOffer("text/plain", "caf\xE9");
  EXPECT_EQ(ReadUntil("read", "text caf\xC3\xA9"), "text caf\xC3\xA9");
  // A format we do not read leaves the editor nothing to paste.
  XclipOffer("image/png", "\x89PNG");
  EXPECT_EQ(ReadUntil("read", "text "), "text ");
}

TEST_F(AdvEditClipboardXcb, WhatAnotherProgramPutThereIsPastedIntoTheEditor) {
  // Each paste goes into "Hello" after the "H" as one "Paste" step; the italic marks are the
  // pasted document's characters, its paragraph ends included.
  struct TCase {
    const char* What;
    const char* Target;
    std::string Data;
    const char* Command;
    std::string Expected;
  } Cases[] = {
      {"RTF with an italic run", "text/rtf", "{\\rtf1\\ansi Psalm {\\i 23}\\par}", "paste",
       "HPsalm 23|ello| -------ii------ Paste"},
      // Still on offer, since the paste above saw it; nothing is pasted, the caret's move
      // stays the last step.
      {"RTF when plain text is asked for", nullptr, "", "pasteplain", "Hello| ------ Move Cursor"},
      {"UTF-8 text", "text/plain", "gro\xC3\x9F \xE2\x99\xAA", "paste",
       "Hgro\xC3\x9F \xE2\x99\xAA"
       "ello| ------------ Paste"},
      {"Windows-1252 text", "text/plain", "caf\xE9", "pasteplain",
       "Hcaf\xC3\xA9"
       "ello| ---------- Paste"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    if (C.Target) XclipOffer(C.Target, C.Data);
    EXPECT_EQ(PasteUntil(C.Command, C.Expected), C.Expected);
  }
}

}  // namespace
