#include "OS.X11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace osx11 {

namespace {

struct TConnection {
  // Lock guards everything below and every use of Display.
  std::mutex Lock;
  bool Tried = false;
  Display* Dpy = nullptr;
  bool Shape = false;
  // Set by the error handler while a call runs.
  bool Failed = false;
};

TConnection& Conn() {
  static TConnection* C = new TConnection;  // never closed: the process may use it to the end
  return *C;
}

XErrorHandler PreviousHandler = nullptr;

int TrapError(Display* D, XErrorEvent* E) {
  TConnection& C = Conn();
  // Called inside a call of ours (under C.Lock) for our connection.
  if (D == C.Dpy) {
    C.Failed = true;
    return 0;
  }
  return PreviousHandler ? PreviousHandler(D, E) : 0;
}

// Runs Call(Display) under the lock with errors trapped; false without a display or when an
// X error occurred.
template <typename F>
bool Run(F&& Call) {
  TConnection& C = Conn();
  std::lock_guard<std::mutex> G(C.Lock);
  if (!C.Tried) {
    C.Tried = true;
    const char* Name = std::getenv("DISPLAY");
    if (Name && *Name) C.Dpy = XOpenDisplay(nullptr);
    if (C.Dpy) {
      PreviousHandler = XSetErrorHandler(TrapError);
      int Event = 0, Error = 0;
      C.Shape = XShapeQueryExtension(C.Dpy, &Event, &Error) != 0;
    }
  }
  if (!C.Dpy) return false;
  C.Failed = false;
  const bool Ok = Call(C.Dpy, C);
  XSync(C.Dpy, False);
  return Ok && !C.Failed;
}

Atom AtomOf(Display* D, const std::string& Name) { return XInternAtom(D, Name.c_str(), False); }

std::vector<Atom> AtomList(Display* D, Window W, Atom Property) {
  std::vector<Atom> Out;
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(D, W, Property, 0, 1024, False, XA_ATOM, &Type, &Format, &Count, &After, &Data) == Success &&
      Data) {
    if (Type == XA_ATOM && Format == 32) {
      const auto* A = reinterpret_cast<const unsigned long*>(Data);
      Out.assign(A, A + Count);
    }
    XFree(Data);
  }
  return Out;
}

std::vector<std::string> AtomNames(Display* D, const std::vector<Atom>& Atoms) {
  std::vector<std::string> Out;
  for (Atom A : Atoms) {
    if (char* N = XGetAtomName(D, A)) {
      Out.emplace_back(N);
      XFree(N);
    }
  }
  return Out;
}

}  // namespace

bool Available() {
  return Run([](Display*, TConnection&) { return true; });
}

bool WindowExists(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XWindowAttributes A;
    return XGetWindowAttributes(D, ::Window(Window), &A) != 0;
  });
}

uint32_t WindowProcessId(uint64_t Window) {
  uint32_t Pid = 0;
  if (Window == 0) return 0;
  Run([&](Display* D, TConnection&) {
    Atom Type = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(D, ::Window(Window), AtomOf(D, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &Type, &Format,
                           &Count, &After, &Data) == Success &&
        Data) {
      if (Type == XA_CARDINAL && Format == 32 && Count == 1) Pid = uint32_t(*reinterpret_cast<unsigned long*>(Data));
      XFree(Data);
    }
    return true;
  });
  return Pid;
}

bool SetWindowType(uint64_t Window, const std::string& TypeAtom) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    const unsigned long A = AtomOf(D, TypeAtom);
    XChangeProperty(D, ::Window(Window), AtomOf(D, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&A), 1);
    return true;
  });
}

std::vector<std::string> WindowTypes(uint64_t Window) {
  std::vector<std::string> Out;
  if (Window == 0) return Out;
  Run([&](Display* D, TConnection&) {
    Out = AtomNames(D, AtomList(D, ::Window(Window), AtomOf(D, "_NET_WM_WINDOW_TYPE")));
    return true;
  });
  return Out;
}

bool SetWindowState(uint64_t Window, const std::string& StateAtom, bool On) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    const ::Window W = ::Window(Window);
    const Atom Property = AtomOf(D, "_NET_WM_STATE");
    const Atom State = AtomOf(D, StateAtom);
    std::vector<Atom> List = AtomList(D, W, Property);
    List.erase(std::remove(List.begin(), List.end(), State), List.end());
    if (On) List.push_back(State);
    std::vector<unsigned long> Data(List.begin(), List.end());
    XChangeProperty(D, W, Property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(Data.data()),
                    int(Data.size()));
    // A mapped window's state belongs to the window manager: ask it too.
    XWindowAttributes A;
    if (XGetWindowAttributes(D, W, &A) && A.map_state != IsUnmapped) {
      XEvent E{};
      E.xclient.type = ClientMessage;
      E.xclient.window = W;
      E.xclient.message_type = Property;
      E.xclient.format = 32;
      E.xclient.data.l[0] = On ? 1 : 0;
      E.xclient.data.l[1] = long(State);
      E.xclient.data.l[3] = 1;
      XSendEvent(D, A.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &E);
    }
    return true;
  });
}

std::vector<std::string> WindowStates(uint64_t Window) {
  std::vector<std::string> Out;
  if (Window == 0) return Out;
  Run([&](Display* D, TConnection&) {
    Out = AtomNames(D, AtomList(D, ::Window(Window), AtomOf(D, "_NET_WM_STATE")));
    return true;
  });
  return Out;
}

bool SetEmptyInputShape(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection& C) {
    if (!C.Shape) return false;
    XShapeCombineRectangles(D, ::Window(Window), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    return true;
  });
}

