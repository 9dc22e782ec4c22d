// The program's first run as a whole: the real program on an X server of the test's own (one
// screen of 3200 × 1080, no window manager), on a fresh installation whose "Default" profile
// the first start made, with three songs in its library, a dark default song theme, a
// schedule of two songs, the main window at (0, 0) 1280 × 800 and the live output as a custom
// rectangle beside it. It starts with the schedule file, is driven by synthesized input
// (xdotool) and read back from the server (XGetImage); the pictures go to
// test-output/first-run/ in the build folder. A second start with the schedule file ends at
// once with exit code 0 while the first runs on, and the close message a window manager
// sends (WM_DELETE_WINDOW) ends the program with exit code 0 without a save question.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../output/RendererTestSupport.h"
#include "FMX.Graphics.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LM.SongActivity.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"
#include "TestRoot.h"
#include "TestWait.h"
#include "TestXvfb.h"

// Xlib last: its macros (None, Status) would break the headers above, and its Screen and
// Time types would hide the class library's Screen() and Time().
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Time
#undef Screen

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The installation's root folder, handed to the child that writes the fixture.
constexpr const char* kRootVariable = "LMR_FIRSTRUN_ROOT";
// The folder the reference renders are written to, handed to the child that renders them.
constexpr const char* kReferenceVariable = "LMR_FIRSTRUN_REFERENCE";
// The schedule file the fixture writes below the root.
constexpr const char* kScheduleName = "service.lmsx";
// The songs of the library, in their list's order (by title); the schedule holds the first two.
const char16_t* const kSongTitles[] = {u"A First Song", u"B Second Song", u"C Third Song"};
const char16_t* const kSongVerses[][2] = {
    {u"First song, first verse", u"First song, second verse"},
    {u"Second song, first verse", u"Second song, second verse"},
    {u"Third song, first verse", u"Third song, second verse"},
};
// The default song theme: a flat dark colour, white text (0xRRGGBB; stored colours are
// 0xBBGGRR).
constexpr uint32_t kThemeBackground = 0x1E2A3C;
constexpr uint32_t kThemeText = 0xFFFFFF;
constexpr TColor StoredColour(uint32_t RGB) {
  return TColor(((RGB & 0xFF) << 16) | (RGB & 0xFF00) | ((RGB >> 16) & 0xFF));
}
// The main window's stored place and the live output's custom rectangle, clear of it.
constexpr int kMainLeft = 0, kMainTop = 0, kMainWidth = 1280, kMainHeight = 800;
constexpr int kLiveLeft = 1280, kLiveTop = 0, kLiveWidth = 1920, kLiveHeight = 1080;
// A place in the main window that takes no click (the live preview's caption), from the
// window's corner: the pointer rests there so that keys go to the main window.
constexpr int kNeutralX = 1000, kNeutralY = 76;
// The middle of the second song's row in the song list, from the window's corner, as the form
// lays it out: below the menu bar (24), the tool bar (40), the resource buttons (30), the
// list's tool row (26), the search locator (30), the list's header (23) and the first row (22 of
// the list's 22 a row); right of the song tree (15 % of the resources pane, which takes 40 % of
// the 1280 wide window).
constexpr int kSongRow2X = 150, kSongRow2Y = 206;
// How far a channel of the live window's picture may be from the reference render's.
constexpr int kReferenceTolerance = 2;
// Every wait for an effect ends at this deadline: generous for a loaded machine.
constexpr auto kDeadline = 120s;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

fs::path OutputDir() {
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "first-run";
  fs::create_directories(Dir);
  return Dir;
}

// ---------------------------------------------------------------------------------------
// The program, started in a process group of its own and killed with it when the test
// ends without having seen it end.

class TProgram {
 public:
  TProgram(const std::map<std::string, std::string>& Env, const std::vector<std::string>& Args) {
    std::map<std::string, std::string> All;
    for (char** e = environ; *e; ++e) {
      const std::string Kv = *e;
      const size_t Eq = Kv.find('=');
      if (Eq != std::string::npos) All[Kv.substr(0, Eq)] = Kv.substr(Eq + 1);
    }
    for (const auto& [K, V] : Env) All[K] = V;
    std::vector<std::string> EnvText;
    for (const auto& [K, V] : All) EnvText.push_back(K + "=" + V);
    std::vector<char*> EnvP;
    for (std::string& T : EnvText) EnvP.push_back(T.data());
    EnvP.push_back(nullptr);
    std::vector<std::string> ArgText{LMR_PROGRAM};
    ArgText.insert(ArgText.end(), Args.begin(), Args.end());
    std::vector<char*> ArgP;
    for (std::string& A : ArgText) ArgP.push_back(A.data());
    ArgP.push_back(nullptr);
    // In a process group of its own, and ended with the thread that started it, also when a
    // time-out kills the test before its teardown runs.
    FPid = fork();
    if (FPid == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execve(LMR_PROGRAM, ArgP.data(), EnvP.data());
      _exit(127);
    }
    if (FPid < 0) FPid = 0;
    if (FPid) setpgid(FPid, FPid);  // both sides, so no kill can come before it
  }
  ~TProgram() { Kill(); }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  pid_t Pid() const { return FPid; }
  bool Started() const { return FPid > 0; }
  // The exit code once the program ended (128 + the signal that ended it); -1 while it runs.
  int ExitCode() {
    if (FCode >= 0 || FPid <= 0) return FCode;
    int WaitStatus = 0;
    if (::waitpid(FPid, &WaitStatus, WNOHANG) == FPid)
      FCode = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
    return FCode;
  }
  // The exit code once it ends within Timeout; -1 when it still runs then.
  int WaitExit(std::chrono::milliseconds Timeout) {
    lmrtest::WaitUntil([&] { return ExitCode() >= 0; }, Timeout, 20ms);
    return ExitCode();
  }
  // Ends the program's whole process group (what it started in it, too) and reaps it.
  void Kill() {
    if (FPid <= 0) return;
    ::kill(-FPid, SIGKILL);
    ::kill(FPid, SIGKILL);
    if (ExitCode() < 0) {
      int WaitStatus = 0;
      ::waitpid(FPid, &WaitStatus, 0);
      FCode = 128 + SIGKILL;
    }
    FPid = 0;
  }

