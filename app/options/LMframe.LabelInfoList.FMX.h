// The editor of the program's song-part labels (CHORUS, VERSE, ...): one row per label of
// the global label set with its name, its background and text colours for the interface
// colour in effect, and its shortcuts. The rows are filled once, from the set as it is
// then; nothing reaches the set until SaveList, which replaces the set's labels in one step
// by those of the rows (rows without a name dropped, a later row of the same name winning).
// Under one interface colour only that colour's pair of a label is taken from its row; the
// other pair keeps the stored values, or, for a new label, is the same pair (dark) or
// derived from it (light).
//
// Names are upper-cased in the user's locale (ICU, the locale the locale services read from
// the environment), so "i" becomes "İ" under Turkish.
//
// Main thread only; SaveList replaces the set under its lock, so readers on other threads
// see either the old labels or the new.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.Classes.h"
#include "System.UITypes.h"
#include "System.h"

class TkvColorCombo;
class TkvComboBox;
class TkvComboBoxEdit;
class TkvHeader;
class TkvHeaderColumn;
class TkvSpeedButton;
class TLayout;
class TControl;
class TFrame_LabelInfoList;

// Linguistic upper case of S for the user's default locale.
String LabelNameUpperCase(const String& S);

class TFrame_LabelInfoItem : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_LabelInfoItem() override;
  // A row (from its stream) owned by AOwner, named "LabelInfoItem" and a process-wide
  // running number: the name upper-cased (no change event), the two colours, the shortcuts.
  static TFrame_LabelInfoItem* Create(TComponent* AOwner, const String& ALabelName, TAlphaColor ABKColor,
                                      TAlphaColor ATXColor, const String& AShortCut);

  // The name field's text, upper-cased.
  String LabelName() const;
  TAlphaColor BKColor() const;
  TAlphaColor TXColor() const;
  const String& KeyString() const noexcept { return FKeyString; }
  // A new value is stored and shown (display texts joined with ", ", upper case) without a
  // change event.
  void SetKeyString(const String& Value);
  // The text combo only with a background colour; the name read-only while it is one of
  // the special labels.
  void UpdateStates();
  // While a colour picker of the row is open.
  bool ColorPreview() const noexcept { return FColorPreview; }

  void ComboBox_LabelNamePopup(TObject* Sender);
  void ComboBox_ShortCutPopup(TObject* Sender);
  void ColorPopup(TObject* Sender);
  // Fills the name block when the background colour in effect is not 0 (inset 4 at the
  // left, top and bottom, 20 at the right); the name on it shows in the text colour.
  void ComboBox_LabelNamePaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
  // Queues the row's destruction to the main thread: it is freed once the click is over.
  void Button_RemoveClick(TObject* Sender);

  TLayout* Layout_Main = nullptr;
  TkvComboBoxEdit* ComboBox_LabelName = nullptr;
  TLayout* Space1 = nullptr;
  TkvColorCombo* ColorCombo_BKColor = nullptr;
  TkvColorCombo* ColorCombo_TXColor = nullptr;
  TLayout* Space2 = nullptr;
  TkvComboBox* ComboBox_ShortCut = nullptr;
  TLayout* Spacer3 = nullptr;
  TkvSpeedButton* Button_Remove = nullptr;

 protected:
  void Loaded() override;

 private:
  // The background and text colours in effect: the previewed ones while a picker is open.
  TAlphaColor PaintBKColor() const;
  TAlphaColor PaintTXColor() const;
  void UpdateNameLook();
  void RepaintName();

  String FKeyString;
  bool FColorPreview = false;
  TAlphaColor FBKPreviewColor = 0;
  TAlphaColor FTXPreviewColor = 0;
};

class TFrame_FrameListLabelInfo : public TkvScrollList<TFrame_LabelInfoItem> {
 public:
  using TkvScrollList<TFrame_LabelInfoItem>::TkvScrollList;

  TFrame_LabelInfoList* FParentFrame = nullptr;

 protected:
  // One row per label of the global set, sorted, read under the set's lock.
  void DoAddItems() override;
};

class TFrame_LabelInfoList : public TFrame {
 public:
  using TFrame::TFrame;
  // The list frame (from its stream) owned by AOwner, filled from the global label set.
  static TFrame_LabelInfoList* Create(TComponent* AOwner);

  // Appends a row with no name, no background, opaque black text and no shortcuts, and
  // scrolls it into view.
  void AddItem();
  void ClearList();
  // The global label set takes the rows' labels (see the top of this file).
  void SaveList();

  TFrame_FrameListLabelInfo* FrameList() const noexcept { return FFrameList; }

  TkvHeader* HeaderControl = nullptr;
  TkvHeaderColumn* hc_LeftBorder = nullptr;
  TkvHeaderColumn* hc_Label = nullptr;
  TkvHeaderColumn* hc_Colors = nullptr;
  TkvHeaderColumn* hc_ShortCut = nullptr;

 protected:
  void Loaded() override;

 private:
  friend class TFrame_FrameListLabelInfo;
  TFrame_LabelInfoItem* AddRow(const String& Name, TAlphaColor BK, TAlphaColor TX, const String& ShortCut);

  TFrame_FrameListLabelInfo* FFrameList = nullptr;
};

// Registers the list's classes and streams, once.
void RegisterLMframeLabelInfoListClasses();
