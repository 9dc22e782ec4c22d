/*
 * Runs an editable rich-text box by joining a text model, a formatter, an input manager and two
 * renderers to a scroll box. Keys, mouse and drops go to the input manager in document units; its
 * callbacks come back to update the document size, caret, spelling timer and change notices. A
 * change marks an off-screen buffer stale, and the next paint redraws it before the caret and drop
 * mark are drawn on top. Layout and drawing share FFormatScale, FRenderOffset and the viewport
 * position, which tie document units to control coordinates. New text or new font measures need a
 * full reformat, while a new width needs just a width reformat.
 */
#include "KVctrl.RichEdit.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.DragDrop.h"
#include "FMX.Forms.h"
#include "FMX.Platform.h"
#include "KV.AdvEditClipboard.h"
#include "KV.AdvEditHTML.h"
#include "KV.AdvEditRenderAggHelper.FMX.h"
#include "KV.AdvEditUtils.h"
#include "KV.BitmapTypes.h"
#include "KV.Clipboard.h"
#include "KV.DPIHelper.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Forms.FMX.h"
#include "KV.Globals.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.Types.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

constexpr uint16_t vkContextMenu = 0x5D;
// Passed to the UTF-8 test in LoadFromFile, which runs for a .txt file whose first bytes did not
// reveal an encoding.
constexpr int32_t Utf8TestLength = 100000;

// Values are alpha, red, green, blue with full alpha, so 0xFF0000FF is opaque blue. They stand in
// until ApplyStyle finds a brush of the matching name, and stay in use for names the style lacks.
void InitColors(TaeRenderColors& C) {
  C.SelectionFill = 0xFF0000FF;
  C.SelectionForeground = 0xFFFFFFFF;
  C.MisspelledLine = 0xFFFF0000;
  C.TagFill = 0xFFA9A9A9;
  C.TagBorder = 0xFF000000;
  C.TagFillSelected = 0xFF0000FF;
  C.TagBorderSelected = 0xFFFFFFFF;
  C.BackgroundFill = 0xFFFFFFFF;
}

// The viewport-sized surface the text is painted on: no input of its own, not stored, so the
// box keeps it as one of its own children.
class TkvRichEditContent : public TControl {
 public:
  explicit TkvRichEditContent(TComponent* AOwner) : TControl(AOwner) {
    SetStored(false);
    SetLocked(true);
    SetHitTest(false);
  }
};

// A colour of the style object Name when the style holds a brush object by that name.
bool StyleColor(TStyledControl& Control, const String& Name, TAlphaColor& Color) {
  // Color is written only on success. ApplyStyle relies on this when it passes one variable
  // through a long row of lookups and tests the result each time.
  TBrushObject* B = nullptr;
  if (!Control.FindStyleResource<TBrushObject>(Name, B)) return false;
  Color = B->Brush()->Color();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvRichEditBeginEndObject
// ---------------------------------------------------------------------------

void TkvRichEditBeginEndObject::ProcessUpdateFlags(uint32_t Flags) { FParent->ChangeLockAction(Flags); }

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TkvRichEdit::TkvRichEdit(TComponent* AOwner) : TCustomScrollBox(AOwner) {
  SetCanFocus(true);
  SetAutoCapture(true);
  SetCursor(crIBeam);
  SetClipChildren(false);
  Content()->SetHitTest(false);
  SetStyleLookup(String());

  // The undo identity must exist before a stack is attached, because SetUndoStack passes both
  // together and FindUndoObject later compares against it.
  CreateGUID(FUndoObjectID);
  FRenderOffset = FFormatMargin;
  FChangeLock = std::make_unique<TkvRichEditBeginEndObject>(this);
  // The scale is taken from the parent form before CreateDPIHelper, which derives both the DPI and
  // FFormatScale from it. Without a form the field keeps its initial value until the first paint
  // compares it with the canvas.
  if (TCommonCustomForm* Form = GetParentForm(dynamic_cast<TFmxObject*>(AOwner))) FCanvasScale = Form->WindowScale();
  CreateDPIHelper();

  // Order matters from here on: the formatter and renderer take the DPI helper made above, and the
  // drop handler takes a raw pointer to the input manager.
  FRTFParser = std::make_unique<TaeRTFParser>();
  FTextData = std::make_unique<TaeTextData>();
  FTextFormatter = std::make_unique<TaeTextFormatterWin>(FDPIHelper);
  FTextRenderAgg = std::make_unique<TaeRenderAgg>(FDPIHelper);
  FInputManager = std::make_unique<TaeInputManager>();
  FDropHandler = std::make_unique<TaeDropHandler>(FInputManager.get());

  // Fills the font name and size that InitDefaultTextAttributes hands out as defaults.
  FTextFormatter->GetDefaultSystemFont(FFontName, FFontSize);
  InitColors(FRenderColors);
  FRenderColorsInactive = FRenderColors;

  FTextFormatter->SetFormatMode(fmPlainText);
  FTextFormatter->SetOptimalVisualWrapping(false);
  FTextFormatter->SetAutoListLevelIndent(true);
  FTextFormatter->SetAutoListLevelMargin(25);
  // Defaults for font, colour and alignment are asked for through these two callbacks instead of
  // being written into the text data. RenderedRTF borrows the same callbacks for its export.
  FTextFormatter->OnGetRenderRunAttribtues = [this](TObject* Sender, const TaeRawParagraph& P, TaeTextAttributes& A) {
    InitDefaultTextAttributes(Sender, P, A);
  };
  FTextFormatter->OnGetRenderParagraphAttribtues = [this](TObject* Sender, const TaeRawParagraph& P,
                                                          TaeParagraphAttributes& A) {
    InitDefaultParagraphAttributes(Sender, P, A);
  };
  FTextFormatter->SetFormatFontsForPlatformRender(FPlatformRendering);

  FInputManager->Attach(FTextData.get(), FTextFormatter.get(), false);
  FInputManager->SetDragBeginner(Ref<IaeDragBeginner>(this));
  FInputManager->OnForceInvalidate = [this](TObject*) { InvalidateBuffer(); };
  FInputManager->OnSelChange = [this](TObject*) {
    ResetLiveSpellTimer(false);
    InvalidateBuffer();
  };
  FInputManager->OnCaretMove = [this](TObject*) {
    CaretChanged();
    ResetLiveSpellTimer(false);
  };
  // A drop point can still move while the control is being torn down, so the handler checks before
  // it touches the content surface.
  FInputManager->OnDropPointMove = [this](TObject*) {
    if (!IsDestroying()) InvalidateBuffer();
  };
  // The document size is brought up to date before anything else, and listeners are told last, so
  // an OnChange handler sees the new scroll range.
  FInputManager->OnTextChange = [this](TObject*) {
    UpdateDocSize();
    InvalidateBuffer();
    ResetLiveSpellTimer(true);
    NotifyChange();
  };
  FInputManager->OnDragSelection = [this](TObject*) { FInputManager->DoDrag(); };
  // The caret rectangle is refreshed first, since ScrollCaretIntoView works from the stored
  // rectangle.
  FInputManager->OnShouldCenterCaretLine = [this](TObject*) {
    UpdateCaret();
    ScrollCaretIntoView(true);
  };
  FInputManager->OnGetEditorScreenBounds = [this](TObject*, TRectF& R) {
    const TPointF TL = LocalToScreen(TPointF(0, 0));
    R = TRectF(TL.X, TL.Y, TL.X + Width(), TL.Y + Height());
  };
  FInputManager->OnTranslateEditorPointToScreen = [this](TObject*, TPointF& S) { S = DocumentToScreen(S); };
  FInputManager->OnForceInvalidateSpelling = [this](TObject*) { ResetLiveSpellTimer(true); };
  // The page height is wanted in document units, hence the multiplication: a surface 400 high at
  // scale 1.5 gives 600. Without a surface the caller's value stays as it was.
  FInputManager->OnGetPageHeight = [this](TObject*, float& PageHeight) {
    if (FContent) PageHeight = FContent->Height() * FFormatScale;
  };
  if (FUndoStack) FInputManager->SetUndoStack(FUndoStack, FUndoObjectID);

  FLiveSpellerPopupMenu = std::make_unique<TaeLiveSpellPopupMenu>(this);
  FLiveSpellerPopupMenu->OnSpellWordIgnore = [this](TObject*, const String&, int32_t) { DoSpellingIgnored(); };
  FLiveSpellerPopupMenu->OnSpellWordIgnoreAll = [this](TObject*, const String&, int32_t) { DoSpellingIgnored(); };
  FLiveSpellerPopupMenu->OnSpellWordAdded = [this](TObject*, const String&, int32_t) { DoSpellingDictChange(); };
  FLiveSpellerPopupMenu->OnSpellWordRemoved = [this](TObject*, const String&, int32_t) { DoSpellingDictChange(); };

  FUndoLogState = std::make_unique<TkvUndoLogState>(this);
  FUndoLogState->SetOnDisableUndoLog([this](TObject*) { FInputManager->DisableUndoLog(); });
  FUndoLogState->SetOnEnableUndoLog([this](TObject*) { FInputManager->EnableUndoLog(); });

  FCaret = std::make_unique<TCaret>();
  FCaret->SetVisible(true);
  FCaret->SetColor(0xFF000000);
  // The timer starts switched off; RestartCaretBlink turns it on once the control has focus.
  FCaretBlinkTimer = std::make_unique<TTimer>(nullptr);
  FCaretBlinkTimer->SetEnabled(false);
  FCaretBlinkTimer->SetInterval(CaretBlinkInterval);
  FCaretBlinkTimer->SetOnTimer([this](TObject*) {
    FCaretBlinkOn = !FCaretBlinkOn;
    if (FContent) FContent->Repaint();
  });

  // The surface is created with this control as owner, so component ownership frees it and the
  // destructor does not.
  auto* C = new TkvRichEditContent(this);
  C->SetParent(this);
  C->OnPaint = [this](TObject* Sender, TCanvas* Canvas, const TRectF& R) { ContentPaint(Sender, Canvas, R); };
  C->OnResized = [this](TObject* Sender) { ContentResized(Sender); };
  FContent = C;
  C->SetBoundsRect(ViewportRect());

  // Clear formats, places the caret and asks for a repaint, so it has to follow the creation of
  // the formatter, input manager, caret and surface.
  Clear();
}

// Helpers are released before the objects they point to: the drop handler before the input
// manager, and the input manager before the formatter and text data. Keep that order when adding a
// member.
TkvRichEdit::~TkvRichEdit() {
  FInputManager->OnDropPointMove = nullptr;
  FRenderGDIBitmap.reset();
  FLiveSpellerPopupMenu.reset();
  FCaretBlinkTimer.reset();
  FCaret.reset();
  FBuffer.reset();
  FAggRenderer.reset();
  FDropHandler.reset();
  FInputManager.reset();
  FTextRenderAgg.reset();
  FTextFormatter.reset();
  FTextData.reset();
  FRTFParser.reset();
  FDPIHelper = nullptr;
  FChangeLock.reset();
  FUndoLogState.reset();
}

void TkvRichEdit::CreateDPIHelper() {
  Ref<TkvDPIHelper> H = new TkvDPIHelper();
  H->SetDPI(int32_t(std::lround(FCanvasScale * 96)));
  H->SetHinting(false);
  FDPIHelper = H;
  FFormatScale = FCanvasScale;
}

// ---------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------

bool TkvRichEdit::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  // On a foreign ID the out parameter is left untouched, so the caller must look at the result
  // first.
  if (ID != FUndoObjectID) return false;
  UndoAwareObject = this;
  return true;
}