 private:
  pid_t FPid = 0;
  int FCode = -1;
};

// Runs a tool to its end on the test's display; its exit code (-1 when it could not run).
int RunTool(const std::string& Display, const std::vector<std::string>& Args) {
  std::vector<std::string> EnvText;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) EnvText.push_back(*e);
  EnvText.push_back("DISPLAY=" + Display);
  std::vector<char*> EnvP;
  for (std::string& T : EnvText) EnvP.push_back(T.data());
  EnvP.push_back(nullptr);
  std::vector<std::string> ArgText = Args;
  std::vector<char*> ArgP;
  for (std::string& A : ArgText) ArgP.push_back(A.data());
  ArgP.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, ArgP[0], nullptr, nullptr, ArgP.data(), EnvP.data()) != 0) return -1;
  int WaitStatus = 0;
  if (::waitpid(Pid, &WaitStatus, 0) != Pid) return -1;
  return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

// ---------------------------------------------------------------------------------------
// The test's own connection to its server: top-level windows by title, their geometry and
// pixels, the close message.

struct TGeometry {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TGeometry&) const = default;
};
std::string Str(const TGeometry& G) {
  return "(" + std::to_string(G.X) + ", " + std::to_string(G.Y) + ") " + std::to_string(G.Width) + " x " +
         std::to_string(G.Height);
}

// A picture read back from the server, 0xFFRRGGBB per pixel.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  bool operator==(const TPicture&) const = default;
};

// Per channel, within Tolerance.
bool Near(uint32_t A, uint32_t B, int Tolerance = 2) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// A slide of the dark theme as the live output shows it: the outer margin (a tenth of each
// side) holds the background only; every pixel is a mix of the background, the text colour
// (white) and black (the text's outline and shadow; glyph edges blend them), so no colour of
// another theme shows; a share of the inside is the text colour.
struct TSlideCheck {
  int64_t Text = 0, Foreign = 0, MarginForeign = 0;
  uint32_t FirstForeign = 0;
};
TSlideCheck CheckSlide(const TPicture& P, uint32_t BackgroundRGB) {
  TSlideCheck R;
  const auto Ch = [](uint32_t C, int I) { return double((C >> (16 - 8 * I)) & 0xFF); };
  // V = A * background + B * white (+ the rest black): least squares over the three channels.
  double BB = 0, BW = 0, WW = 3 * 255.0 * 255.0;
  for (int I = 0; I < 3; ++I) {
    BB += Ch(BackgroundRGB, I) * Ch(BackgroundRGB, I);
    BW += Ch(BackgroundRGB, I) * 255.0;
  }
  const double Det = BB * WW - BW * BW;
  const int MX = P.Width / 10, MY = P.Height / 10;
  for (int Y = 0; Y < P.Height; ++Y)
    for (int X = 0; X < P.Width; ++X) {
      const uint32_t V = P.At(X, Y) & 0xFFFFFF;
      if (Near(V, BackgroundRGB)) continue;
      const bool Margin = X < MX || Y < MY || X >= P.Width - MX || Y >= P.Height - MY;
      if (Margin) ++R.MarginForeign;
      if (Near(V, kThemeText)) {
        ++R.Text;
        continue;
      }
      double VB = 0, VW = 0;
      for (int I = 0; I < 3; ++I) {
        VB += Ch(V, I) * Ch(BackgroundRGB, I);
        VW += Ch(V, I) * 255.0;
      }
      const double A = (VB * WW - VW * BW) / Det, B = (BB * VW - BW * VB) / Det;
      bool Mix = A >= -0.02 && B >= -0.02 && A + B <= 1.02;
      for (int I = 0; I < 3; ++I) Mix = Mix && std::abs(A * Ch(BackgroundRGB, I) + B * 255.0 - Ch(V, I)) <= 3.0;
      if (!Mix) {
        if (R.Foreign == 0) R.FirstForeign = V;
        ++R.Foreign;
      }
    }
  return R;
}

