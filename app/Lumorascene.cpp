// The main program: checks for a display before anything of Qt exists, then runs the class
// library's host on Qt with the main form.
#include "LmrVersion.h"

#include <QApplication>
#include <QStyleHints>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DisplayProbe.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Linux.h"
#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Clipboard.Linux.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FilterGaussianBlur.h"
#include "KV.FormGeometry.h"
#include "KV.NewTekNDI.h"
#include "KV.NewTekNDISend.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.WordWrapUtils.Linux.h"
#include "KVform.MessageDlg.FMX.h"
#include "KVform.PleaseWait.FMX.h"
#include "LM.Alerts.Front.h"
#include "LM.Color.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Init.FMX.h"
#include "LM.NurseryAlerts.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.ShellForms.Front.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementShape.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Options.FMX.h"
#include "LMframe.PropertyEditor.Item.CheckBox.FMX.h"
#include "LMframe.PropertyEditor.Item.Combo.FMX.h"
#include "LMframe.PropertyEditor.Item.TrackSpin.FMX.h"
#include "OS.Fd.h"
#include "OS.Signals.h"
#include "PresetShapesInstall.h"
#include "ProgramClasses.h"
#include "System.Math.h"
#include "System.Thread.h"
#include "System.Threading.h"

// Read by the leak checker of the address-sanitizer builds: libdbus, which Qt's X11 platform
// loads, keeps what it allocated for the session bus until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  // The tempo-change library of the player's audio, loaded with the program, switches the
  // main thread to flush denormals to zero; every thread of the program starts from this one.
  KeepDenormals();
  // A package save holds every media source it packs open at once.
  (void)OSRaiseOpenFileLimit();
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", LMR_VERSION_STRING);
    return 0;
  }
  // Qt aborts without a display: the user is told what to set instead. Without a chosen
  // platform the program runs on X11 (xcb), also in a Wayland session, since the GPU layer
  // needs X11 window ids.
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  if (!Platform || !*Platform) {
    if (!CanOpenXDisplay()) {
      std::fprintf(stderr, "%s\n", NoDisplayMessage().c_str());
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  SetMainThread();
  // The modules' schema statements, upgrades and form classes.
  InitProgramModules();
  // Platform services and checks that lower layers reach through registrations.
  RegisterCanvasAggPas();
  InitBitmapAggFMX();
  InitWordWrapUtilsLinux();
  InitClipboardLinux();
  InitDragDropLinux();
  InitDatabaseCheck();
  // Shadows and reflections blur on the GPU.
  TkvShowControllerBase::RegisterGaussianBlurCreateMethod(&TkvFilterGaussianBlur::Create);
  // The controllers the model and the loader make for work of their own.
  TkvShowControllerBase::RegisterDefaultCreateMethod(
      []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
  // The rows of the transition property editor, by field type.
  InitPropertyEditorItemCombo();
  InitPropertyEditorItemTrackSpin();
  InitPropertyEditorItemCheckBox();
  RegisterColorPickerWebFolder([] { return GetFileMgr()->WebPath(); });
  // The alert windows the main window opens through its alerts front.
  RegisterAlertWindowsFront();
  // Getting started and the troubleshooting windows the main window opens through its shell front.
  RegisterShellWindowsFront();
  // Options: the options window behind the main window's options front; converted profiles
  // keep an older version's options.
  RegisterOptionsWindow();
  RegisterOldOptionsConversion();
  // The shape modules read the preset shapes from the computer's shapes folder.
  try {
    InstallPresetShapes(ShippedPresetShapesFile(), GetFileMgr()->ShapesPresetFile());
  } catch (const Exception& E) {
    std::fprintf(stderr, "Lumorascene: the preset shapes were not installed: %s\n", UTF16ToUTF8(E.Message()).c_str());
  }
  // The shape elements' presets and default paint style.
  try {
    TkvShapeResource::InitModule();
  } catch (const Exception& E) {
    std::fprintf(stderr, "Lumorascene: the preset shapes were not loaded: %s\n", UTF16ToUTF8(E.Message()).c_str());
  }
  // The shape elements' context menu in the editor.
  TkvShapeResourceData::SetShapeMenuSetupProc(&FillShapeContextMenu);
  // Media decoding asks Loaded() later; a mismatch shows no message here.
  TkvFFmpegDependecies::Load();
  // The network video runtime, when one is installed in "NDI/" beside the program; outputs
  // with network video on get a sender either way (without the runtime it sends nothing).
  InitNDIRuntime();
  TkvPresentationsRenderer::RegisterAirSendCreateMethod(
      [](int32_t Format, const String& SourceName, uint32_t SourceClock) -> Ref<TkvPaintBuffer> {
        Ref<TkvNewTekNDISend> Sender(new TkvNewTekNDISend(Format, SourceName));
        Sender->SetSourceClock(SourceClock);
        return Sender;
      });

  int ExitCode = 0;
  {
    // Qt comes first: the instance check may have to show a warning.
    QApplication App(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumorascene"));
    // Forms and user-interface bitmaps draw with QPainter from here on (text needs the
    // application's font database); safe and local bitmaps keep the software canvas.
    RegisterCanvasQt();
    TPlatformLinux Host;
    // A request to end by signal (SIGTERM, SIGINT) closes the main form on the main thread, as
    // the user would, so that the program ends the way it does then; before the main form
    // exists it ends the application's loop.
    TOSTerminationWatch EndRequests([Tag = &Host](int) {
      TThread::ForceQueue(Tag, [] {
        if (TCommonCustomForm* F = Application()->MainForm())
          F->Close();
        else
          Application()->Terminate();
      });
    });
    // Questions are shown as the program's own dialog while the host is there.
    InitMessageDlgFmx();
    InitPleaseWaitFmx();
    TkvLMInit::Init();
    // False: another instance runs and has what this start was asked for.
    if (TkvLMInit::CanStart()) {
      // A wheel notch scrolls as many lines as the desktop says, also after it changes.
      SetWheelScrollLines(QApplication::wheelScrollLines());
      QObject::connect(QGuiApplication::styleHints(), &QStyleHints::wheelScrollLinesChanged,
                       [](int Lines) { SetWheelScrollLines(Lines); });
      // The nursery lists and the text tags; their timers run on the host's timer service.
      InitAlerts();
      try {
        Application()->SetTitle(u"Lumorascene");
        // The helper connection serves the main program's pipe from here on.
        InitHelperConnection();
        TkvLMInit::PreLoad();
        // The slide transitions: the shipped sources written and compiled into the transitions
        // folder before any output shows.
        GlobalPresentationsTransition();
        // The kit's styles, merged into the active style of every form: its colours and the
        // styles the lists, buttons and edits draw their parts with.
        CreateKitStyleBook(Application());
        CreateKitControlStyleBook(Application());
        // The main window builds itself, loads the start-up profile and becomes the main form.
        TFormLumorasceneMain* MainForm = TFormLumorasceneMain::CreateMainForm(Application());
        Application()->SetMainForm(MainForm);
        // Closing the main form terminates the application, which ends Run.
        Application()->Run();
      } catch (const std::exception& E) {
        const auto* Own = dynamic_cast<const Exception*>(&E);
        const String Message = Own ? Own->Message() : UTF8ToUTF16(E.what());
        std::fprintf(stderr, "Lumorascene: %s\n", UTF16ToUTF8(Message).c_str());
        TkvMessageDlg::kvMessageDlg(Message, mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
        ExitCode = 1;
      }
      // The forms go while the host and Qt are still there, then the transitions they used.
      Application()->DestroyComponents();
      Application()->SetMainForm(nullptr);
      FreeGlobalPresentationsTransition();
      // The running message lists, the nursery lists and the tags, while the timer service is there.
      DeInitAlerts();
    }
    TkvLMInit::DeInit();
    TThread::RemoveQueuedEvents(&Host);
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr);
  }
  // Jobs still closing media files finish before the libraries count as gone.
  TThreadPool::JoinDefault();
  TkvPresentationsRenderer::RegisterAirSendCreateMethod(nullptr);
  FinalizeNDIRuntime();
  TkvFFmpegDependecies::Unload();
  return ExitCode;
}