// The type test comes first so that an action recorded by some other object on a shared stack is
// refused with false and never reaches the input manager.
bool TkvRichEdit::UndoAction(const Ref<IkvUndoAction>& Action) {
  return TaeInputManager::IsInputManagerUndoAction(Action) && FInputManager->Undo(Action);
}

bool TkvRichEdit::RedoAction(const Ref<IkvUndoAction>& Action) {
  return TaeInputManager::IsInputManagerUndoAction(Action) && FInputManager->Redo(Action);
}

// Does nothing at design time. Otherwise the stack is attached under the current FUndoObjectID,
// replacing the one held before.
void TkvRichEdit::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  if (ComponentState().Contains(csDesigning)) return;
  FUndoStack = AUndoStack;
  FInputManager->SetUndoStack(FUndoStack, FUndoObjectID);
}

void TkvRichEdit::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  if (ComponentState().Contains(csDesigning)) return;
  // The ID is stored first because the other overload passes FUndoObjectID on to the input
  // manager.
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

void TkvRichEdit::Clear() {
  // One paragraph is put back after the wipe, so that the formatter and the caret have something
  // to work on in an empty document. Unlike TextDataReplaced, this method does not itself restart
  // the spelling timer or call NotifyChange.
  FTextData->Clear();
  FTextData->NewParagraph(-1, paPrior);
  Reformat(true);
  FInputManager->CaretMoveToStart();
}

// Pass true when text, fonts or scale changed, since the whole layout must then be built again.
// Pass false when only the width may differ; an unformatted document still gets the full pass.
void TkvRichEdit::Reformat(bool ForceFull) {
  if (ForceFull || !FTextFormatter->Formatted())
    FTextFormatter->Format(*FTextData, GetFormatWidth());
  else
    FTextFormatter->ReformatWidth(GetFormatWidth());
  AfterReformat();
}

void TkvRichEdit::AfterReformat() {
  // The caret check comes first because UpdateCaret returns early on an invalid caret and would
  // leave the old rectangle in place.
  if (!FInputManager->CaretValid()) FInputManager->CaretMoveToStart();
  UpdateDocSize();
  UpdateCaret();
  InvalidateBuffer();
}

// Shared ending for each way of swapping the whole text. The caret goes to the start because its
// old place belonged to the former text, and NotifyChange comes last so that handlers find a
// formatted document.
void TkvRichEdit::TextDataReplaced() {
  Reformat(true);
  FInputManager->CaretMoveToStart();
  ResetLiveSpellTimer(true);
  NotifyChange();
}

void TkvRichEdit::SetText(const String& Value) {
  FTextData->SetText(Value);
  TextDataReplaced();
}

void TkvRichEdit::SetRTF(const String& Value) {
  FRTFParser->RTFToTextData(Value, FTextData.get(), nullptr, nullptr);
  TextDataReplaced();
}

void TkvRichEdit::AssignTextData(const TaeTextData& Source) {
  FTextData->Assign(Source, false);
  TextDataReplaced();
}

void TkvRichEdit::CopyTextDataTo(TaeTextData& Target) const { Target.Assign(*FTextData, false); }

String TkvRichEdit::RTF() { return FRTFParser->TextDataToRTF(*FTextData); }