// The installation's song history, found below the root; its rows of Kind (-1: no file).
int64_t LoggedUses(const std::string& Root, int32_t Kind) {
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Root, Ec); !Ec && It != fs::recursive_directory_iterator();
       It.increment(Ec)) {
    if (It->path().filename() != "SongHistory.db") continue;
    try {
      TkvSQLDB DB(S16(It->path().string()), false, u"");
      if (DB.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='action'") == 0) return 0;
      return DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM action WHERE action_type=%d", {Kind}));
    } catch (const Exception&) {
      return -1;  // being written: asked again
    }
  }
  return -1;
}

// Writes the picture as a PNG file for a person to look at.
void WritePng(const TPicture& P, const fs::path& File) {
  if (P.Width <= 0 || P.Height <= 0) return;
  TBitmap B(P.Width, P.Height);
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  for (int Y = 0; Y < P.Height; ++Y)
    for (int X = 0; X < P.Width; ++X) {
      const uint32_t V = P.At(X, Y);  // opaque: premultiplied is the same
      std::memcpy(D.GetPixelAddr(X, Y), &V, 4);
    }
  B.Unmap(D);
  B.SaveToFile(S16(File.string()));
  EXPECT_TRUE(fs::exists(File)) << File;
}

// A PNG file written by WritePng, read back (an empty picture when it cannot be read).
TPicture ReadPng(const fs::path& File) {
  TPicture P;
  if (!fs::exists(File)) return P;
  TBitmap B;
  B.LoadFromFile(S16(File.string()));
  TBitmapData D;
  if (B.Width() <= 0 || B.Height() <= 0 || !B.Map(TMapAccess::Read, D)) return P;
  P.Width = B.Width();
  P.Height = B.Height();
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height));
  for (int Y = 0; Y < P.Height; ++Y)
    for (int X = 0; X < P.Width; ++X) {
      uint32_t V;
      std::memcpy(&V, D.GetPixelAddr(X, Y), 4);
      P.Pixels[size_t(Y) * size_t(P.Width) + size_t(X)] = V | 0xFF000000u;
    }
  B.Unmap(D);
  return P;
}

// How two pictures of one size differ: the largest distance of one channel, the pixels
// with a channel farther apart than Tolerance (the first of them), and a picture of the
// differences, each channel's distance times 16 so that a step of one shows dimly and a
// real difference bright.
struct TPictureDifference {
  int MaxDistance = 0;
  int64_t Beyond = 0;
  int FirstX = -1, FirstY = -1;
  TPicture Picture;
};
TPictureDifference Difference(const TPicture& A, const TPicture& B, int Tolerance) {
  TPictureDifference R;
  R.Picture = {A.Width, A.Height, std::vector<uint32_t>(A.Pixels.size(), 0xFF000000u)};
  for (int Y = 0; Y < A.Height; ++Y)
    for (int X = 0; X < A.Width; ++X) {
      const uint32_t U = A.At(X, Y), V = B.At(X, Y);
      uint32_t Out = 0xFF000000u;
      int Most = 0;
      for (int Shift : {0, 8, 16}) {
        const int D = std::abs(int((U >> Shift) & 0xFF) - int((V >> Shift) & 0xFF));
        Most = std::max(Most, D);
        Out |= uint32_t(std::min(255, D * 16)) << Shift;
      }
      R.Picture.Pixels[size_t(Y) * size_t(A.Width) + size_t(X)] = Out;
      R.MaxDistance = std::max(R.MaxDistance, Most);
      if (Most > Tolerance && R.Beyond++ == 0) {
        R.FirstX = X;
        R.FirstY = Y;
      }
    }
  return R;
}

class TXConnection {
 public:
  explicit TXConnection(const std::string& Display) : FDisplay(XOpenDisplay(Display.c_str())) {
    // A window may go between the tree's listing and a question about it: such an error
    // answers "nothing there" instead of ending the test process, as Xlib's default would.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~TXConnection() {
    if (FDisplay) XCloseDisplay(FDisplay);
  }
  TXConnection(const TXConnection&) = delete;
  TXConnection& operator=(const TXConnection&) = delete;
  ::Display* Dpy() const { return FDisplay; }

