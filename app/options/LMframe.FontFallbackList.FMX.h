// The editor of a font fallback table (TkvAdvFontFallback): one row per Unicode block but the
// three surrogate blocks, sorted by block name without regard to case, each with the block's
// name (its hint the block's code point range), a font combo showing the block's font (with
// "*" after a name that is not installed) and "Use Default". The list edits a working copy:
// Init copies a table in, AssignChoicesTo copies the working table out.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvAdvFontFallback;
class TkvButton;
class TkvFontCombo;
class TkvLabel;
class TFrame_FontFallbackList;

class TFrame_FontFallbackItem : public TFrame {
 public:
  explicit TFrame_FontFallbackItem(TComponent* AOwner);

  // A row for block UnicodeBlockIndex of Fallbacks (the list's working table), Defaults the
  // built-in table, SortedFontList the installed fonts; OnChange is called with the row
  // after each edit. All of them outlive the row. The component name is "FontFallbackItem"
  // and a process-wide running number.
  static TFrame_FontFallbackItem* Create(TComponent* AOwner, TkvAdvFontFallback* Fallbacks,
                                         const TkvAdvFontFallback* Defaults, int32_t UnicodeBlockIndex,
                                         const TStringList* SortedFontList, TNotifyEvent OnChange);

  // The block's working font.
  String FallbackFont() const;
  // FallbackFont, followed by "*" when it is not empty and not among the installed fonts.
  String FallbackFontCaption() const;
  int32_t UnicodeBlockIndex() const noexcept { return FUnicodeBlockIndex; }
  // The hints of the block name ("Unicode code points: U+xxxxxx..U+xxxxxx") and of
  // "Use Default" ("This item is already set to the default." while it is disabled, else
  // empty).
  const String& BlockNameHint() const noexcept { return FBlockNameHint; }
  const String& UseDefaultHint() const noexcept { return FUseDefaultHint; }

  void ComboBox_FontChange(TObject* Sender);
  void Button_UseDefaultClick(TObject* Sender);

  static constexpr float RowHeight = 30;

  TkvLabel* Label_Blockname = nullptr;
  TkvFontCombo* ComboBox_Font = nullptr;
  TkvButton* Button_UseDefault = nullptr;

 private:
  // Shows the block, its font and the state of "Use Default"; fires nothing.
  void UpdateRow();
  void Changed();

  TkvAdvFontFallback* FFallbacks = nullptr;
  const TkvAdvFontFallback* FDefaultFallbacks = nullptr;
  int32_t FUnicodeBlockIndex = -1;
  const TStringList* FSortedFontList = nullptr;
  TNotifyEvent FOnChange;
  String FBlockNameHint;
  String FUseDefaultHint;
};

class TFrame_ScrollListFontFallback : public TkvScrollList<TFrame_FontFallbackItem> {
 public:
  using TkvScrollList<TFrame_FontFallbackItem>::TkvScrollList;

  TFrame_FontFallbackList* FParentList = nullptr;

 protected:
  void DoAddItems() override;
};

class TFrame_FontFallbackList : public TFrame {
 public:
  explicit TFrame_FontFallbackList(TComponent* AOwner);
  ~TFrame_FontFallbackList() override;

  // Copies Fallbacks into the working table and rebuilds the rows (which fires OnChange).
  void Init(const TkvAdvFontFallback& Fallbacks);
  // Copies the working table into Dest.
  void AssignChoicesTo(TkvAdvFontFallback& Dest) const;
  // Some block's working font differs from its default, letter case included.
  bool HasNonDefaults() const;

  TFrame_ScrollListFontFallback* FrameList() const noexcept { return FFrameList; }
  const TStringList& SortedFontList() const noexcept { return *FSortedFontList; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  friend class TFrame_ScrollListFontFallback;
  void FillItems();
  void ItemChange(TObject* Sender);

  std::unique_ptr<TkvAdvFontFallback> FInternalFallbacks;
  std::unique_ptr<TkvAdvFontFallback> FDefaultFallbacks;
  std::unique_ptr<TStringList> FSortedFontList;
  bool FSortByBlockName = true;
  bool FInited = false;
  TFrame_ScrollListFontFallback* FFrameList = nullptr;
  TNotifyEvent FOnChange;
};