// Exports with the default font, size, colour and alignment filled in, by lending the formatter's
// attribute callbacks to the parser. RTF() uses the same parser without them, so they must be
// removed again on the normal path and on an exception, or later exports would carry the defaults
// too.
String TkvRichEdit::RenderedRTF() {
  FRTFParser->OnGetRunAttribtues = FTextFormatter->OnGetRenderRunAttribtues;
  FRTFParser->OnGetParagraphAttribtues = FTextFormatter->OnGetRenderParagraphAttribtues;
  String R;
  try {
    R = FRTFParser->TextDataToRTF(*FTextData);
  } catch (...) {
    FRTFParser->OnGetRunAttribtues = nullptr;
    FRTFParser->OnGetParagraphAttribtues = nullptr;
    throw;
  }
  FRTFParser->OnGetRunAttribtues = nullptr;
  FRTFParser->OnGetParagraphAttribtues = nullptr;
  return R;
}

// FPrinting is true while RenderedRTF runs and falls back to false on both paths; an exception is
// passed on after the reset.
String TkvRichEdit::PrintedRTF() {
  FPrinting = true;
  String R;
  try {
    R = RenderedRTF();
  } catch (...) {
    FPrinting = false;
    throw;
  }
  FPrinting = false;
  return R;
}

// A string stream gives up its whole text, wherever its position stands. Other streams are read
// from the current position to the end and decoded with the default encoding.
void TkvRichEdit::LoadFromStream(TStream& Stream, bool PlainText) {
  String S;
  if (auto* SS = dynamic_cast<TStringStream*>(&Stream)) {
    S = SS->DataString();
  } else {
    // With size 100 and position 40 the buffer holds 60 bytes; if Read then delivers 55, it is cut
    // to 55 so no unread bytes get decoded. A negative difference or read result counts as zero.
    TBytes Bytes(size_t(std::max<int64_t>(0, Stream.Size() - Stream.Position())));
    if (!Bytes.empty()) Bytes.resize(size_t(std::max<int64_t>(0, Stream.Read(Bytes.data(), int64_t(Bytes.size())))));
    S = TEncoding::Default()->GetString(Bytes);
  }
  if (PlainText)
    SetText(S);
  else
    SetRTF(S);
}

// A missing or empty file, or one that yields no bytes, returns false before the present text is
// touched.
bool TkvRichEdit::LoadFromFile(const String& FileName) {
  if (!FileExists(FileName)) return false;
  // The extension alone decides the format: .txt in any letter case is plain text, and other names
  // are parsed as RTF.
  const bool IsText = SameText(ExtractFileExt(FileName), u".txt");
  TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  const int64_t Size = File.Size();
  if (Size <= 0) return false;
  TBytes Bytes(static_cast<size_t>(Size));
  Bytes.resize(size_t(std::max<int64_t>(0, File.Read(Bytes.data(), Size))));
  if (Bytes.empty()) return false;
  if (IsText) {
    TEncoding* Encoding = nullptr;
    // Four bytes are enough for the longest byte order mark. A UTF-8 file starting with EF BB BF
    // gives Mark 3, so decoding begins at the fourth byte. With no mark the encoding stays null,
    // because null is also given as the default.
    const TBytes Head(Bytes.begin(), Bytes.begin() + std::min<ptrdiff_t>(4, ptrdiff_t(Bytes.size())));
    const size_t Mark = TEncoding::GetBufferEncoding(Head, Encoding, nullptr);
    if (!Encoding) {
      // Reading the bytes moved the file position to the end, so it is set back before the content
      // is tested.
      File.Seek(0, soBeginning);
      if (StreamLooksLikeUTF8(File, Utf8TestLength)) Encoding = TEncoding::UTF8NoBOM();
    }
    if (Encoding) {
      String Decoded;
      bool DecodedOK = true;
      try {
        // A decoding error is not final: it drops through to the default encoding at the end of
        // the method.
        Decoded = Encoding->GetString(Bytes, Mark, Bytes.size() - Mark);
      } catch (const std::exception&) {
        DecodedOK = false;
      }
      if (DecodedOK) {
        // Once decoding has worked, an error while loading the text ends in false, with no second
        // try in another encoding. The decoded string is wrapped in a string stream so that
        // LoadFromStream takes it as it is.
        try {
          TStringStream S(Decoded);
          LoadFromStream(S, IsText);
        } catch (const std::exception&) {
          return false;
        }
        return true;
      }
    }
  }
  // Reached by RTF files and by text whose encoding was not recognised or failed to decode.
  // Exceptions from this path go to the caller.
  TStringStream S(TEncoding::Default()->GetString(Bytes));
  LoadFromStream(S, IsText);
  return true;
}

// The output is RTF whatever extension the name has.
void TkvRichEdit::SaveToFile(const String& FileName) {
  TStringStream S(RTF());
  S.SaveToFile(FileName);
}

// Gives the paragraph's top in control coordinates, scroll position included, so it can be
// negative or below the visible part. A negative index counts as 0, and one past the end gives the
// bottom of the last line. For a line top of 300, scale 1.5, offset 4 and viewport 50 the result
// is 200 + 4 - 50 = 154.
float TkvRichEdit::ParaIndexToYPos(int32_t ParaIndex) {
  if (FTextData->ParagraphCount() == 0) return 0;
  float Y = 0;
  if (ParaIndex >= FTextData->ParagraphCount()) {
    Y = FTextFormatter->GetLinesBounds().Bottom;
  } else {
    const TaeSelectionPoint P = FTextFormatter->GetSelectionPointForParagraph(std::max(0, ParaIndex));
    if (P.Item) Y = P.Item->GetLineTop();
  }
  return Y / FFormatScale + FRenderOffset.Y - ViewportPosition().Y;
}

float TkvRichEdit::ParaIndexToHeight(int32_t ParaIndex) {
  if (FTextData->ParagraphCount() == 0) return 0;
  return FTextFormatter->ParagraphHeight(ParaIndex) / FFormatScale;
}