  // The title of a top-level window (its UTF-8 name, else its plain one).
  std::string Title(Window W) {
    std::string R;
    Atom Type;
    int Format;
    unsigned long N = 0, After = 0;
    unsigned char* Data = nullptr;
    const Atom NetName = XInternAtom(FDisplay, "_NET_WM_NAME", False);
    const Atom Utf8 = XInternAtom(FDisplay, "UTF8_STRING", False);
    if (XGetWindowProperty(FDisplay, W, NetName, 0, 1024, False, Utf8, &Type, &Format, &N, &After, &Data) == Success &&
        Data) {
      R.assign(reinterpret_cast<char*>(Data), N);
      XFree(Data);
      if (!R.empty()) return R;
    }
    char* Name = nullptr;
    if (XFetchName(FDisplay, W, &Name) && Name) {
      R = Name;
      XFree(Name);
    }
    return R;
  }
  // The window's class name (the second string of WM_CLASS).
  std::string ClassName(Window W) {
    XClassHint Hint{};
    std::string R;
    if (XGetClassHint(FDisplay, W, &Hint)) {
      if (Hint.res_class) R = Hint.res_class;
      if (Hint.res_name) XFree(Hint.res_name);
      if (Hint.res_class) XFree(Hint.res_class);
    }
    return R;
  }
  // The mapped top-level windows whose title Matches (without a window manager: the root's
  // children).
  std::vector<Window> Mapped(const std::function<bool(const std::string&)>& Matches) {
    std::vector<Window> R;
    XSync(FDisplay, False);
    Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    if (!XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &Root, &Parent, &Children, &N)) return R;
    for (unsigned I = 0; I < N; ++I) {
      XWindowAttributes A;
      if (XGetWindowAttributes(FDisplay, Children[I], &A) && A.map_state == IsViewable &&
          Matches(this->Title(Children[I])))
        R.push_back(Children[I]);
    }
    if (Children) XFree(Children);
    return R;
  }
  // The titles of every mapped top-level window, for a failure's message.
  std::string MappedTitles() {
    std::string R;
    XSync(FDisplay, False);
    Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    if (!XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &Root, &Parent, &Children, &N)) return R;
    for (unsigned I = 0; I < N; ++I) {
      XWindowAttributes A;
      if (XGetWindowAttributes(FDisplay, Children[I], &A) && A.map_state == IsViewable)
        R += "'" + Title(Children[I]) + "' " + Str({A.x, A.y, A.width, A.height}) + "; ";
    }
    if (Children) XFree(Children);
    return R;
  }
  std::vector<Window> Mapped(const std::string& Title) {
    return Mapped([&](const std::string& T) { return T == Title; });
  }
  // Waits until exactly one window whose title Matches is mapped; 0 after the deadline.
  Window WaitMapped(const std::function<bool(const std::string&)>& Matches) {
    Window W = 0;
    lmrtest::WaitUntil(
        [&] {
          const std::vector<Window> M = Mapped(Matches);
          W = M.size() == 1 ? M[0] : 0;
          return W != 0;
        },
        kDeadline, 50ms);
    return W;
  }
  TGeometry Geometry(Window W) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(FDisplay, W, &A)) return {};
    return {A.x, A.y, A.width, A.height};
  }
  // The window's pixels as the server holds them now.
  TPicture Capture(Window W) {
    TPicture P;
    const TGeometry G = Geometry(W);
    if (G.Width <= 0 || G.Height <= 0) return P;
    XSync(FDisplay, False);
    XImage* I = XGetImage(FDisplay, W, 0, 0, unsigned(G.Width), unsigned(G.Height), AllPlanes, ZPixmap);
    if (!I) return P;
    P.Width = G.Width;
    P.Height = G.Height;
    P.Pixels.resize(size_t(G.Width) * size_t(G.Height));
    for (int Y = 0; Y < G.Height; ++Y)
      for (int X = 0; X < G.Width; ++X)
        P.Pixels[size_t(Y) * size_t(G.Width) + size_t(X)] = uint32_t(XGetPixel(I, X, Y)) | 0xFF000000u;
    XDestroyImage(I);
    return P;
  }
  // Waits until the window's picture differs from Before and then holds still for a moment
  // (a frame in progress is not taken for the new one); the last capture.
  TPicture WaitChanged(Window W, const TPicture& Before, bool& Changed) {
    TPicture Now;
    Changed = lmrtest::WaitUntil(
        [&] {
          Now = Capture(W);
          if (Now == Before || Now.Pixels.empty()) return false;
          std::this_thread::sleep_for(300ms);
          const TPicture Again = Capture(W);
          const bool Still = Again == Now;
          Now = Again;
          return Still;
        },
        kDeadline, 100ms);
    return Now;
  }
  // Waits until the window shows more than one colour (painted, not just mapped) and holds
  // still for a moment; the last capture.
  TPicture WaitPainted(Window W, bool& Painted) {
    TPicture Now;
    Painted = lmrtest::WaitUntil(
        [&] {
          Now = Capture(W);
          if (Now.Pixels.empty() ||
              std::all_of(Now.Pixels.begin(), Now.Pixels.end(), [&](uint32_t P) { return P == Now.Pixels[0]; }))
            return false;
          std::this_thread::sleep_for(300ms);
          const TPicture Again = Capture(W);
          const bool Still = Again == Now;
          Now = Again;
          return Still;
        },
        kDeadline, 100ms);
    return Now;
  }
  // What a window manager sends when the user closes the window.
  void SendDeleteWindow(Window W) {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.window = W;
    E.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    E.xclient.format = 32;
    E.xclient.data.l[0] = long(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
    E.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, W, False, NoEventMask, &E);
    XSync(FDisplay, False);
  }

 private:
  ::Display* FDisplay;
};

// ---------------------------------------------------------------------------------------
// The fixture's writers, run in a child of this test program on the installation's root
// (the file manager and settings of a process belong to the root it first saw).

