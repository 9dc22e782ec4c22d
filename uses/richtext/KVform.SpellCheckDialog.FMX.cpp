#include "KVform.SpellCheckDialog.FMX.h"

#include <cmath>
#include <memory>

#include "FMX.Forms.h"
#include "KV.AdvEditInputManager.h"
#include "KV.MessageDlg.h"
#include "KVform.SpellCheckConfig.Linux.h"
#include "LmrStreams_uses.h"
#include "System.SysUtils.h"

namespace {

TRect RoundRect(const TRectF& R) {
  return TRect(int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top)), int32_t(std::lround(R.Right)),
               int32_t(std::lround(R.Bottom)));
}

bool RectContains(const TRect& Outer, const TRect& Inner) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// The work area of the display the form is on (the primary one before it has a window).
TRect WorkAreaOf(const TCommonCustomForm* Form) { return RoundRect(Screen()->DisplayFromForm(Form).WorkArea); }

}  // namespace

void TForm_SpellCheckDialog::Loaded() {
  TkvForm::Loaded();
  Layout_Content = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Content"));
  Edit_Suspect = dynamic_cast<TkvEdit*>(FindComponent(u"Edit_Suspect"));
  ListBox_Suggestions = dynamic_cast<TListBox*>(FindComponent(u"ListBox_Suggestions"));
  Button_Change = dynamic_cast<TkvButton*>(FindComponent(u"Button_Change"));
  Button_Next = dynamic_cast<TkvButton*>(FindComponent(u"Button_Next"));
  Button_Ignore = dynamic_cast<TkvButton*>(FindComponent(u"Button_Ignore"));
  Button_IgnoreAll = dynamic_cast<TkvButton*>(FindComponent(u"Button_IgnoreAll"));
  Button_Add = dynamic_cast<TkvButton*>(FindComponent(u"Button_Add"));
  Button_Options = dynamic_cast<TkvButton*>(FindComponent(u"Button_Options"));
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetClientWidth(SpellDialogClientWidth);
  SetClientHeight(SpellDialogClientHeight);

  if (Button_Change) Button_Change->OnClick = [this](TObject*) { Action_ChangeExecute(); };
  if (Button_Next) Button_Next->OnClick = [this](TObject*) { Action_FindNextExecute(); };
  if (Button_Ignore) Button_Ignore->OnClick = [this](TObject*) { Action_IgnoreExecute(false); };
  if (Button_IgnoreAll) Button_IgnoreAll->OnClick = [this](TObject*) { Action_IgnoreExecute(true); };
  if (Button_Add) Button_Add->OnClick = [this](TObject*) { Action_AddExecute(); };
  if (Button_Options) Button_Options->OnClick = [this](TObject*) { Action_OptionsExecute(); };
  if (Edit_Suspect) {
    Edit_Suspect->SetAutoSelectAll(false);
    Edit_Suspect->OnChangeTracking = [this](TObject*) { UpdateButtons(); };
    Edit_Suspect->OnChange = [this](TObject*) { UpdateButtons(); };
  }
  if (ListBox_Suggestions) {
    ListBox_Suggestions->OnChange = [this](TObject*) { ListBox_SuggestionsChange(); };
    ListBox_Suggestions->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, float, float) {
      FDoubleClicking = false;
    };
    ListBox_Suggestions->OnDblClick = [this](TObject*) { FDoubleClicking = true; };
    ListBox_Suggestions->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, float, float) {
      const bool Replace = FDoubleClicking && ListBox_Suggestions->Selected();
      FDoubleClicking = false;
      if (Replace) this->Replace(ListBox_Suggestions->Selected()->Text());
    };
  }
  UpdateButtons();
}

void TForm_SpellCheckDialog::CreateHandle() {
  // The placement chose the window's bounds; the client size is the form's own.
  const TRectF Before = BoundsF();
  TkvForm::CreateHandle();
  SetClientWidth(SpellDialogClientWidth);
  SetClientHeight(SpellDialogClientHeight);
  if (FInitBounds.IsEmpty()) return;
  SetBounds(int32_t(Before.Left), int32_t(Before.Top), Width(), Height());
  FInitBounds = TRect(Left(), Top(), Left() + Width(), Top() + Height());
}

void TForm_SpellCheckDialog::DoShow() {
  TkvForm::DoShow();
  // A window manager's frame is known once the window shows: the client keeps its size.
  if (ClientWidth() != SpellDialogClientWidth || ClientHeight() != SpellDialogClientHeight) {
    SetClientWidth(SpellDialogClientWidth);
    SetClientHeight(SpellDialogClientHeight);
    if (!FInitBounds.IsEmpty()) FInitBounds = TRect(Left(), Top(), Left() + Width(), Top() + Height());
  }
  MoveClearOfSelection();
  FShown = true;
}

void TForm_SpellCheckDialog::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  const bool Escape = Key == vkEscape && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  TkvForm::KeyDown(Key, KeyChar, Shift);
  if (Escape) Action_CancelExecute();
}