// Returns -1 both for an unformatted document and for a point where the formatter finds no item.
int32_t TkvRichEdit::ParaIndexFromXY(float X, float Y) {
  if (!FTextFormatter->Formatted()) return -1;
  const TPointF P = LocalToDocument(TPointF(X, Y));
  const Ref<IaeFormattedItem> Item = FTextFormatter->GetItemPtrAtXY(P.X, P.Y);
  return Item ? Item->GetParagraphIndex() : -1;
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void TkvRichEdit::CopyAll() {
  // The selection is not put back afterwards, so the user sees the whole text selected.
  if (!CanCopyAll()) return;
  SelectAll();
  CopyLow();
}

void TkvRichEdit::Paste(bool ForcePlain) {
  if (!ReadOnly()) PasteLow(ForcePlain ? pfPlain : pfInternal);
}

void TkvRichEdit::PasteSource() {
  if (!ReadOnly()) PasteLow(pfSource);
}

bool TkvRichEdit::CanCopyAll() const {
  // 0x2029 is the Unicode paragraph separator. A paragraph holding nothing else counts as blank,
  // and the search stops at the first one with real text.
  for (int32_t I = 0; I < FTextData->ParagraphCount(); ++I)
    if (!FTextData->Paragraphs(I)->TextNoObjs().empty() &&
        FTextData->Paragraphs(I)->TextNoObjs() != String(1, char16_t(0x2029)))
      return true;
  return false;
}

bool TkvRichEdit::CanPaste() const { return !ReadOnly() && TaeAdvEditClipboard::ValidTextEditorClipboardData(); }

void TkvRichEdit::CopyLow() { FInputManager->Copy(); }

void TkvRichEdit::PasteLow(TaePasteFlag PasteFlag) { FInputManager->Paste(PasteFlag); }

// ---------------------------------------------------------------------------
// Spelling
// ---------------------------------------------------------------------------

bool TkvRichEdit::DoLiveSpellCheck() {
  // False means that no check could be started, because there is no speller or it is still busy.
  // True is also returned when FNoLiveSpellCheck holds the check back.
  if (!FExternalLiveSpeller) return false;
  if (FExternalLiveSpeller->Checking()) return false;
  if (!FNoLiveSpellCheck) FInputManager->DoLiveSpellcheck();
  return true;
}

void TkvRichEdit::DoDelayedSpellCheck(bool TextChanged) {
  if (!FNoLiveSpellCheck && OnResetLiveSpellTimer) OnResetLiveSpellTimer(this, TextChanged);
}

void TkvRichEdit::ClearLiveSpellCheck() {
  // The full reformat is spent only when there were spelling marks to remove.
  if (FInputManager->ClearLiveSpelling()) Reformat(true);
}

void TkvRichEdit::SetLiveSpeller(const Ref<IaeSpeller>& Value) {
  if (Value == FExternalLiveSpeller) return;
  FExternalLiveSpeller = Value;
  FInputManager->SetLiveSpeller(Value);
  ResetLiveSpellTimer(false);
}

// Runs the dialog with live checking held off. TRestore undoes this in its destructor, so the
// flags come down on a normal return and on an exception alike.
void TkvRichEdit::DoFullSpellCheck(const Ref<IaeSpeller>& Speller) {
  if (!Speller) return;
  FDoingModalSpellCheck = true;
  FNoLiveSpellCheck = true;
  struct TRestore {
    TkvRichEdit* Self;
    ~TRestore() {
      Self->FDoingModalSpellCheck = false;
      Self->FNoLiveSpellCheck = false;
      // Comes after both flags are lowered, so the request for a new live check is not made while
      // live checking is still blocked.
      Self->ResetLiveSpellTimer(true);
    }
  } Restore{this};
  // Runs after the flags are raised, so that the reformat it may cause does not set off live
  // checking again.
  ClearLiveSpellCheck();
  const Ref<IaeSpellerParser> Parser = Speller->ParsingEngine_New(FInputManager.get());
  TForm_SpellCheckDialog::ExecuteSpellCheckDialog(GetParentForm(this), Speller, Parser, FInputManager.get(), this);
}

void TkvRichEdit::DoSpellingIgnored() {
  if (OnSpellingIgnored) OnSpellingIgnored(this);
}

void TkvRichEdit::DoSpellingDictChange() {
  if (OnSpellingDictChange) OnSpellingDictChange(this);
}

void TkvRichEdit::SetDefaultFont(const String& FontName, float FontSize) {
  FFontName = FontName;
  FFontSize = FontSize;
  InvalidateBuffer();
}

void TkvRichEdit::GetDefaultFont(String& Name, float& Size, TColor& Color) const {
  Name = FFontName;
  Size = FFontSize;
  Color = AlphaColorToGDIColor(FRenderFontColor);
}

// Called for runs during layout and during RenderedRTF. The font, size, colour and style are set
// as defaults, whereas stroke and shadow are struck from the run's own style, so neither is shown
// or exported by that route.
void TkvRichEdit::InitDefaultTextAttributes(TObject*, const TaeRawParagraph&, TaeTextAttributes& RunAttributes) {
  RunAttributes.SetDefaultSize(FFontSize);
  RunAttributes.SetDefaultFont(FFontName);
  RunAttributes.SetDefaultColor(AlphaColorToGDIColor(FRenderFontColor));
  RunAttributes.SetDefaultStyle(TaeTextStyles{});
  TaeTextStyles S = RunAttributes.Style();
  S.Exclude(tsStrokeOn);
  S.Exclude(tsShadowOn);
  RunAttributes.SetStyle(S);
}

void TkvRichEdit::InitDefaultParagraphAttributes(TObject*, const TaeRawParagraph&,
                                                 TaeParagraphAttributes& ParagraphAttributes) {
  ParagraphAttributes.SetDefaultAlignment(aepaLeft);
}

// ---------------------------------------------------------------------------
// Change notices
// ---------------------------------------------------------------------------

void TkvRichEdit::NotifyChange() {
  // While updates are locked, DoUpdateAction returns false and the event is held back. The flags
  // come back later through ProcessUpdateFlags and ChangeLockAction.
  if (FChangeLock->DoUpdateAction(RichEditChangeText)) DoChange();
}

void TkvRichEdit::NotifyVPosChange() {
  if (FChangeLock->DoUpdateAction(RichEditChangeVPos)) DoVPosChange();
}

void TkvRichEdit::ChangeLockAction(uint32_t Flags) {
  // Goes through NotifyChange instead of calling DoChange directly, so the lock is tested once
  // more before the event is raised.
  if (Flags & RichEditChangeText) NotifyChange();
}

void TkvRichEdit::DoChange() {
  if (OnChange) OnChange(this);
}

void TkvRichEdit::DoVPosChange() {
  if (OnVPosChange) OnVPosChange(this);
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void TkvRichEdit::SetReadOnly(bool Value) {
  // Hiding the caret here also stops UpdateCaret early, so a read-only box raises no
  // OnCaretUpdated.
  FInputManager->SetReadOnly(Value);
  FCaret->SetVisible(!Value);
  InvalidateBuffer();
}

// Turning the mode on also makes the box read-only. Turning it off keeps whatever read-only state
// is in force at that moment.
void TkvRichEdit::SetSelectorMode(bool Value) {
  if (Value == FSelectorMode) return;
  FSelectorMode = Value;
  SetReadOnly(ReadOnly() || Value);
  InvalidateBuffer();
}

// The formatter measures fonts differently for the two renderers, so line breaks may move and a
// full reformat is needed.
void TkvRichEdit::SetPlatformRendering(bool Value) {
  if (Value == FPlatformRendering) return;
  FPlatformRendering = Value;
  FTextFormatter->SetFormatFontsForPlatformRender(Value);
  Reformat(true);
}

void TkvRichEdit::SetAutoListLevelIndent(bool Value) {
  FTextFormatter->SetAutoListLevelIndent(Value);
  InvalidateBuffer();
}

void TkvRichEdit::SetAutoListLevelMargin(float Value) {
  FTextFormatter->SetAutoListLevelMargin(Value);
  InvalidateBuffer();
}

// FRenderOffset is shifted by the same difference at once, so that hit tests and caret positions
// are right before the next paint recalculates it. Going from 4 to 10 moves the text by 6 and
// narrows the layout by 12, as the margin counts on both sides.
void TkvRichEdit::SetMarginX(float Value) {
  if (Value == FFormatMargin.X) return;
  FRenderOffset.X += Value - FFormatMargin.X;
  FFormatMargin.X = Value;
  Reformat(false);
}

void TkvRichEdit::SetMarginY(float Value) {
  if (Value == FFormatMargin.Y) return;
  FRenderOffset.Y += Value - FFormatMargin.Y;
  FFormatMargin.Y = Value;
  Reformat(false);
}

// CalcRenderOrigin is called for its side effect, the refresh of FRenderOffset; the rectangle and
// origin it returns are dropped. No reformat happens here, which SetLeftBorder adds.
void TkvRichEdit::SetLeftBorderLow(float Value) {
  FLeftBorder = Value;
  TRectF R;
  TPointF O;
  CalcRenderOrigin(R, O);
}

void TkvRichEdit::SetRightBorderLow(float Value) {
  FRightBorder = Value;
  TRectF R;
  TPointF O;
  CalcRenderOrigin(R, O);
}

void TkvRichEdit::SetLeftBorder(float Value) {
  if (Value == FLeftBorder) return;
  SetLeftBorderLow(Value);
  // Before the first layout there is nothing to redo, and the later full pass picks up the border
  // through GetFormatWidth.
  if (FTextFormatter->Formatted()) Reformat(false);
}

void TkvRichEdit::SetRightBorder(float Value) {
  if (Value == FRightBorder) return;
  SetRightBorderLow(Value);
  if (FTextFormatter->Formatted()) Reformat(false);
}

void TkvRichEdit::SetVPos(float Value) {
  // ScrollBy moves the content, not the view, so the sign is turned round: from 100 to a wanted
  // 150 the distance is -50.
  const float D = ViewportPosition().Y - Value;
  if (D != 0) ScrollBy(0, D);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TPointF TkvRichEdit::LocalToDocument(const TPointF& P) const {
  // Turns control coordinates into the formatter's scaled units, and DocumentToLocal is its exact
  // reverse; change both together. With viewport 50, offset 4 and scale 2, a local 10 becomes (50
  // - 4 + 10) * 2 = 112, and 112 / 2 + 4 - 50 gives 10 again.
  return TPointF((ViewportPosition().X - FRenderOffset.X + P.X) * FFormatScale,
                 (ViewportPosition().Y - FRenderOffset.Y + P.Y) * FFormatScale);
}

TPointF TkvRichEdit::DocumentToLocal(const TPointF& P) const {
  return TPointF(P.X / FFormatScale + FRenderOffset.X - ViewportPosition().X,
                 P.Y / FFormatScale + FRenderOffset.Y - ViewportPosition().Y);
}

float TkvRichEdit::EditorWidth() {
  if (FContent) {
    // The layout width does not follow the scroll bar: a hidden bar's width is left out
    // already, so that the text does not re-wrap when the bar appears.
    float W = ViewportRect().Width();
    if (VScrollBar() && VScrollBar()->Visible()) W += VScrollBar()->Width();
    if (VScrollBar() && !VScrollBar()->Visible()) W -= VScrollBar()->Width();
    FCachedContentWidth = W;
  }
  // Without a content surface this is the width stored by an earlier call.
  return FCachedContentWidth;
}

float TkvRichEdit::GetFormatWidth() {
  // For a width of 400, margin 4, one border of 10 and scale 1.5 this gives (400 - 8 - 10) * 1.5 =
  // 573. The floor of zero covers a control narrower than its margins and borders.
  return std::max(0.f, (EditorWidth() - 2 * MarginX() - FLeftBorder - FRightBorder) * FFormatScale);
}

// Realigning can resize the surface, which can reformat and lead back here. The equality test ends
// that circle, and it works because FDocSize is stored before RealignContent is called.
void TkvRichEdit::UpdateDocSize() {
  const TSizeF S(FTextFormatter->FormatWidth() / FFormatScale, FTextFormatter->FormatHeight() / FFormatScale);
  if (S.cx == FDocSize.cx && S.cy == FDocSize.cy) return;
  FDocSize = S;
  RealignContent();
}

TRectF TkvRichEdit::DoCalcContentBounds() {
  return TRectF(0, 0, FDocSize.cx + 2 * MarginX(), FDocSize.cy + 2 * MarginY());
}

TRectF TkvRichEdit::RealClientRect() const {
  if (!FContent) return TRectF();
  return TRectF(0, 0, FContent->Width(), FContent->Height());
}

void TkvRichEdit::CalcRenderOrigin(TRectF& Rect, TPointF& Origin) {
  Rect = TRectF(0, 0, FContent ? FContent->Width() : 0, FContent ? FContent->Height() : 0);
  Rect.Offset(-ViewportPosition().X, -ViewportPosition().Y);
  Origin = TPointF(Rect.Left + FFormatMargin.X, Rect.Top + FFormatMargin.Y);
  const TPointF Before = Origin;
  AdjustContentRect(Rect, Origin);
  FRenderOffset = TPointF(Origin.X - Before.X + FFormatMargin.X, Origin.Y - Before.Y + FFormatMargin.Y);
}

void TkvRichEdit::AdjustContentRect(TRectF&, TPointF&) {}

void TkvRichEdit::DoRealignContent(const TRectF& R) {
  TCustomScrollBox::DoRealignContent(R);
  if (FContent) FContent->SetBoundsRect(ViewportRect());
}

void TkvRichEdit::Resize() {
  TCustomScrollBox::Resize();
  if (FContent) FContent->SetBoundsRect(ViewportRect());
  // Called outright because setting unchanged bounds need not report a resize. A second call costs
  // nothing, as ContentResized compares widths first.
  ContentResized(this);
}

void TkvRichEdit::ContentResized(TObject*) {
  // A change in height alone leaves the line breaks as they are, so only a new width leads to a
  // reformat.
  if (GetFormatWidth() != FTextFormatter->FormatWidth()) Reformat(false);
}

// The formatter must get the new helper before the full pass, or the text would be measured at the
// old DPI while FFormatScale already holds the new scale.
void TkvRichEdit::ScaleChanged() {
  CreateDPIHelper();
  FTextFormatter->SetDPIHelper(FDPIHelper);
  Reformat(true);
}

// ---------------------------------------------------------------------------
// Style
// ---------------------------------------------------------------------------

TFmxObject* TkvRichEdit::FindStyleResource(const String& AStyleLookup, bool Clone) {
  // Withholding these two parts leaves the box without a horizontal scroll bar; the text is
  // wrapped to the control's width instead.
  if (SameText(AStyleLookup, u"hscrollbar") || SameText(AStyleLookup, u"hsmallscrollbar")) return nullptr;
  return TCustomScrollBox::FindStyleResource(AStyleLookup, Clone);
}

// The base class loads the style first, since the lookups search it. Where a brush is missing, the
// colour in use before is kept.
void TkvRichEdit::ApplyStyle() {
  TCustomScrollBox::ApplyStyle();
  UpdateDocSize();
  TAlphaColor C = 0;
  if (StyleColor(*this, u"foreground", C)) FRenderFontColor = C;
  if (StyleColor(*this, u"foreground.selection", C)) FRenderColors.SelectionForeground = C;
  if (StyleColor(*this, u"background", C)) FRenderColors.BackgroundFill = C;
  if (StyleColor(*this, u"background.selection", C)) FRenderColors.SelectionFill = C;
  if (StyleColor(*this, u"underline.misspelled", C)) FRenderColors.MisspelledLine = C;
  if (StyleColor(*this, u"tag.fill", C)) FRenderColors.TagFill = C;
  if (StyleColor(*this, u"tag.border", C)) FRenderColors.TagBorder = C;
  if (StyleColor(*this, u"tag.selected.fill", C)) FRenderColors.TagFillSelected = C;
  if (StyleColor(*this, u"tag.selected.border", C)) FRenderColors.TagBorderSelected = C;
  // A style without a caret brush gets a caret in the text colour, and the drop mark follows the
  // caret.
  const TAlphaColor CaretColor = StyleColor(*this, u"caret.fill", C) ? C : FRenderFontColor;
  FCaret->SetColor(CaretColor);
  FDropPointColor = CaretColor;
  // The copy has to come after the active colours are read and before the inactive ones. A style
  // that names no inactive colours then looks the same with and without focus.
  FRenderColorsInactive = FRenderColors;
  if (StyleColor(*this, u"background.selection.inactive", C)) FRenderColorsInactive.SelectionFill = C;
  if (StyleColor(*this, u"foreground.selection.inactive", C)) FRenderColorsInactive.SelectionForeground = C;
  if (StyleColor(*this, u"tag.selected.inactive.fill", C)) FRenderColorsInactive.TagFillSelected = C;
  if (StyleColor(*this, u"tag.selected.inactive.border", C)) FRenderColorsInactive.TagBorderSelected = C;
  StyleApplied();
  if (FTextFormatter->Formatted()) Reformat(true);
}

void TkvRichEdit::FreeStyle() { TCustomScrollBox::FreeStyle(); }

TAlphaColor TkvRichEdit::GetBackgroundColor() { return FRenderColors.BackgroundFill; }

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

void TkvRichEdit::InvalidateBuffer() {
  // Nothing is drawn here. The flag makes RenderBuffer redraw at the next paint, so several calls
  // in a row cost one redraw.
  FBufferValid = false;
  if (FContent) FContent->Repaint();
}

void TkvRichEdit::DoPaintCustomBackground(TBitmap* Buffer, const TPointF& ScrollOffset) {
  // RenderBuffer calls this after the background fill and before the text. The offset is in buffer
  // pixels, not in control units.
  if (OnCustomPaintBK) OnCustomPaintBK(this, Buffer, ScrollOffset);
}

TaeRenderAgg& TkvRichEdit::GetAggRenderer() {
  // Made on first use, so a box that stays with platform rendering never creates it.
  // FTextRenderAgg is a separate object, used for the drag image.
  if (!FAggRenderer) FAggRenderer = std::make_unique<TaeRenderAgg>();
  return *FAggRenderer;
}

void TkvRichEdit::ContentPaint(TObject*, TCanvas* Canvas, const TRectF& ARect) {
  if (ComponentState().Contains(csDesigning) || !Canvas) return;
  const float Scale = Canvas->Scale();
  // The scale can change after construction, for example when the window moves to another monitor.
  // The layout is then rebuilt before the origin and buffer size are worked out.
  if (Scale != FCanvasScale) {
    FCanvasScale = Scale;
    ScaleChanged();
  }
  TRectF R;
  TPointF Origin;
  CalcRenderOrigin(R, Origin);
  TCanvasSaveState* State = Canvas->SaveState();
  try {
    Canvas->IntersectClipRect(ARect);
    // The buffer is measured in device pixels, so the origin is scaled here while Dest stays in
    // control units.
    Origin = TPointF(Origin.X * FCanvasScale, Origin.Y * FCanvasScale);
    const TRectF Dest(0, 0, std::ceil(FContent->Width()), std::ceil(FContent->Height()));
    // Both sizes are rounded up so the last partial pixel is covered: a width of 300.4 at scale
    // 1.5 gives Dest 301 and a buffer of 451 pixels.
    const TSize Size(int32_t(std::ceil(FContent->Width() * FCanvasScale)),
                     int32_t(std::ceil(FContent->Height() * FCanvasScale)));
    RenderBuffer(Size, FCanvasScale, Origin);
    if (FBuffer && !FBuffer->IsEmpty()) Canvas->DrawBitmap(FBuffer.get(), FBuffer->BoundsF(), Dest, 1, true);
    // The drop mark and caret go straight onto the canvas, over the finished buffer, so a blink
    // repaints without rendering the text again.
    if (FInputManager->DropPointValid()) {
      Canvas->Fill()->SetKind(TBrushKind::Solid);
      Canvas->Fill()->SetColor(FDropPointColor);
      Canvas->FillRect(GetDropPointRect(), 1);
    }
    // The caret bar is not shown beside a selection.
    if (FCaretBlinkOn && FCaret->Displayed() && IsFocused() && !FSelectorMode && FInputManager->CaretValid() &&
        !FInputManager->SelectionExists()) {
      // The stored caret rectangle leaves scrolling out, so it is moved into view here.
      // GetDropPointRect has already done that for the drop mark.
      TRectF C = FCaret->Rect();
      C.Offset(-ViewportPosition().X, -ViewportPosition().Y);
      Canvas->Fill()->SetKind(TBrushKind::Solid);
      Canvas->Fill()->SetColor(FCaret->Color());
      Canvas->FillRect(C, 1);
    }
  } catch (...) {
    Canvas->RestoreState(State);
    throw;
  }
  Canvas->RestoreState(State);
}

void TkvRichEdit::RenderBuffer(const TSize& Size, float Scale, const TPointF& Origin) {
  // The buffer is reused while it is valid and its origin, size and scale match. Scrolling changes
  // the origin and so redraws. Focus is not tested, although it selects the colours; DoEnter and
  // DoExit invalidate for that reason. New state that alters the picture must do the same.
  if (FBufferValid && FBufferLastOffset == Origin && FBuffer && FBuffer->Width() == Size.cx &&
      FBuffer->Height() == Size.cy && FBuffer->BitmapScale() == Scale)
    return;
  FBufferLastOffset = Origin;
  // No bitmap is kept for an empty surface, which is why ContentPaint tests FBuffer before drawing
  // it.
  if (Size.cx <= 0 || Size.cy <= 0) {
    FBuffer.reset();
    return;
  }
  if (FBuffer && FBuffer->BitmapScale() != Scale) FBuffer.reset();
  if (!FBuffer) {
    FBuffer = std::make_unique<TBitmap>();
    FBuffer->SetBitmapScale(Scale);
  }
  if (FBuffer->Width() != Size.cx || FBuffer->Height() != Size.cy) FBuffer->SetSize(Size.cx, Size.cy);
  const TAlphaColor Background = GetBackgroundColor();
  const TaeRenderColors& Colors = IsFocused() ? FRenderColors : FRenderColorsInactive;
  // The alpha bits are forced on, so a style with a translucent background still yields an opaque
  // buffer: 0x80FFFFFF becomes 0xFFFFFFFF.
  FBuffer->Clear(Background | 0xFF000000);
  DoPaintCustomBackground(FBuffer.get(), Origin);
  ++FRenderCount;
  if (FTextFormatter->Formatted()) {
    TBitmapData Data;
    if (!FBuffer->Map(TMapAccess::ReadWrite, Data)) return;
    // The bitmap must be unmapped on both paths, because it cannot be drawn while its pixels are
    // still mapped.
    try {
      const TkvBitmapData View = TkvBitmapData::Create(Data);
      if (FPlatformRendering) {
        if (!FRenderGDIBitmap) FRenderGDIBitmap = std::make_unique<TaeRenderGDIBitmap>();
        FRenderGDIBitmap->SetRenderColors(Colors);
        // This renderer takes whole pixels, so the origin is rounded, for example -46.4 to -46.
        // The other renderer gets the fractional origin.
        FRenderGDIBitmap->Render(View, *FTextFormatter, Size,
                                 TPoint(int32_t(std::lround(Origin.X)), int32_t(std::lround(Origin.Y))));
      } else {
        TaeRenderAgg& Agg = GetAggRenderer();
        Agg.SetUsePatternSelection(false);
        Agg.SetRenderColors(Colors);
        Agg.Render(View, *FTextFormatter, Origin, true, Background, false, false, true);
      }
    } catch (...) {
      FBuffer->Unmap(Data);
      throw;
    }
    FBuffer->Unmap(Data);
  }
  // Also reached when the text is not formatted yet. The plain background then counts as valid
  // until AfterReformat invalidates it.
  FBufferValid = true;
}

// The rectangle is in control units but without the scroll position, so it stays right while the
// user scrolls. For a caret at 300, scale 1.5 and offset 4 the result is 204. An invalid caret
// gives an empty rectangle.
TRectF TkvRichEdit::GetCaretRect() const {
  if (!FInputManager->CaretValid()) return TRectF();
  const TPointF P = FInputManager->CaretScreenPos();
  const float X = P.X / FFormatScale + FRenderOffset.X, Y = P.Y / FFormatScale + FRenderOffset.Y;
  return TRectF(X, Y, X + 1, Y + FInputManager->CaretScreenHeight() / FFormatScale);
}

// Unlike GetCaretRect this subtracts the scroll position, so the result can be drawn as it is. The
// mark borrows the caret's height and does not test the drop point, which the caller must do
// first.
TRectF TkvRichEdit::GetDropPointRect() const {
  const TPointF P = FInputManager->DropPointScreenPos();
  const float X = P.X / FFormatScale + FRenderOffset.X, Y = P.Y / FFormatScale + FRenderOffset.Y;
  TRectF R(X, Y, X + 1, Y + FInputManager->CaretScreenHeight() / FFormatScale);
  R.Offset(-ViewportPosition().X, -ViewportPosition().Y);
  return R;
}

// ---------------------------------------------------------------------------
// Caret and scrolling
// ---------------------------------------------------------------------------

void TkvRichEdit::RestartCaretBlink() {
  if (!FCaretBlinkTimer) return;
  // The caret is shown at once and the timer is switched off and on to begin a full interval, so
  // it does not vanish while the user types or moves it.
  FCaretBlinkOn = true;
  FCaretBlinkTimer->SetEnabled(false);
  // Without the platform's timers (a control made outside the program) the caret stays on.
  if (IsFocused() && !FSelectorMode && TPlatformServices::Current().GetPlatformService<IFMXTimerService>())
    FCaretBlinkTimer->SetEnabled(true);
  if (FContent) FContent->Repaint();
}

void TkvRichEdit::UpdateCaret() {
  // With a hidden or invalid caret the stored rectangle stays as it was and no event is raised.
  if (!FCaret || !FCaret->Visible() || !FInputManager->CaretValid()) return;
  FCaret->SetRect(GetCaretRect());
  // A running timer is restarted, but a stopped one is left alone, since starting it belongs to
  // DoEnter.
  if (FCaretBlinkTimer && FCaretBlinkTimer->Enabled()) RestartCaretBlink();
  if (FContent) FContent->Repaint();
  if (OnCaretUpdated) OnCaretUpdated(this);
}

void TkvRichEdit::CaretChanged() {
  UpdateCaret();
  ScrollCaretIntoView(false);
}

// Finds the smallest vertical move that brings the caret inside the view. In a view of 400, a
// caret at 500 to 520 moves up by 120 to end at 400. With Center the view is first cut to a band
// as high as the caret: for height 20 that is 190 to 210, which puts the caret in the middle.
void TkvRichEdit::ScrollCaretIntoView(bool Center) {
  if (!FContent) return;
  TRectF Caret = FCaret->Rect();
  Caret.Offset(-ViewportPosition().X, -ViewportPosition().Y);
  TRectF View(0, 0, FContent->Width(), FContent->Height());
  if (Center && View.Height() > Caret.Height()) {
    const float D = View.Height() / 2 - Caret.Height() / 2;
    View.Top += D;
    View.Bottom -= D;
  }
  TRectF R = Caret;
  if (View.Top > R.Top) R.Offset(0, View.Top - R.Top);
  if (R.Bottom > View.Bottom) R.Offset(0, View.Bottom - R.Bottom);
  if (R.Top != Caret.Top) ScrollBy(0, R.Top - Caret.Top);
}

// ---------------------------------------------------------------------------
// Focus, keys, mouse
// ---------------------------------------------------------------------------

void TkvRichEdit::DoEnter() {
  TCustomScrollBox::DoEnter();
  // The selection has other colours without focus, so the buffer is stale when focus comes or
  // goes.
  InvalidateBuffer();
  UpdateCaret();
  if (!FSelectorMode) FCaret->SetTemporarilyHidden(false);
  RestartCaretBlink();
}

void TkvRichEdit::DoExit() {
  TCustomScrollBox::DoExit();
  InvalidateBuffer();
  FCaret->SetTemporarilyHidden(true);
  FCaretBlinkTimer->SetEnabled(false);
  // Left on so the caret is ready to show when focus returns; meanwhile the focus test in
  // ContentPaint keeps it off the screen.
  FCaretBlinkOn = true;
}

void TkvRichEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!ReadOnly()) {
    if (Key != 0) {
      FInputManager->KeyDown(Key, Shift);
      // A zeroed Key means the input manager used it, and the character that came with it must
      // then not be typed as well.
      if (Key == 0) KeyChar = 0;
    }
    // Characters below 32 are control codes such as Tab or Return, so they are not inserted as
    // text here.
    if (KeyChar >= 32) {
      FInputManager->InsertText(true, String(1, KeyChar), false);
      KeyChar = 0;
      Key = 0;
    }
  }
  // What is still unused goes to the scroll box, as do the keys of a read-only box.
  if (Key != 0) TCustomScrollBox::KeyDown(Key, KeyChar, Shift);
}

void TkvRichEdit::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (IsFocused()) {
    // Shift+F10 must match exactly, while the menu key works with any modifier except Alt. The
    // point passed on has no effect, because the keyboard route takes its place from the caret.
    if ((Shift == TShiftState{ssShift} && Key == vkF10) || (!Shift.Contains(ssAlt) && Key == vkContextMenu)) {
      Key = 0;
      PopupContextMenu(LocalToScreen(TPointF(0, 0)), true);
    }
    // A key the input manager uses up here is zeroed and does not reach the base class.
    if (!ReadOnly() && Key != 0) FInputManager->KeyDown(Key, Shift);
  }
  if (Key != 0) TCustomScrollBox::DialogKey(Key, Shift);
}