// A song of two verses, each slide's words in its "CONTENT_SONG" element.
TkvPresentation* MakeSong(lmrtest::TModelController& SC, int Index) {
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  P->SetUID(NewGUIDString());
  P->SetRevUID(NewGUIDString());
  P->SetTitle(kSongTitles[Index]);
  for (const char16_t* Verse : kSongVerses[Index]) {
    TkvSlide* S = lmrtest::AddSlide(P, NewGUIDString());
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    lmrtest::TextOf(E)->SetPlainText(Verse);
  }
  return P;
}

// The dark song theme, imported into the theme library; its library row.
int64_t AddDarkSongTheme(TlmFileMgr* FM) {
  auto Theme = std::make_unique<TkvPresentation>(nullptr, ptSongTheme);
  Theme->SetUID(NewGUIDString());
  Theme->SetRevUID(NewGUIDString());
  Theme->SetTitle(u"First Run Dark");
  TkvSlide* S = lmrtest::AddSlide(Theme.get(), u"SONG");
  TkvSlideElement* Back = S->FindElementByUID(u"BACKGROUND");
  if (!Back) Back = TkvPresentationsLoaderOps::CreateTextElement(S, u"BACKGROUND");
  TkvPresentationsLoaderOps::SetElementColor(Back, StoredColour(kThemeBackground), false, false);
  TkvSlideElement* Text = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
  Text->SetStylePropertyValue(TextStyleKey(101), u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  Text->SetStylePropertyValue(TextStyleKey(101), u"Font_Color", dtInt, Variant(int32_t(StoredColour(kThemeText))));
  TkvImportFlag Flag = TkvImportFlag::Add;
  TkvPresentationsLoader::ImportPresentation(FM, Theme.get(), Flag, false, nullptr, 0, 0);
  auto DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptTheme);
  return DB->ExecSQLResultInt(
      SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(Theme->UID())}));
}

// Writes the fixture into the profile the first start made.
TEST(FirstRunFixture, DISABLED_Write) {
  const char* Root = std::getenv(kRootVariable);
  ASSERT_NE(Root, nullptr);
  ::setenv("LUMORASCENE_ROOT", Root, 1);
  InitPresentationsFile();
  InitPresentationsLoader();
  TlmFileMgr* FM = GetFileMgr();
  ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
  ASSERT_EQ(FM->ActiveProfileName(), u"Default");
  const String Data = FM->DataPath();

  // Three songs through the song writer.
  lmrtest::TModelController SC;
  std::vector<TkvPresentation*> Songs;
  {
    std::unique_ptr<TkvSQLDB> SongDB = TkvPresentationsLoader::OpenSongDB(Data, true, true);
    TkvPresentationsLoader Loader;
    for (int I = 0; I < 3; ++I) {
      Songs.push_back(MakeSong(SC, I));
      ASSERT_GT(Loader.PresentationToSongDB(FM, Songs.back(), *SongDB, 0, false), 0) << I;
    }
  }

  // The default song theme, chosen in the live global theme; the live output's custom
  // rectangle.
  AddProfileGlobalThemes(*FM);
  TlmProfileThemes::LoadProfileOptions();
  TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  ASSERT_NE(Live, nullptr);
  const int64_t ThemeRow = AddDarkSongTheme(FM);
  ASSERT_GT(ThemeRow, 0);
  Live->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"ID", dtInt64, Variant(ThemeRow));
  Live->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"FileType", dtInt, Variant(int32_t(ptTheme)));
  const struct {
    const char16_t* Key;
    int32_t Value;
  } Rect[] = {{u"Monitor_Number", -1},   {u"Left", kLiveLeft},     {u"Top", kLiveTop},
              {u"Width", kLiveWidth},    {u"Height", kLiveHeight}, {u"Alpha_Monitor_Number", 0}};
  for (const auto& R : Rect)
    Live->SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", R.Key, dtInt, Variant(R.Value));
  TlmProfileThemes::SaveProfileOptions();

  // The main window's place.
  TkvPropertySet* Main = TlmOptionsBase::ChildOf(*GetOptions()->WindowSettings(), u"Main_Window");
  for (const auto& [Key, Value] : std::vector<std::pair<const char16_t*, int32_t>>{
           {u"Left", kMainLeft}, {u"Top", kMainTop}, {u"Width", kMainWidth}, {u"Height", kMainHeight}, {u"State", 0}})
    Main->SetPropertyValue(Key, dtInt, Variant(Value));
  GetOptions()->WriteWindowsSettings(u"Main_Window");

  // The schedule: the first two songs.
  TkvPresentationFile F;
  {
    std::unique_ptr<TkvSQLDB> DB = F.CreateDB(S16(lmrtest::MakeTempDir("schedule-work")));
    for (int I = 0; I < 2; ++I) TkvPresentationsLoader::PresentationToDB(FM, *DB, Songs[size_t(I)], 0, I + 1, true, true);
  }
  ASSERT_TRUE(F.SaveAs(FM, S16(std::string(Root) + "/" + kScheduleName), nullptr));
  F.Close();
}

// ---------------------------------------------------------------------------------------
// The reference: the slides the live output should show, rendered by a live show controller
// alone (no main window, no output window) on a windowless renderer of the live output's size
// (surfaceless EGL on llvmpipe), built from the fixture as the program builds them: the song's
// library row through the song reader with the live global theme and the default song theme
// the global theme names. Run in a child of this test program on the installation's root.

