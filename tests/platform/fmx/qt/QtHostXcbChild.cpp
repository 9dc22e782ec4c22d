// A child program of the xcb tests (Qt reads its platform once, so the tests of the X11
// platform run in processes of their own): on the X display of DISPLAY it shows a form of
// 320 × 240 with a native surface over a control that fills its client area, prints
// "<surface id> <host window id> <client width> <client height>" and waits for a line on
// its standard input before it ends.
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Linux.h"

// Read by the leak checker of the address-sanitizer builds: libdbus, which Qt's X11 platform
// loads, keeps what it allocated for the session bus until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication App(argc, argv);
  int rc = 0;
  {
    TPlatformLinux Host;
    auto* Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    Form->SetBoundsF(20, 20, 320, 240);
    auto* Panel = new TLayout(Form);
    Panel->SetAlign(TAlignLayout::Client);
    Panel->SetParent(Form);
    Form->Show();
    auto* W = static_cast<QWidget*>(Host.HostWidget(Form));
    while (!W->windowHandle() || !W->windowHandle()->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Ref<IFMXNativeSurfaceService> S = TPlatformServices::Current().GetPlatformService<IFMXNativeSurfaceService>();
    Ref<INativeSurface> Surface = S->CreateSurfaceOver(Panel);
    Surface->SetVisible(true);
    for (int I = 0; I < 20; ++I) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const TSizeF C = Form->ClientSize();
    std::printf("%llu %llu %d %d\n", static_cast<unsigned long long>(Surface->GetX11WindowId()),
                static_cast<unsigned long long>(W->winId()), int(C.cx), int(C.cy));
    std::fflush(stdout);
    std::string Line;
    std::getline(std::cin, Line);
    if (Surface->GetX11WindowId() == 0) rc = 2;
    Surface = nullptr;
    delete Form;
  }
  return rc;
}