// The position is ignored: selector mode keeps the mouse from the input manager everywhere in the
// control.
bool TkvRichEdit::MouseInputAllowed(float, float) { return !FSelectorMode; }

void TkvRichEdit::ApplyCursor(TCursor Cursor) {
  if (Cursor != this->Cursor()) SetCursor(Cursor);
}

void TkvRichEdit::InputMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (!MouseInputAllowed(X, Y) || Button == TMouseButton::mbMiddle) return;
  // The cursor travels through the input manager as an in-out value; starting from the present one
  // means no change is made unless it asks for one.
  TCursor C = Cursor();
  const TPointF P = LocalToDocument(TPointF(X, Y));
  FInputManager->MouseDown(Button, Shift, P.X, P.Y, C);
  ApplyCursor(C);
}

void TkvRichEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TCustomScrollBox::MouseDown(Button, Shift, X, Y);
  // Set before the press is passed on, so that if a drag begins inside that call, the reset in
  // BeginAdvEditTextDrag is not overwritten.
  FMouseDown = MouseInputAllowed(X, Y) && Button != TMouseButton::mbMiddle;
  InputMouseDown(Button, Shift, X, Y);
}

void TkvRichEdit::MouseMove(TShiftState Shift, float X, float Y) {
  TCustomScrollBox::MouseMove(Shift, X, Y);
  // Moves count only while a press that began in this control is held; plain hovering is not
  // passed on.
  if (!MouseInputAllowed(X, Y) || !FMouseDown) return;
  TCursor C = Cursor();
  const TPointF P = LocalToDocument(TPointF(X, Y));
  FInputManager->MouseMove(Shift, P.X, P.Y, C);
  ApplyCursor(C);
}

void TkvRichEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TCustomScrollBox::MouseUp(Button, Shift, X, Y);
  if (MouseInputAllowed(X, Y) && FMouseDown) {
    TCursor C = Cursor();
    const TPointF P = LocalToDocument(TPointF(X, Y));
    FInputManager->MouseUp(Button, Shift, P.X, P.Y, C);
    ApplyCursor(C);
  }
  // Cleared even when the release was not passed on, so that a press cannot outlive its button.
  FMouseDown = false;
}

// ---------------------------------------------------------------------------
// Context menu
// ---------------------------------------------------------------------------

bool TkvRichEdit::ShowContextMenu(const TPointF& ScreenPosition) {
  // Without an assigned menu the mouse route stops here, spelling entries included. The keyboard
  // route calls PopupContextMenu directly and has no such test.
  if (!PopupMenu()) return false;
  return PopupContextMenu(ScreenPosition, false);
}

// Builds one menu from spelling entries followed by those of the assigned menu. Both routes yield
// a position in document units, and false means that there was nothing to show.
bool TkvRichEdit::PopupContextMenu(const TPointF& Point, bool FromKeyboard) {
  TPointF Position;
  String Word;
  TPointF BottomLeft;
  int32_t Index = -1;
  if (FromKeyboard) {
    Position = FInputManager->CaretScreenPos();
    FInputManager->GetWordAtCaret(Word, BottomLeft);
    Index = FInputManager->MisspelledWordIndexAtCaret();
  } else {
    Position = ScreenToDocument(Point);
    FInputManager->GetWordAtPoint(Position.X, Position.Y, true, Word, BottomLeft, Index);
  }
  // The last menu is freed when the next one is built, not after Popup, so its items stay alive
  // for as long as they may be in use.
  delete FContextPopup;
  FContextPopup = new TPopupMenu(this);
  FContextPopup->SetPopupComponent(this);
  bool Spelling = false;
  // Either a known misspelling or just a word under the pointer will do, but there must be a live
  // speller to supply the entries.
  if ((Index >= 0 || !Word.empty()) && FExternalLiveSpeller) {
    FLiveSpellerPopupMenu->InitSpellMenu(FInputManager.get(), FExternalLiveSpeller, Index, Word, FContextPopup);
    Spelling = FContextPopup->ItemsCount() > 0;
  }
  if (auto* Own = dynamic_cast<TPopupMenu*>(PopupMenu()); Own && Own->ItemsCount() > 0) {
    // The assigned menu's own handler runs before its items are appended, so changes it makes to
    // them show up in the combined menu.
    if (Own->OnPopup) Own->OnPopup(Own);
    TkvMenuUtils::AppendMenus(FContextPopup, Own);
  }
  if (FContextPopup->ItemsCount() == 0) return false;
  // With spelling entries the menu opens at the word's lower left corner, leaving the word itself
  // readable.
  const TPointF At = DocumentToScreen(Spelling ? BottomLeft : Position);
  FContextPopup->Popup(At.X, At.Y);
  return true;
}