// The songs the test sends live, by index into kSongTitles, and their pictures' names.
const struct {
  int Song;
  const char* Picture;
} kLiveSongs[] = {{1, "live-output-song2"}, {2, "live-output-song3"}};

class TReferenceController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TReferenceController() override { SetRenderer(nullptr); }
};

// The default song theme the live global theme names, read as the main window reads it.
std::unique_ptr<TkvPresentation> LoadDefaultSongTheme(TlmFileMgr* FM, TkvPresentation* Global) {
  const Variant ID = Global->GetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"ID");
  if (VarIsNull(ID) || VarIsEmpty(ID)) return nullptr;
  String Table;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptTheme, &Table);
  const int64_t PresID = DB->ExecSQLResultInt(SQLFormat(
      u"SELECT presentation.rowid FROM %s INNER JOIN presentation ON presentation.rowid=file_item.presentation_id "
      u"WHERE file_item.rowid=%d",
      {Table, ID.AsInt64()}));
  if (PresID <= 0) return nullptr;
  return std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::DBToPresentation(
      FM, nullptr, DB.get(), String(), Global, nullptr, FM->MediaDataPath(), String(), PresID, false, false));
}

class FirstRunReference : public rendertest::RendererTest {};

TEST_F(FirstRunReference, DISABLED_Render) {
  const char* Root = std::getenv(kRootVariable);
  const char* Out = std::getenv(kReferenceVariable);
  ASSERT_NE(Root, nullptr);
  ASSERT_NE(Out, nullptr);
  ::setenv("LUMORASCENE_ROOT", Root, 1);
  InitPresentationsFile();
  InitPresentationsLoader();
  TlmFileMgr* FM = GetFileMgr();
  ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
  AddProfileGlobalThemes(*FM);
  TlmProfileThemes::LoadProfileOptions();
  TkvPresentation* Global = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  ASSERT_NE(Global, nullptr);
  const std::unique_ptr<TkvPresentation> Theme = LoadDefaultSongTheme(FM, Global);
  ASSERT_NE(Theme, nullptr) << "the fixture's default song theme";

  // The live output's renderer paints for a target of the output window's size.
  std::unique_ptr<TkvPresentationsRenderer> Renderer = MakeRenderer(dmLive, kLiveWidth, kLiveHeight);
  Renderer->SetTargetSize(TRect(0, 0, kLiveWidth, kLiveHeight));
  const std::shared_ptr<std::atomic<int32_t>> Presents = CountPresents(*Renderer);
  auto SC = std::make_unique<TReferenceController>();
  SC->SetDisplayMode(dmLive);
  SC->SetRenderer(Renderer.get());
  std::unique_ptr<TkvSQLDB> SongDB = TkvPresentationsLoader::OpenSongDB(FM->DataPath(), false, false);
  for (const auto& L : kLiveSongs) {
    SCOPED_TRACE(L.Picture);
    const int64_t Row =
        SongDB->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM song WHERE title=%s", {QuotedStr(kSongTitles[L.Song])}));
    ASSERT_GT(Row, 0);
    const std::unique_ptr<TkvPresentation> Song(
        TkvPresentationsLoader::SongToPresentation(FM, nullptr, FM->DataPath(), Row, Global, Theme.get()));
    ASSERT_NE(Song, nullptr);
    TkvSlide* Slide = nullptr;
    {
      TkvShowControllerLock Lock(SC.get());
      TkvPresentation* Live = SC->AddPresentationQuick(Song.get(), nullptr, nullptr);
      Live->SetCurrentSlideNum(1);
      Slide = Live->CurrentSlide();
    }
    ASSERT_NE(Slide, nullptr);
    SC->GoLive(lsNextPresentation, Slide, false, true);
    // Shown once the change is over: the slide is the active one, no transition runs and the
    // slide before is let go; then one more frame, painted after all that.
    ASSERT_TRUE(lmrtest::WaitUntil(
        [&] {
          Renderer->Paint();
          TkvShowControllerLock Lock(SC.get());
          return SC->ActiveSlide() == Slide && !SC->InTransition() && !SC->LastActiveSlide();
        },
        kDeadline, 20ms));
    const int32_t Before = Presents->load();
    ASSERT_TRUE(lmrtest::WaitUntil(
        [&] {
          Renderer->Paint();
          return Presents->load() > Before;
        },
        kDeadline, 20ms));
    Renderer->Lock();  // that frame's present is over once the renderer lock is free
    Renderer->UnLock();
    TPicture P{kLiveWidth, kLiveHeight, Picture(*Renderer)};
    ASSERT_EQ(P.Pixels.size(), size_t(kLiveWidth) * kLiveHeight);
    for (uint32_t& V : P.Pixels) V |= 0xFF000000u;
    WritePng(P, fs::path(Out) / (std::string(L.Picture) + "-reference.png"));
  }
  SC.reset();
  Renderer.reset();
}

// ---------------------------------------------------------------------------------------

