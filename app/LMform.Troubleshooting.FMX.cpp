/*
 * Adds a log view and its copy commands to a form whose other controls come from a stream. Loaded
 * looks up the streamed controls, builds the rest through BuildLog and fills the edit through
 * FormCreate. The text comes from the virtual LogText, so a derived window can change the log and
 * keep everything else. The copy actions keep no state of their own: they ask the edit whether
 * copying is possible.
 */
#include "LMform.Troubleshooting.FMX.h"

#include "FMX.Forms.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "LmrStreams_app_startup.h"

namespace {

constexpr int32_t kClientWidth = 424;

// The form owns the action and frees it with itself.
TCustomAction* AddAction(TForm_Troubleshooting* F, const String& Name, const String& Caption) {
  auto* A = new TCustomAction(F);
  A->SetName(Name);
  A->SetCaption(Caption);
  return A;
}

// The item takes its caption, enabled state and click from the action, so none of them is set
// here.
void AddMenuItem(TForm_Troubleshooting* F, TPopupMenu* Menu, const String& Name, TCustomAction* Action) {
  auto* Item = new TMenuItem(F);
  Item->SetName(Name);
  Item->SetParent(Menu);
  Item->SetAction(Action);
}

}  // namespace

// FindComponent finds the controls only once the stream has been read. A name that is absent, or
// belongs to another class, leaves the field nullptr. BuildLog must run before FormCreate, which
// writes into the edit built there.
void TForm_Troubleshooting::Loaded() {
  TForm_BaseButtons::Loaded();
  Label_Heading = dynamic_cast<TkvLabel*>(FindComponent(u"Label_Heading"));
  Button_Close = dynamic_cast<TkvButton*>(FindComponent(u"Button_Close"));
  BuildLog();
  SetClientWidth(kClientWidth);
  // The height is virtual: 332 here, or whatever a derived window returns.
  SetClientHeight(DesignClientHeight());
  FormCreate();
}

void TForm_Troubleshooting::CreateHandle() {
  TForm_BaseButtons::CreateHandle();
  // Until now the bounds were the client area; the window adds its frame.
  SetClientWidth(kClientWidth);
  SetClientHeight(DesignClientHeight());
}

void TForm_Troubleshooting::DoShow() {
  TForm_BaseButtons::DoShow();
  // The window's frame is known once it shows.
  SetClientWidth(kClientWidth);
  SetClientHeight(DesignClientHeight());
}

void TForm_Troubleshooting::BuildLog() {
  Action_CopySelected = AddAction(this, u"Action_CopySelected", u"&Copy");
  Action_CopySelected->OnExecute = [this](TObject* S) { Action_CopySelectedExecute(S); };
  Action_CopySelected->OnUpdate = [this](TObject* S) { Action_CopySelectedUpdate(S); };
  Action_CopyAll = AddAction(this, u"Action_CopyAll", u"Copy &All");
  Action_CopyAll->OnExecute = [this](TObject* S) { Action_CopyAllExecute(S); };
  Action_CopyAll->OnUpdate = [this](TObject* S) { Action_CopyAllUpdate(S); };

  PopupMenu_Log = new TPopupMenu(this);
  PopupMenu_Log->SetName(u"PopupMenu_Log");
  AddMenuItem(this, PopupMenu_Log, u"MenuItem_CopySelected", Action_CopySelected);
  AddMenuItem(this, PopupMenu_Log, u"MenuItem_CopyAll", Action_CopyAll);
  // The menu follows the edit's state each time it opens.
  PopupMenu_Log->OnPopup = [this](TObject*) {
    Action_CopySelected->Update();
    Action_CopyAll->Update();
  };

  RichEdit_Log = new TkvRichEdit(this);
  RichEdit_Log->SetName(u"RichEdit_Log");
  RichEdit_Log->SetParent(Layout_Content);
  RichEdit_Log->SetAlign(TAlignLayout::Client);
  RichEdit_Log->SetReadOnly(true);
  RichEdit_Log->SetPopupMenu(PopupMenu_Log);
}

String TForm_Troubleshooting::LogText() { return TroubleshootingLog().GetText(); }

// Takes a snapshot: lines logged later do not show until this is called again.
void TForm_Troubleshooting::FormCreate() { RichEdit_Log->SetText(LogText()); }

void TForm_Troubleshooting::Action_CopySelectedExecute(TObject*) { RichEdit_Log->Copy(); }

void TForm_Troubleshooting::Action_CopySelectedUpdate(TObject*) {
  Action_CopySelected->SetEnabled(RichEdit_Log->CanCopy());
}

void TForm_Troubleshooting::Action_CopyAllExecute(TObject*) { RichEdit_Log->CopyAll(); }

void TForm_Troubleshooting::Action_CopyAllUpdate(TObject*) { Action_CopyAll->SetEnabled(RichEdit_Log->CanCopyAll()); }

// Done is set before the work, so repeated calls, such as those from derived windows'
// registration, return at once. The control classes are registered too, because a form stream can
// create only classes that the registry knows.
void RegisterLMformTroubleshootingClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterFmxMenusClasses();
  RegisterActionClasses();
  RegisterRichEditClasses();
  RegisterClass<TForm_Troubleshooting>(u"TForm_Troubleshooting");
}