// ---------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------

Ref<IkvDataObject> TkvRichEdit::DragDataObject(const TDragObject& Data) const {
  return TkvDataObjectWin::CreateDragObject(dynamic_cast<IFMXDragData*>(Data.PlatformData.get()));
}

void TkvRichEdit::DragEnter(const TDragObject& Data, const TPointF& Point) {
  TCustomScrollBox::DragEnter(Data, Point);
  if (OnDragBegin) OnDragBegin(this);
  // Drags that carry a Source object are left to the base class, though OnDragBegin has been
  // raised for them by now.
  if (Data.Source || FSelectorMode) return;
  FDragData = DragDataObject(Data);
  // The caret is hidden once the drop handler accepts the data, so that it is not confused with
  // the drop mark. DragDrop, DragLeave and DragEnd show it again.
  if (FDropHandler->DragEnter(FDragData, LocalToDocument(Point))) FCaret->SetTemporarilyHidden(true);
}

void TkvRichEdit::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  TCustomScrollBox::DragOver(Data, Point, Operation);
  if (Data.Source || FSelectorMode) return;
  // The data object made on entry is reused for the whole drag, and is created here if there is
  // none yet.
  if (!FDragData) FDragData = DragDataObject(Data);
  FDropHandler->DragOver(FDragData, LocalToDocument(Point), Operation);
}