// The main window's title: the product name, then the active profile's.
bool IsMainTitle(const std::string& Title) { return Title == "Lumorascene" || Title.rfind("Lumorascene - ", 0) == 0; }
const std::string kLiveTitle = "Live Output";

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = lmrtest::MakeTempDir("first-run");
    Server = std::make_unique<lmrtest::TXvfb>("3200x1080x24");
    ASSERT_FALSE(Server->Display().empty()) << "no Xvfb";
    X = std::make_unique<TXConnection>(Server->Display());
    ASSERT_NE(X->Dpy(), nullptr);
  }
  void TearDown() override {
    // Whatever the test saw or not: no program outlives it, then the server goes.
    for (auto& P : Programs) P->Kill();
    Programs.clear();
    X.reset();
    Server.reset();
  }
  TProgram& Start(const std::vector<std::string>& Args) {
    Programs.push_back(std::make_unique<TProgram>(
        std::map<std::string, std::string>{{"LUMORASCENE_ROOT", Root},
                                           {"DISPLAY", Server->Display()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"LIBGL_ALWAYS_SOFTWARE", "1"}},
        Args));
    EXPECT_TRUE(Programs.back()->Started());
    return *Programs.back();
  }
  // Synthesized input through xdotool on the test's display.
  void Xdo(const std::vector<std::string>& Args) {
    std::vector<std::string> A{"xdotool"};
    A.insert(A.end(), Args.begin(), Args.end());
    ASSERT_EQ(RunTool(Server->Display(), A), 0) << Args.front();
  }
  void Save(const TPicture& P, const std::string& Name) { WritePng(P, OutputDir() / Name); }
  // The whole screen, for a person to see what a failed step left.
  void SaveScreen(const std::string& Name) { Save(X->Capture(DefaultRootWindow(X->Dpy())), Name); }
  // Waits for the main window; on failure the screen is kept and the mapped windows named.
  Window WaitMainWindow(TProgram& P, const std::string& Step) {
    const Window W = X->WaitMapped(IsMainTitle);
    if (!W) {
      SaveScreen("failed-" + Step + ".png");
      ADD_FAILURE() << Step << ": no main window; mapped: " << X->MappedTitles() << " exit " << P.ExitCode();
    }
    return W;
  }

  std::string Root;
  std::unique_ptr<lmrtest::TXvfb> Server;
  std::unique_ptr<TXConnection> X;
  std::vector<std::unique_ptr<TProgram>> Programs;
};

