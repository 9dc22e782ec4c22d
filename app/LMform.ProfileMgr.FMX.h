// TForm_ProfileMgr: the profile manager ("Profile Editor"): the profiles in the list (the
// active one marked), the selected one's name, folder and options set beside it, and New,
// Edit..., Switch To and Delete. The list's marks change while the window is open; the
// program switches profile once, when it closes (to the profile marked active, when that is
// not the active one or when the active profile was changed).
//
// ShowProfileManagerDialog: the window shown modally over Owner and freed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KV.MsgHandler.h"
#include "LMform.BaseItemsEditor.FMX.h"

class TkvButton;
class TkvLabel;
class TkvProfileSelector;
class TForm_ProfileEdit;

// The message the window posts itself to show a folder in the file manager.
inline constexpr uint32_t LM_PROFILEMGR_OPEN_FILE_LOCATION = 36917;

class TForm_ProfileMgr : public TForm_BaseItemsEditor {
 public:
  using TForm_BaseItemsEditor::TForm_BaseItemsEditor;
  // Removes the window's message handle.
  ~TForm_ProfileMgr() override;

  void FormCreate(TObject* Sender);
  // Switches to the profile marked active when it differs from the active one or FChanged.
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button_EditClick(TObject* Sender);
  void Button_SwitchToClick(TObject* Sender);
  void Button_CloseClick(TObject* Sender);
  void Label_LocationClick(TObject* Sender);
  void ProfileSelectorSelChange(TObject* Sender);
  void ProfileSelectorDBLClick(TObject* Sender);
  void SpeedButton_AddProfileClick(TObject* Sender);
  void SpeedButton_DeleteProfileClick(TObject* Sender);
  // Opens the editor modally with the values given; on OK the list refreshes and the marks
  // follow the edit.
  void EditProfile(bool Adding, const String& Name, const String& Location, const String& Options,
                   const String& LocaleName);

  // The full folder of the profile shown (what Label_Location shortens).
  const String& LocationHint() const noexcept { return FLocationHint; }
  // The sort-order language of the profile shown: its wanted one, else its library's own.
  const String& ProfileLocaleName() const noexcept { return FProfileLocaleName; }
  bool Changed() const noexcept { return FChanged; }
  // The folder last handed to the file manager (message 36917).
  const String& OpenFileLocation() const noexcept { return FOpenFileLocation; }

  TkvProfileSelector* ProfileSelector = nullptr;
  TkvLabel* Label_NameCaption = nullptr;
  TkvLabel* Label_Name = nullptr;
  TkvLabel* Label_LocationCaption = nullptr;
  TkvLabel* Label_Location = nullptr;
  TkvLabel* Label_OptionNameCaption = nullptr;
  TkvLabel* Label_OptionName = nullptr;
  TkvButton* Button_SwitchTo = nullptr;
  TkvButton* Button_Edit = nullptr;
  TkvButton* Button_AddProfile = nullptr;

 protected:
  void Loaded() override;

 private:
  void BuildControls();
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);

  bool FChanged = false;
  String FProfileLocaleName;
  Ref<IkvMsgHandle> FMsgHandle;
  String FOpenFileLocation;
  String FLocationHint;
};

// Shows the profile manager modally over Owner and frees it; true once it was shown.
bool ShowProfileManagerDialog(TComponent* Owner);

// Registers TForm_ProfileMgr and the controls it uses, once.
void RegisterLMformProfileMgrClasses();