// ---------------------------------------------------------------------------
// Checks

void TForm_SpellCheckDialog::ExecuteSpellCheckDialog(TComponent* AOwner, const Ref<IaeSpeller>& Speller,
                                                     const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager,
                                                     IkvSpellCheckDialogResponder* Responder) {
  RegisterKVformSpellCheckDialogClasses();
  std::unique_ptr<TForm_SpellCheckDialog> Form(TCommonCustomForm::Create<TForm_SpellCheckDialog>(AOwner));
  bool Found = false;
  Form->FChecking = true;
  try {
    Form->FResponder = Responder;
    Form->FInputManager = InputManager;
    Form->FSpeller = Speller;
    Form->FParser = Parser;
    Form->PlaceBesideEditor();
    Speller->ParsingEngine_InitializeForLiveSpelling(Parser);
    Found = Form->FindNext();
  } catch (...) {
    Form->FChecking = false;
    throw;
  }
  Form->FChecking = false;
  if (!Found) {
    Form.reset();
    TkvMessageDlg::kvShowMessage(u"No spelling errors found.");
    return;
  }
  const TModalResult Result = Form->ShowModal();
  Form.reset();
  if (Result == mrOk) TkvMessageDlg::kvShowMessage(u"Spell check complete.");
}

void TForm_SpellCheckDialog::BeginCheck(const Ref<IaeSpeller>& Speller, IkvSpellCheckDialogResponder* Responder) {
  if (FChecking) return;
  FMultiCheck = true;
  FChecking = true;
  FDidPrompt = false;
  FResponder = Responder;
  FSpeller = Speller;
  FParser = nullptr;
}

void TForm_SpellCheckDialog::Check(const Ref<IaeSpellerParser>& Parser, TaeInputManager* InputManager, bool& Canceled) {
  Canceled = false;
  FParser = Parser;
  FInputManager = InputManager;
  try {
    FSpeller->ParsingEngine_InitializeForLiveSpelling(Parser);
    if (FindNext()) {
      Canceled = ShowModal() == mrCancel;
      SetModalResult(mrNone);
    }
  } catch (...) {
    FParser = nullptr;
    FInputManager = nullptr;
    throw;
  }
  FParser = nullptr;
  FInputManager = nullptr;
}

void TForm_SpellCheckDialog::EndCheck() {
  FTextLock = nullptr;
  FTextUnLock = nullptr;
  FMultiCheck = false;
  FChecking = false;
  FParser = nullptr;
  FSpeller = nullptr;
  FResponder = nullptr;
}

void TForm_SpellCheckDialog::SetTextLock(std::function<void()> Lock, std::function<void()> UnLock) {
  FTextLock = std::move(Lock);
  FTextUnLock = std::move(UnLock);
}

bool TForm_SpellCheckDialog::FindNext() {
  WithText([this] {
    do {
      FCurWord = FSpeller->ParsingEngine_NextSuspectWord(FParser, FCurPos);
    } while (!FCurWord.empty() && FInputManager &&
             (FInputManager->SpellingIgnoredByPosition(FCurPos) || FInputManager->SpellingIgnoredByWord(FCurWord)));
  });
  FSettingSuspect = true;
  if (Edit_Suspect) {
    Edit_Suspect->SetTextNoChange(FCurWord);
    Edit_Suspect->SetFocus();
  }
  if (ListBox_Suggestions) ListBox_Suggestions->Clear();
  FSettingSuspect = false;
  if (!FCurWord.empty()) {
    FDidPrompt = true;
    if (FInputManager)
      WithText([this] {
        FInputManager->SetSelection(FCurPos, int32_t(FCurWord.size()));
        FInputManager->CenterCaretLineForSpellcheck();
      });
    MoveClearOfSelection();
    if (ListBox_Suggestions) {
      TStringList Suggestions;
      FSpeller->Suggest(FCurWord, &Suggestions);
      ListBox_Suggestions->BeginUpdate();
      for (int32_t I = 0; I < Suggestions.Count(); ++I) ListBox_Suggestions->Items()->Add(Suggestions.Strings(I));
      ListBox_Suggestions->EndUpdate();
      if (ListBox_Suggestions->Count() > 0) ListBox_Suggestions->SetItemIndex(0);
    }
  }
  UpdateButtons();
  return !FCurWord.empty();
}

void TForm_SpellCheckDialog::Advance() {
  if (FindNext()) return;
  if (FInputManager) WithText([this] { FInputManager->DeSelect(); });
  SetModalResult(mrOk);
}

void TForm_SpellCheckDialog::Replace(const String& Text) {
  if (Text != FCurWord)
    WithText([&] {
      if (FInputManager) FInputManager->InsertText(false, Text, false);
      FSpeller->ParsingEngine_SetPosition(FParser, FCurPos + int32_t(Text.size()));
    });
  Advance();
}

// ---------------------------------------------------------------------------
// Commands