TEST_F(FirstRun, TheProgramStartsWithItsScheduleAndEndsWhenItsWindowIsClosed) {
  // The first start on the fresh root makes the "Default" profile; the close message ends it.
  {
    TProgram& Maker = Start({});
    const Window Main = WaitMainWindow(Maker, "profile-start");
    ASSERT_NE(Main, 0u);
    X->SendDeleteWindow(Main);
    ASSERT_EQ(Maker.WaitExit(kDeadline), 0);
  }
  ASSERT_EQ(lmrtest::RunSelf("FirstRunFixture.DISABLED_Write", {{kRootVariable, Root}, {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
                             {}),
            0);
  const std::string Schedule = Root + "/" + kScheduleName;
  ASSERT_TRUE(fs::exists(Schedule));
  // The slides the live output should show, rendered by a show controller alone before the
  // program runs on the root again.
  for (const auto& L : kLiveSongs) fs::remove(OutputDir() / (std::string(L.Picture) + "-reference.png"));
  ASSERT_EQ(lmrtest::RunSelf("FirstRunReference.DISABLED_Render",
                             {{kRootVariable, Root},
                              {kReferenceVariable, OutputDir().string()},
                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                              {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"}},
                             {}),
            0);

  TProgram& First = Start({Schedule});
  const Window Main = WaitMainWindow(First, "schedule-start");
  ASSERT_NE(Main, 0u);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return X->Geometry(Main) == TGeometry{kMainLeft, kMainTop, kMainWidth, kMainHeight}; },
                                 kDeadline, 50ms))
      << Str(X->Geometry(Main));
  bool Painted = false;
  const TPicture Opened = X->WaitPainted(Main, Painted);
  EXPECT_TRUE(Painted);
  Save(Opened, "main-window-opened.png");

  // The song list has its rows and the first one's preview once the window holds still.
  TPicture Loaded = Opened;
  EXPECT_TRUE(lmrtest::WaitUntil(
      [&] {
        std::this_thread::sleep_for(1500ms);
        const TPicture Now = X->Capture(Main);
        const bool Still = Now == Loaded;
        Loaded = Now;
        return Still;
      },
      kDeadline, 0ms));

  // A click on the second song's row previews it in the main window.
  Xdo({"mousemove", std::to_string(kMainLeft + kSongRow2X), std::to_string(kMainTop + kSongRow2Y)});
  Xdo({"click", "1"});
  bool Previewed = false;
  const TPicture Preview = X->WaitChanged(Main, Loaded, Previewed);
  Save(Preview, "main-window-preview.png");
  ASSERT_TRUE(Previewed) << "the song row's click changed nothing";

  // The "&Live" menu's "Show Li&ve Output": the live output shows on its custom rectangle.
  Xdo({"mousemove", std::to_string(kMainLeft + kNeutralX), std::to_string(kMainTop + kNeutralY)});
  Xdo({"key", "--clearmodifiers", "alt+l"});
  // The menu's popup is a window of its own: "v" goes to it once it shows.
  bool MenuShown = lmrtest::WaitUntil([&] { return X->Mapped(IsMainTitle).size() == 2; }, kDeadline, 50ms);
  if (!MenuShown) SaveScreen("failed-live-menu-popup.png");
  ASSERT_TRUE(MenuShown) << "mapped: " << X->MappedTitles();
  for (Window W : X->Mapped(IsMainTitle))
    if (W != Main) X->WaitPainted(W, MenuShown);
  EXPECT_TRUE(MenuShown);
  Xdo({"key", "--clearmodifiers", "v"});
  const Window Live = X->WaitMapped([](const std::string& T) { return T == kLiveTitle; });
  if (!Live) SaveScreen("failed-live-menu.png");
  ASSERT_NE(Live, 0u) << "mapped: " << X->MappedTitles();
  EXPECT_TRUE(lmrtest::WaitUntil(
      [&] { return X->Geometry(Live) == TGeometry{kLiveLeft, kLiveTop, kLiveWidth, kLiveHeight}; }, kDeadline, 50ms))
      << Str(X->Geometry(Live));
  bool LivePainted = false;
  const TPicture Shown = X->WaitPainted(Live, LivePainted);
  Save(Shown, "live-output-shown.png");
  Save(X->Capture(Main), "main-window-live-shown.png");

  // Enter sends the previewed song live; Down and Enter the next song of the list.
  const struct {
    std::vector<std::string> Keys;
    std::string Picture;  // kLiveSongs' name of the song it shows
    int64_t Logged;       // songs shown live by then
  } Steps[] = {{{"Return"}, kLiveSongs[0].Picture, 1}, {{"Down", "Return"}, kLiveSongs[1].Picture, 2}};
  TPicture Before = Shown;
  std::vector<TPicture> Slides;
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Picture);
    std::vector<std::string> Keys{"key", "--clearmodifiers", "--delay", "200"};
    Keys.insert(Keys.end(), Step.Keys.begin(), Step.Keys.end());
    Xdo(Keys);
    bool Changed = false;
    const TPicture Now = X->WaitChanged(Live, Before, Changed);
    Save(Now, Step.Picture + ".png");
    ASSERT_TRUE(Changed) << "the live output did not change";
    // The live window shows the reference render of the same slide. Both are the same size
    // (the output is the window's size: the grab is not scaled), drawn by the same renderer
    // on llvmpipe with the same pinned fonts, and on this set-up they are equal. The margin of
    // 2 a channel is for what may round differently without being a fault: the program's
    // window copying its swap chain into the X server's 24-bit visual, and the blended edge
    // pixels of the glyphs, their outline and shadow.
    const TPicture Reference = ReadPng(OutputDir() / (Step.Picture + "-reference.png"));
    ASSERT_EQ(Reference.Width, Now.Width) << "no reference render of the same size";
    ASSERT_EQ(Reference.Height, Now.Height);
    const TPictureDifference Diff = Difference(Now, Reference, kReferenceTolerance);
    Save(Diff.Picture, Step.Picture + "-difference.png");
    EXPECT_EQ(Diff.Beyond, 0) << "pixels unlike the reference, first at (" << Diff.FirstX << ", " << Diff.FirstY
                              << "); largest channel distance " << Diff.MaxDistance;
    if (Slides.empty()) Save(X->Capture(Main), "main-window-live.png");
    const TSlideCheck C = CheckSlide(Now, kThemeBackground);
    EXPECT_EQ(C.MarginForeign, 0) << "the margins hold more than the background";
    EXPECT_EQ(C.Foreign, 0) << "a colour of neither the theme's background nor its text, first 0x" << std::hex
                            << C.FirstForeign;
    EXPECT_GT(C.Text, int64_t(Now.Width) * Now.Height / 1000) << "little text colour";
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return LoggedUses(Root, saProject) >= Step.Logged; }, kDeadline, 100ms))
        << LoggedUses(Root, saProject);
    Slides.push_back(Now);
    Before = Now;
  }
  ASSERT_EQ(Slides.size(), 2u);
  EXPECT_NE(Slides[0], Slides[1]);
  EXPECT_EQ(LoggedUses(Root, saProject), 2) << "two songs sent live";

  // A second start with the schedule hands it over and ends at once; the first runs on.
  TProgram& Second = Start({Schedule});
  EXPECT_EQ(Second.WaitExit(kDeadline), 0);
  EXPECT_EQ(First.ExitCode(), -1) << "the first start ended";
  EXPECT_EQ(X->Mapped(IsMainTitle).size(), 1u) << X->MappedTitles();

  // The window manager's close: the program ends with exit code 0 and asks nothing (a
  // question would keep it running).
  X->SendDeleteWindow(Main);
  EXPECT_EQ(First.WaitExit(kDeadline), 0) << "mapped: " << X->MappedTitles();
}

}  // namespace