int32_t InputShapeRectangles(uint64_t Window) {
  int32_t Count = -1;
  if (Window == 0) return -1;
  const bool Ok = Run([&](Display* D, TConnection& C) {
    if (!C.Shape) return false;
    int N = 0, Ordering = 0;
    XRectangle* R = XShapeGetRectangles(D, ::Window(Window), ShapeInput, &N, &Ordering);
    if (R) XFree(R);
    Count = N;
    return true;
  });
  return Ok ? Count : -1;
}

bool SetBoundingShape(uint64_t Window, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection& C) {
    if (!C.Shape) return false;
    XRectangle R{short(X), short(Y), uint16_t(std::max(Width, 0)), uint16_t(std::max(Height, 0))};
    const bool Empty = Width <= 0 || Height <= 0;
    XShapeCombineRectangles(D, ::Window(Window), ShapeBounding, 0, 0, Empty ? nullptr : &R, Empty ? 0 : 1, ShapeSet,
                            Unsorted);
    return true;
  });
}

bool ClearBoundingShape(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection& C) {
    if (!C.Shape) return false;
    XShapeCombineMask(D, ::Window(Window), ShapeBounding, 0, 0, 0, ShapeSet);
    return true;
  });
}

bool RaiseWindow(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XRaiseWindow(D, ::Window(Window));
    return true;
  });
}

bool SetCardinalProperty(uint64_t Window, const std::string& Name, uint32_t Value) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    const unsigned long V = Value;
    XChangeProperty(D, ::Window(Window), AtomOf(D, Name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&V), 1);
    return true;
  });
}

bool GetCardinalProperty(uint64_t Window, const std::string& Name, uint32_t& Value) {
  if (Window == 0) return false;
  bool Found = false;
  const bool Ok = Run([&](Display* D, TConnection&) {
    Atom Type = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(D, ::Window(Window), AtomOf(D, Name), 0, 1, False, XA_CARDINAL, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data) {
      if (Type == XA_CARDINAL && Format == 32 && Count == 1) {
        Value = uint32_t(*reinterpret_cast<unsigned long*>(Data));
        Found = true;
      }
      XFree(Data);
    }
    return true;
  });
  return Ok && Found;
}

bool DeleteProperty(uint64_t Window, const std::string& Name) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XDeleteProperty(D, ::Window(Window), AtomOf(D, Name));
    return true;
  });
}

bool MapWindow(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XMapWindow(D, ::Window(Window));
    return true;
  });
}

bool UnmapWindow(uint64_t Window) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XUnmapWindow(D, ::Window(Window));
    return true;
  });
}

bool SetWindowBackground(uint64_t Window, bool Fill, uint32_t Rgb, bool ClearNow) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    const ::Window W = ::Window(Window);
    if (!Fill) {
      XSetWindowBackgroundPixmap(D, W, None);
      return true;
    }
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, W, &A) || !A.visual) return false;
    const Visual* V = A.visual;
    unsigned long Pixel = 0;
    if (V->red_mask && V->green_mask && V->blue_mask) {
      // A true-colour visual: each 8-bit channel scaled into its mask.
      auto Channel = [](unsigned long Mask, uint32_t Value) {
        int Shift = 0;
        while (!((Mask >> Shift) & 1)) ++Shift;
        const unsigned long Max = Mask >> Shift;
        return ((Value * Max + 127) / 255) << Shift;
      };
      Pixel = Channel(V->red_mask, (Rgb >> 16) & 0xFF) | Channel(V->green_mask, (Rgb >> 8) & 0xFF) |
              Channel(V->blue_mask, Rgb & 0xFF);
    } else {
      XColor C{};
      C.red = uint16_t(((Rgb >> 16) & 0xFF) * 257);
      C.green = uint16_t(((Rgb >> 8) & 0xFF) * 257);
      C.blue = uint16_t((Rgb & 0xFF) * 257);
      if (!XAllocColor(D, A.colormap, &C)) return false;
      Pixel = C.pixel;
    }
    XSetWindowBackground(D, W, Pixel);
    if (ClearNow) XClearWindow(D, W);
    return true;
  });
}

bool WindowSize(uint64_t Window, int32_t& Width, int32_t& Height) {
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, ::Window(Window), &A)) return false;
    Width = A.width;
    Height = A.height;
    return true;
  });
}

bool WindowGeometry(uint64_t Window, int32_t& X, int32_t& Y, int32_t& Width, int32_t& Height) {
  X = Y = Width = Height = 0;
  if (Window == 0) return false;
  return Run([&](Display* D, TConnection&) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, ::Window(Window), &A)) return false;
    ::Window Child = 0;
    int RX = 0, RY = 0;
    if (!XTranslateCoordinates(D, ::Window(Window), A.root, 0, 0, &RX, &RY, &Child)) return false;
    X = RX;
    Y = RY;
    Width = A.width;
    Height = A.height;
    return true;
  });
}

uint64_t WindowVisualId(uint64_t Window) {
  if (Window == 0) return 0;
  uint64_t Id = 0;
  const bool Ok = Run([&](Display* D, TConnection&) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, ::Window(Window), &A)) return false;
    Id = XVisualIDFromVisual(A.visual);
    return true;
  });
  return Ok ? Id : 0;
}

bool WindowViewable(uint64_t Window) {
  if (Window == 0) return false;
  bool Viewable = false;
  const bool Ok = Run([&](Display* D, TConnection&) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, ::Window(Window), &A)) return false;
    Viewable = A.map_state == IsViewable;
    return true;
  });
  return Ok && Viewable;
}

bool CompositorRunning() {
  bool Running = false;
  Run([&](Display* D, TConnection&) {
    const std::string Name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(D));
    Running = XGetSelectionOwner(D, AtomOf(D, Name)) != 0;
    return true;
  });
  return Running;
}

}  // namespace osx11
