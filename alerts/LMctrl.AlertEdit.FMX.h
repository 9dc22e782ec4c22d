// TkvAlertEdit: the rich edit the alert texts are edited and shown with. Tokens go into the
// text as tag objects (their caption the token's name, their tag id the token's uid); the
// text is drawn in one of five display styles; and in selector mode the control is a sorted
// list of tokens, one entry a paragraph led by its tag, with one selected entry and always
// one empty paragraph after the entries.
//
// Display styles, applied to each run when it is drawn (the editor default is the rich
// edit's default font, size and colour):
//   aedsPlain        colour, font and size from the default; no style at all
//   aedsRich         no outline or shadow; size and colour from the default (font kept)
//   aedsRichMinimal  no bold, outline or shadow; size, font and colour from the default
//   aedsPreview      size from the default
//   aedsKitchenSink  as stored
// The element background colour (SetDefaultsFromElement) shows behind the text only in
// aedsPreview and aedsKitchenSink.
//
// Selector mode: entries are sorted with the profile's locale comparer (ignoring case), each
// new entry's top and bottom margins are the caret's text size / 8, to the nearest whole
// number; SelectedIndex never names the empty last paragraph (it takes the one before), and
// a left or right click on a tag selects its entry, anywhere else selects none.
//
// Main thread only. Runs on the class library and the rich edit.
#pragma once

#include <cstdint>
#include <memory>

#include "KVctrl.RichEdit.FMX.h"
#include "LM.LocaleStringCompare.h"

class TkvSlideElement;

enum TkvAlertEditDisplayStyle : uint8_t { aedsPlain, aedsRich, aedsRichMinimal, aedsPreview, aedsKitchenSink };

class TkvAlertEdit : public TkvRichEdit {
 public:
  explicit TkvAlertEdit(TComponent* AOwner);
  ~TkvAlertEdit() override;

  // Outside selector mode a tag at the caret; in selector mode an entry in its sorted place.
  void InsertTag(const String& TagCaption, const String& TagGUID);
  // Selector mode only: the entry of that id again, under a new caption.
  void UpdateTag(const String& TagCaption, const String& TagGUID);
  // Selector mode only: selects the first entry led by a tag of that id; none: -1.
  void SelectTag(const String& TagGUID);
  // Selector mode only: removes every entry of that id.
  void DeleteTag(const String& TagGUID);
  // The default attributes of the element's template style TextStyle, and the element's
  // background colour when its background is a colour (else none).
  void SetDefaultsFromElement(TkvSlideElement* Element, int32_t TextStyle);

  int32_t SelectedIndex() const;
  void SetSelectedIndex(int32_t Value);
  const String& SelectedUID() const { return FSelectedUID; }
  void SetSelectedUID(const String& Value) { SelectTag(Value); }
  TkvAlertEditDisplayStyle AlertEditDisplayStyle() const { return FkvAlertEditDisplayStyle; }
  void SetAlertEditDisplayStyle(TkvAlertEditDisplayStyle Value);
  TAlphaColor ElementBackgroundColor() const { return FElementBackgroundColor; }
  TaeTextAttributes& DefTextAttrib() const { return *FDefTextAttrib; }
  TaeParagraphAttributes& DefParaAttrib() const { return *FDefParaAttrib; }

  void SetRTF(const String& Value) override;
  void SetText(const String& Value) override;
  void AssignTextData(const TaeTextData& Source) override;
  void Clear() override;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  // The run's attributes as the display style draws them (the rich edit's render hook).
  void AdjustRunAttributes(TaeTextAttributes& RunAttributes) const;

 protected:
  TAlphaColor GetBackgroundColor() override;
  void InitDefaultTextAttributes(TObject* Sender, const TaeRawParagraph& Paragraph,
                                 TaeTextAttributes& RunAttributes) override;

 private:
  // The default attributes to the input manager, the caret to the start.
  void DefaultsToInputManager();
  void AfterLoad();
  // The tag id of the paragraph's first run when that run is a tag object, else empty.
  String ParagraphTagID(int32_t ParaIndex) const;
  bool SortsAfter(const String& Text, const String& Caption) const;
  void SelectAt(TMouseButton Button, float X, float Y);

  std::unique_ptr<TaeTextAttributes> FDefTextAttrib;
  std::unique_ptr<TaeParagraphAttributes> FDefParaAttrib;
  TAlphaColor FElementBackgroundColor = 0;
  TkvAlertEditDisplayStyle FkvAlertEditDisplayStyle = aedsRich;
  int32_t FSelectedIndex = -1;
  String FSelectedUID;
  Ref<IkvLocaleStringCompare> FLocaleStringCompare;
};

// Registers TkvAlertEdit with the class registry, once.
void RegisterLMctrlAlertEditClasses();