void TkvRichEdit::DragDrop(const TDragObject& Data, const TPointF& Point) {
  TCustomScrollBox::DragDrop(Data, Point);
  if (Data.Source || FSelectorMode) return;
  if (!FDragData) FDragData = DragDataObject(Data);
  FDropHandler->DragDrop(FDragData, LocalToDocument(Point));
  FDragData = nullptr;
  FCaret->SetTemporarilyHidden(false);
}

void TkvRichEdit::DragLeave() {
  TCustomScrollBox::DragLeave();
  // Released before the selector-mode test, so that switching the mode during a drag does not keep
  // the data alive.
  FDragData = nullptr;
  if (FSelectorMode) return;
  FDropHandler->DragLeave();
  FCaret->SetTemporarilyHidden(false);
}

void TkvRichEdit::DragEnd() {
  // The drag's own mouse press ends here, not with a synthetic release.
  FMouseDown = false;
  TCustomScrollBox::DragEnd();
  FDragData = nullptr;
  if (FSelectorMode) return;
  // The end of a drag is treated like leaving, which lets the drop handler drop any state it still
  // holds.
  FDropHandler->DragLeave();
  FCaret->SetTemporarilyHidden(false);
}

// Called by the input manager through the interface registered in the constructor. The selection
// is offered as plain text and as RTF, so the target can choose, and the source ID lets an editor
// tell which input manager the drag came from.
void TkvRichEdit::BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t InputManagerID) {
  Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(nullptr);
  D->SetAsString(CF_UNICODETEXT, PlainText);
  D->SetAsString(CF_TEXT, PlainText);
  D->SetAsString(ClipboardFormatSourceID(), IntToStr(InputManagerID));
  D->SetAsString(ClipboardFormatRTF(), RTFText);
  // The image is the selection as drawn, held where the pointer took it.
  TRectF Bounds;
  std::unique_ptr<TBitmap> Image = RenderSelectionToBitmap(*FTextRenderAgg, *FTextFormatter, false, false, Bounds);
  // The pointer is converted to document units to match Bounds. With the pointer at (130, 60) and
  // the image starting at (100, 50), the hot spot is (30, 10); without an image it is (0, 0).
  const TPointF Mouse = ScreenToDocument(Screen()->MousePos());
  const TPointF HotSpot = Image ? TPointF(Mouse.X - Bounds.Left, Mouse.Y - Bounds.Top) : TPointF(0, 0);
  dynamic_cast<TkvDataObjectWin&>(*D).BeginDragDrop(HotSpot, DragEffectCopy | DragEffectMove, Image.get());
  // The drag takes over the mouse, so the press is closed here; otherwise later moves would go on
  // as if the button were still held.
  FMouseDown = false;
}

// ---------------------------------------------------------------------------

void RegisterRichEditClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work begins, so a nested call returns at once instead of registering the
  // classes twice.
  Done = true;
  // The layout and menu classes go first, because the control is published as a descendant of
  // TCustomScrollBox.
  RegisterFmxLayoutsClasses();
  RegisterFmxMenusClasses();
  Publish<TkvRichEdit, TCustomScrollBox>()
      .Ordinal(u"PlatformRendering", &TkvRichEdit::PlatformRendering, &TkvRichEdit::SetPlatformRendering, true)
      .Ordinal(u"ReadOnly", &TkvRichEdit::ReadOnly, &TkvRichEdit::SetReadOnly, false)
      .Ordinal(u"SelectorMode", &TkvRichEdit::SelectorMode, &TkvRichEdit::SetSelectorMode, false);
  RegisterClass<TkvRichEdit>(u"TkvRichEdit");
}
