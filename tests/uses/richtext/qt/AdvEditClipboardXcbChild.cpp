// A child program of the editor clipboard's X11 tests (Qt reads its platform once per process):
// on the X display of DISPLAY it runs the Qt host's event loop with an editor of one paragraph
// and answers commands, one a line, on its standard input, each with one line:
//   copy             selects all the text and copies it; answers "copied <RTF> <text>"
//   read | readplain GetClipboardText (readplain forces plain text); answers "rtf <text>" or
//                    "text <text>"
//   paste | pasteplain
//                    pastes (pasteplain: as plain text) into a new editor holding "Hello" with
//                    the caret after the "H", on an undo stack; answers "pasted <text> <italic>
//                    <caption>": the text with "|" for each paragraph end, "i" or "-" for each
//                    of its characters by whether it is italic, the undo step's caption
//   quit             ends the program
// Texts go out as hexadecimal UTF-8, so that any character fits on the line.
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../AdvEditUndoHost.h"
#include "FMX.Platform.Linux.h"
#include "KV.AdvEditClipboard.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "KV.Clipboard.Linux.h"

// Read by the leak checker of the address-sanitizer builds: libdbus, which Qt's X11 platform
// loads, keeps what it allocated for the session bus until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::string Hex(const String& S) {
  static const char* Digits = "0123456789abcdef";
  std::string Out;
  for (unsigned char C : UTF16ToUTF8(S)) {
    Out.push_back(Digits[C >> 4]);
    Out.push_back(Digits[C & 15]);
  }
  return Out.empty() ? "-" : Out;
}

// An editor of its own for each paste.
struct TPasteEditor {
  aetest::TUndoHost Host;
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;

  TPasteEditor() {
    TaeTextAttributes A;
    A.SetFont(u"Liberation Sans");
    A.SetSize(12);
    TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
    P->AppendText(u"Hello", &A, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(A);
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
    Host.Add(Manager);
    Manager.SetSelection(2, 0);
  }
  std::string Answer() const {
    String Text;
    std::string Italic;
    for (int32_t K = 0; K < Doc.ParagraphCount(); ++K) Text += Doc.Paragraphs(K)->TextNoObjs();
    for (size_t K = 0; K < Text.size(); ++K) {
      const TaeTextAttributes* A = Doc.GetAttributesAtPos(int32_t(K) + 1);
      Italic.push_back(A && A->IsItalic() ? 'i' : '-');
      if (Text[K] == u'\u2029') Text[K] = u'|';
    }
    return "pasted " + Hex(Text) + " " + Italic + " " + Hex(Host.Stack->UndoCaption());
  }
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
    TaeTextData Doc;
    TaeTextAttributes A;
    A.SetFont(u"Liberation Sans");
    A.SetSize(12);
    TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
    P->AppendText(u"Amazing grace ♪ 主", &A, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(A);
    TaeTextFormatterWin Formatter;
    Formatter.Format(Doc, 1000.0f);
    TaeInputManager Manager;
    Manager.Attach(&Doc, &Formatter, false);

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
          Manager.SetSelection(1, Doc.TextLength() - 1);
          String Rtf, Unicode, Plain;
          Manager.GetSelectedTexts(Rtf, Unicode, Plain, false);
          Manager.Copy();
          Answer("copied " + Hex(Rtf) + " " + Hex(Plain));
        } else if (Command == "read" || Command == "readplain") {
          bool IsRTF = false;
          const String Text = TaeAdvEditClipboard::GetClipboardText(Command == "readplain", IsRTF);
          Answer(std::string(IsRTF ? "rtf " : "text ") + Hex(Text));
        } else if (Command == "paste" || Command == "pasteplain") {
          TPasteEditor E;
          E.Manager.Paste(Command == "paste" ? pfInternal : pfPlain);
          Answer(E.Answer());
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
