// The editor of a label's keyboard shortcuts: one row per stored hot-key text ("C-67" for
// Ctrl+C, "36" for Home; see KV.MenuUtils.FMX), built from a key string (the texts joined
// with ","), each row with a remove button. The list hands the rows back as a key string
// again, without repeats.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvFrameListItemButton;
class TkvHeader;
class TkvHeaderColumn;
class TkvSpeedButton;
class TText;
class TFrame_ShortCutList;

// One row: a button whose look shows the key's display text ("text_keycode") and holds the
// remove button ("button_remove").
class TFrame_ShortCutItem : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_ShortCutItem() override;
  // A row (from its stream) owned by AOwner for the hot-key text, named "ShortCutItem" and a
  // process-wide running number, which is also its main button's mouse group.
  static TFrame_ShortCutItem* Create(TComponent* AOwner, const String& AKeyCode);

  const String& KeyCode() const noexcept { return FKeyCode; }
  void SetKeyCode(const String& Value);
  TText* TextKeyCode() const noexcept { return FTextKeyCode; }
  TkvSpeedButton* ButtonRemove() const noexcept { return FButtonRemove; }

  void Button_MainApplyStyleLookup(TObject* Sender);
  // Queues the row's destruction to the main thread: it is freed once the click is over.
  void ButtonRemoveClick(TObject* Sender);

  TkvFrameListItemButton* Button_Main = nullptr;

 protected:
  void Loaded() override;

 private:
  void ShowKeyCode();

  String FKeyCode;
  TText* FTextKeyCode = nullptr;
  TkvSpeedButton* FButtonRemove = nullptr;
};

class TFrame_FrameListShortCut : public TkvScrollList<TFrame_ShortCutItem> {
 public:
  using TkvScrollList<TFrame_ShortCutItem>::TkvScrollList;

  TFrame_ShortCutList* FParentFrame = nullptr;

 protected:
  void DoAddItems() override;
};

class TFrame_ShortCutList : public TFrame {
 public:
  using TFrame::TFrame;
  // The list frame (from its stream) owned by AOwner, with no rows.
  static TFrame_ShortCutList* Create(TComponent* AOwner);

  // The rows' hot-key texts in list order, each once (the first of entries equal but for
  // case stays), joined with ","; "" without rows.
  String KeyString();
  // A new value rebuilds the rows: one per ","-separated entry (empty entries too); none for
  // "".
  void SetKeyString(const String& Value);
  // Appends a row.
  void AddItem(const String& KeyCode);

  void HeaderControlResize(TObject* Sender);

  TFrame_FrameListShortCut* FrameList() const noexcept { return FFrameList; }

  TkvHeader* HeaderControl = nullptr;
  TkvHeaderColumn* hc_ShortCut = nullptr;
  TkvHeaderColumn* hc_Remove = nullptr;

 protected:
  void Loaded() override;

 private:
  friend class TFrame_FrameListShortCut;
  void AddItems();

  TFrame_FrameListShortCut* FFrameList = nullptr;
  String FKeyString;
};

// Registers the list's classes and streams, once.
void RegisterLMframeShortCutListClasses();
