// The host and the program on a real X server (Xvfb), each in a child process of its own:
// Qt reads its platform once per process, and these tests need xcb where the others run on
// the offscreen platform. Xlib only here (no Qt header), as in the program's own display probe.
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Status) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A child process with its standard input, output and error on pipes.
struct TChild {
  pid_t Pid = -1;
  int In = -1, Out = -1, Err = -1;
  std::optional<int> Exit;

  // Env: variables to set ("" unsets).
  static TChild Start(const std::vector<std::string>& Argv, const std::map<std::string, std::string>& Env) {
    int I[2], O[2], E[2];
    EXPECT_EQ(pipe2(I, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(O, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(E, O_CLOEXEC), 0);
    TChild C;
    C.Pid = fork();
    if (C.Pid == 0) {
      dup2(I[0], 0);
      dup2(O[1], 1);
      dup2(E[1], 2);
      for (const auto& [K, V] : Env) {
        if (V.empty())
          unsetenv(K.c_str());
        else
          setenv(K.c_str(), V.c_str(), 1);
      }
      std::vector<char*> A;
      for (const std::string& S : Argv) A.push_back(const_cast<char*>(S.c_str()));
      A.push_back(nullptr);
      execv(A[0], A.data());
      _exit(127);
    }
    close(I[0]);
    close(O[1]);
    close(E[1]);
    C.In = I[1];
    C.Out = O[0];
    C.Err = E[0];
    return C;
  }

  // The exit code, 128 + the signal when killed; nullopt when it is still running after TimeoutMs.
  std::optional<int> Wait(int TimeoutMs = 30000) {
    if (Exit) return Exit;
    const auto End = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    while (TClock::now() < End) {
      int S = 0;
      if (waitpid(Pid, &S, WNOHANG) == Pid) {
        Exit = WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
        return Exit;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  // Reads Fd until a newline (or its end); empty after TimeoutMs.
  static std::string ReadLine(int Fd, int TimeoutMs = 30000) {
    std::string Line;
    pollfd P{Fd, POLLIN, 0};
    while (poll(&P, 1, TimeoutMs) == 1) {
      char C;
      if (read(Fd, &C, 1) != 1 || C == '\n') break;
      Line.push_back(C);
    }
    return Line;
  }

  static std::string ReadAll(int Fd) {
    std::string S;
    char Buf[4096];
    ssize_t N;
    while ((N = read(Fd, Buf, sizeof Buf)) > 0) S.append(Buf, size_t(N));
    return S;
  }

  void Stop() {
    if (Pid > 0 && !Exit) {
      kill(Pid, SIGKILL);
      Wait();
    }
    for (int* Fd : {&In, &Out, &Err})
      if (*Fd >= 0) {
        close(*Fd);
        *Fd = -1;
      }
  }
};

// An Xvfb of its own on a free display number, and an Xlib connection to it.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int P[2];
    ASSERT_EQ(pipe(P), 0);
    FServer.Pid = fork();
    if (FServer.Pid == 0) {
      close(P[0]);
      const std::string Fd = std::to_string(P[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(P[1]);
    const std::string Number = TChild::ReadLine(P[0]);
    close(P[0]);
    ASSERT_FALSE(Number.empty()) << "Xvfb did not start";
    DisplayName = ":" + Number;
    X = XOpenDisplay(DisplayName.c_str());
    ASSERT_NE(X, nullptr);
    // A window the program destroys between the tree's listing and a question about it (Qt
    // makes and drops windows of its own while it starts) answers BadWindow: the question then
    // fails, where Xlib's default handler would end the test process.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  void TearDown() override {
    if (X) XCloseDisplay(X);
    FServer.Stop();
  }

  // The top-level windows (children of the root, as there is no window manager) named Name.
  std::vector<Window> WindowsNamed(const std::string& Name) {
    std::vector<Window> Out;
    Window Root, Parent, *Kids = nullptr;
    unsigned N = 0;
    if (!XQueryTree(X, DefaultRootWindow(X), &Root, &Parent, &Kids, &N)) return Out;
    for (unsigned I = 0; I < N; ++I) {
      char* WName = nullptr;
      if (XFetchName(X, Kids[I], &WName) && WName) {
        // The name itself, or the name, " - " and more: the program's main window adds the
        // active profile's name to its title.
        const std::string Title = WName;
        if (Title == Name || Title.rfind(Name + " - ", 0) == 0) Out.push_back(Kids[I]);
        XFree(WName);
      }
    }
    if (Kids) XFree(Kids);
    return Out;
  }

  bool Viewable(Window W) {
    XWindowAttributes A;
    return XGetWindowAttributes(X, W, &A) && A.map_state == IsViewable;
  }

  // The root window's picture as a PNG in the build folder, for a person to look at.
  void Screenshot(const std::string& FileName) {
    const int W = DisplayWidth(X, DefaultScreen(X)), H = DisplayHeight(X, DefaultScreen(X));
    XImage* Img = XGetImage(X, DefaultRootWindow(X), 0, 0, unsigned(W), unsigned(H), AllPlanes, ZPixmap);
    ASSERT_NE(Img, nullptr);
    std::vector<uint8_t> Bgra(size_t(W) * size_t(H) * 4);
    for (int Y = 0; Y < H; ++Y)
      for (int XP = 0; XP < W; ++XP) {
        const unsigned long P = XGetPixel(Img, XP, Y);
        uint8_t* D = &Bgra[(size_t(Y) * size_t(W) + size_t(XP)) * 4];
        D[0] = uint8_t(P & 0xFF);
        D[1] = uint8_t((P >> 8) & 0xFF);
        D[2] = uint8_t((P >> 16) & 0xFF);
        D[3] = 0xFF;
      }
    XDestroyImage(Img);
    png_image Png{};
    Png.version = PNG_IMAGE_VERSION;
    Png.width = png_uint_32(W);
    Png.height = png_uint_32(H);
    Png.format = PNG_FORMAT_BGRA;
    const std::string Path = std::string(LMR_TEST_BINARY_DIR) + "/" + FileName;
    EXPECT_TRUE(png_image_write_to_file(&Png, Path.c_str(), 0, Bgra.data(), 0, nullptr)) << Path;
  }

  std::string DisplayName;
  Display* X = nullptr;

 private:
  TChild FServer;
};

TEST(QtHostProgram, WithoutADisplayItSaysWhatToSetAndExits1) {
  struct TCase {
    const char* What;
    std::map<std::string, std::string> Env;
  };
  const std::vector<TCase> Cases = {
      {"no DISPLAY", {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}}},
      {"a display nobody serves", {{"DISPLAY", ":187"}, {"QT_QPA_PLATFORM", ""}}},
  };
  for (const TCase& C : Cases) {
    TChild P = TChild::Start({LMR_PROGRAM}, C.Env);
    close(P.In);
    P.In = -1;
    const std::string Err = TChild::ReadAll(P.Err);
    EXPECT_EQ(P.Wait(), 1) << C.What << ": " << Err;
    EXPECT_NE(Err.find("DISPLAY"), std::string::npos) << C.What << ": " << Err;
    EXPECT_NE(Err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << C.What << ": " << Err;
    P.Stop();
  }
}

TEST_F(XvfbTest, TheProgramsWindowAppearsAndWmDeleteWindowEndsItWith0) {
  TChild P = TChild::Start({LMR_PROGRAM}, {{"DISPLAY", DisplayName}, {"QT_QPA_PLATFORM", ""}});
  // The main window among the program's windows of that name (Qt keeps unmapped ones of its own).
  Window Main = 0;
  const auto End = TClock::now() + std::chrono::seconds(30);
  while (TClock::now() < End && !Main) {
    for (Window W : WindowsNamed("Lumorascene"))
      if (Viewable(W)) Main = W;
    if (!Main) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(Main, Window(0)) << "no window named Lumorascene is shown";
  XWindowAttributes A;
  ASSERT_TRUE(XGetWindowAttributes(X, Main, &A));
  // The test process's root is fresh: no saved rectangle, so the main window's defaults.
  EXPECT_EQ(A.width, 800);
  EXPECT_EQ(A.height, 600);
  EXPECT_EQ(A.x, 0);
  EXPECT_EQ(A.y, 0);
  // Its first paint has been asked for by now; the picture is for a person, not compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot("qt_host_main_window.png");

  // What a window manager sends when the user closes the window.
  XEvent E{};
  E.xclient.type = ClientMessage;
  E.xclient.window = Main;
  E.xclient.message_type = XInternAtom(X, "WM_PROTOCOLS", False);
  E.xclient.format = 32;
  E.xclient.data.l[0] = long(XInternAtom(X, "WM_DELETE_WINDOW", False));
  E.xclient.data.l[1] = CurrentTime;
  ASSERT_TRUE(XSendEvent(X, Main, False, NoEventMask, &E));
  XFlush(X);
  EXPECT_EQ(P.Wait(), 0) << TChild::ReadAll(P.Err);
  P.Stop();
}

TEST_F(XvfbTest, ANativeSurfaceIsAMappedChildOfTheHostOfItsSize) {
  TChild P = TChild::Start({LMR_QT_XCB_CHILD}, {{"DISPLAY", DisplayName}});
  std::istringstream Line(TChild::ReadLine(P.Out));
  unsigned long long SurfaceId = 0, HostId = 0;
  int Width = 0, Height = 0;
  Line >> SurfaceId >> HostId >> Width >> Height;
  ASSERT_NE(SurfaceId, 0u) << "the child printed no ids";
  // The child's requests go over its own connection: the server may take up this one's
  // question before the child's map.
  XWindowAttributes A{};
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(XGetWindowAttributes(X, Window(SurfaceId), &A) && A.map_state == IsViewable) &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(A.map_state, IsViewable);
  EXPECT_EQ(A.width, Width);
  EXPECT_EQ(A.height, Height);
  EXPECT_EQ(Width, 320);
  EXPECT_EQ(Height, 240);
  // The host's window is among its ancestors.
  bool UnderHost = false;
  for (Window W = Window(SurfaceId); W && W != DefaultRootWindow(X);) {
    Window Root, Parent, *Kids = nullptr;
    unsigned N = 0;
    if (!XQueryTree(X, W, &Root, &Parent, &Kids, &N)) break;
    if (Kids) XFree(Kids);
    if (Parent == Window(HostId)) UnderHost = true;
    W = Parent;
  }
  EXPECT_TRUE(UnderHost);
  ASSERT_EQ(write(P.In, "\n", 1), 1);
  EXPECT_EQ(P.Wait(), 0) << TChild::ReadAll(P.Err);
  P.Stop();
}

}  // namespace
