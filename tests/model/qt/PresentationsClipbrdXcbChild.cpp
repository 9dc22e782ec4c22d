// A child program of the presentation clipboard's X11 tests (Qt reads its platform once per
// process): on the X display of DISPLAY it runs the Qt host's event loop with one clipboard
// access object and answers commands, one a line, on its standard input, each with one line:
//   copy   hands a new presentation (numbered 1, 2, ... in the order made) to the access
//          object for slides; answers "copied <token> <taken 0|1> <freed>": the token its own
//          reading of the clipboard finds, whether the caller's pointer was taken, and how
//          many copies have been freed so far
//   valid  answers "valid <0|1> <number of the held copy, 0 for none>"
//   fresh  a new access object's answer, "fresh <0|1>"
//   read   what the program's clipboard offers under our format: "read <0|1> <text>", whether
//          the format is there and its text
//   quit   ends the program
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FMX.Platform.Linux.h"
#include "KV.Clipboard.Linux.h"
#include "KV.Globals.h"
#include "LM.Presentations.h"
#include "LM.PresentationsClipbrd.h"

// Read by the leak checker of the address-sanitizer builds: libdbus, which Qt's X11 platform
// loads, keeps what it allocated for the session bus until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

int FreedCopies = 0;

class TNumberedPresentation : public TkvPresentation {
 public:
  explicit TNumberedPresentation(int ANumber) : TkvPresentation(nullptr, ptPresentation), Number(ANumber) {}
  ~TNumberedPresentation() override { ++FreedCopies; }
  const int Number;
};

void Answer(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication App(argc, argv);
  InitClipboardLinux();
  {
    TPlatformLinux Host;
    TkvPresentationClipboardAccess Access;
    int Made = 0;
    std::string Pending;
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&Input, &QSocketNotifier::activated, [&] {
      char Buf[256];
      const ssize_t N = read(STDIN_FILENO, Buf, sizeof Buf);
      if (N <= 0) {
        QCoreApplication::quit();
        return;
      }
      Pending.append(Buf, size_t(N));
      for (size_t End; (End = Pending.find('\n')) != std::string::npos;) {
        const std::string Command = Pending.substr(0, End);
        Pending.erase(0, End + 1);
        if (Command == "copy") {
          std::unique_ptr<TkvPresentation> Copy = std::make_unique<TNumberedPresentation>(++Made);
          Access.TakeAndCopy(Copy, piSelectedSlides);
          String Token;
          if (Ref<IkvClipboard> C = TkvClipboard::Create()) Token = C->GetAsString(ClipboardFormatPresentationData());
          Answer("copied " + UTF16ToUTF8(Token) + " " + (Copy ? "0 " : "1 ") + std::to_string(FreedCopies));
        } else if (Command == "valid") {
          const auto* Held = static_cast<TNumberedPresentation*>(Access.PresentationRef());
          Answer(std::string("valid ") + (Access.ValidPaste() ? "1 " : "0 ") + std::to_string(Held ? Held->Number : 0));
        } else if (Command == "fresh") {
          TkvPresentationClipboardAccess Fresh;
          Answer(std::string("fresh ") + (Fresh.ValidPaste() ? "1" : "0"));
        } else if (Command == "read") {
          bool There = false;
          String Text;
          if (Ref<IkvClipboard> C = TkvClipboard::Create()) {
            There = C->IsValidType(ClipboardFormatPresentationData());
            Text = C->GetAsString(ClipboardFormatPresentationData());
          }
          Answer(std::string("read ") + (There ? "1 " : "0 ") + UTF16ToUTF8(Text));
        } else if (Command == "quit") {
          QCoreApplication::quit();
        } else {
          Answer("unknown");
        }
      }
    });
    Answer("ready");
    App.exec();
  }
  return 0;
}