void TForm_SpellCheckDialog::Action_ChangeExecute() {
  const TListBoxItem* Selected = ListBox_Suggestions ? ListBox_Suggestions->Selected() : nullptr;
  String Text = Edit_Suspect ? Edit_Suspect->Text() : FCurWord;
  if (Text == FCurWord && !Selected) return;  // nothing to change to
  if (Text == FCurWord) Text = Selected->Text();
  Replace(Text);
}

void TForm_SpellCheckDialog::Action_FindNextExecute() {
  if (FCurWord.empty()) return;
  Advance();
}

void TForm_SpellCheckDialog::Action_IgnoreExecute(bool All) {
  if (FInputManager) WithText([&] { FInputManager->IgnoreSpellingSelected(All); });
  if (FResponder) FResponder->DoSpellingIgnored();
  Advance();
}

void TForm_SpellCheckDialog::Action_AddExecute() {
  FSpeller->AddWord(FCurWord);
  if (FResponder) FResponder->DoSpellingDictChange();
  Advance();
}

void TForm_SpellCheckDialog::Action_OptionsExecute() {
  if (!FSpeller->ShowConfigDialog(this)) return;
  WithText([this] {
    if (FParser) FParser->DoDictionaryConfigChange();
    FSpeller->ParsingEngine_SetPosition(FParser, FCurPos - 1);
  });
  Advance();
  if (FResponder) FResponder->DoSpellingDictChange();
}

void TForm_SpellCheckDialog::Action_CancelExecute() { SetModalResult(mrCancel); }

void TForm_SpellCheckDialog::ListBox_SuggestionsChange() {
  if (FSettingSuspect || !ListBox_Suggestions || !Edit_Suspect) return;
  if (const TListBoxItem* Item = ListBox_Suggestions->Selected()) Edit_Suspect->SetTextNoChange(Item->Text());
  UpdateButtons();
}

void TForm_SpellCheckDialog::UpdateButtons() {
  const bool Selected = ListBox_Suggestions && ListBox_Suggestions->Selected();
  const bool Differs = Edit_Suspect && Edit_Suspect->Text() != FCurWord;
  if (Button_Change) Button_Change->SetEnabled(Differs || Selected);
  if (Button_Next) Button_Next->SetEnabled(!FCurWord.empty());
}

// ---------------------------------------------------------------------------
// Placement

void TForm_SpellCheckDialog::PlaceBesideEditor() {
  if (!FInputManager) return;
  TRectF EF;
  FInputManager->GetScreenEditorBoundingRect(EF);
  const TRect W = WorkAreaOf(this);
  const int32_t Left = int32_t(std::lround(EF.Left)), Top = int32_t(std::lround(EF.Top)),
                Right = int32_t(std::lround(EF.Right));
  if (EF.Left < 0 && EF.Top < 0 && EF.Right < 0) return;  // the host gave no rectangle
  const TRect RightSide(Right, Top, W.Right, W.Bottom), LeftSide(W.Left, Top, Left, W.Bottom);
  if (Width() < RightSide.Width() && Height() < RightSide.Height())
    FInitBounds = TRect(Right, Top, Right + Width(), Top + Height());
  else if (Width() < LeftSide.Width() && Height() < LeftSide.Height())
    FInitBounds = TRect(Left - Width(), Top, Left, Top + Height());
  else
    return;
  SetPosition(TFormPosition::Designed);
  SetBounds(FInitBounds.Left, FInitBounds.Top, FInitBounds.Width(), FInitBounds.Height());
}

void TForm_SpellCheckDialog::MoveClearOfSelection() {
  if (!FInputManager) return;
  const TRect B = !FShown && !FInitBounds.IsEmpty() ? FInitBounds : RoundRect(BoundsF());
  TRectF SF;
  FInputManager->GetScreenSelectionRect(SF);
  TRect S = RoundRect(SF);
  if (S.IsEmpty()) return;
  S.Inflate(10, 10);
  if (!RectContains(B, S) && !B.IntersectsWith(S)) return;
  const TRect W = WorkAreaOf(this);
  for (const int32_t Top : {S.Bottom, S.Top - B.Height()}) {
    TRect R(S.Left, Top, S.Left + B.Width(), Top + B.Height());
    if (R.Right > W.Right) {
      const int32_t L = W.Right - Width() - 1;
      R = TRect(L, R.Top, L + B.Width(), R.Bottom);
    }
    if (RectContains(W, R)) {
      SetPosition(TFormPosition::Designed);
      SetBounds(R.Left, R.Top, R.Width(), R.Height());
      return;
    }
  }
}

void RegisterKVformSpellCheckDialogClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterKVFormsClasses();
  RegisterKVLayoutsClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterFmxListBoxClasses();
  RegisterClass<TForm_SpellCheckDialog>(u"TForm_SpellCheckDialog");
  // "Options..." shows the spelling options.
  InitSpellCheckConfigDialog();
}
