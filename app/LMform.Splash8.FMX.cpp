/*
 * Builds a borderless window in code, remembers it in a static pointer and closes it on request.
 * LaunchSplash creates, registers and shows it; FormShow then fills in the version texts and
 * paints them at once. MainFormLoaded reaches the window through that pointer and closes it, which
 * ends in FormClose, where the callback runs and the form is marked for freeing.
 */
#include "LMform.Splash8.FMX.h"

#include "FMX.Forms.h"
#include "KV.VersionInfo.h"
#include "System.SysUtils.h"

namespace {

constexpr const char16_t* cVersionText = u"Version %s Build %s";

// Returns a reference to the static pointer, so the same call serves for reading and for
// assigning.
TForm_Splash8*& Current() {
  static TForm_Splash8* Splash = nullptr;
  return Splash;
}

}  // namespace

TForm_Splash8::TForm_Splash8(TComponent* AOwner) : TForm_Base(AOwner) {
  SetName(u"Form_Splash8");
  SetCaption(u"Splash");
  SetBorderStyle(TFmxFormBorderStyle::None);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(TFmxFormStyle::StayOnTop);
  SetPosition(TFormPosition::ScreenCenter);
  SetBounds(0, 0, SplashWidth, SplashHeight);
  Fill()->SetKind(TBrushKind::Solid);
  Fill()->SetColor(0xFF1C2A3A);

  Layout_Version = new TLayout(this);
  Layout_Version->SetName(u"Layout_Version");
  Layout_Version->SetParent(this);
  Layout_Version->SetAlign(TAlignLayout::Top);
  Layout_Version->SetHeight(24);
  Layout_Version->Margins()->SetRect(TRectF(12, 8, 12, 0));

  Label_Copyright = new TLabel(this);
  Label_Copyright->SetName(u"Label_Copyright");
  Label_Copyright->SetParent(Layout_Version);
  Label_Copyright->SetAlign(TAlignLayout::Left);
  Label_Copyright->SetAutoSize(true);
  Label_Copyright->SetWordWrap(false);
  Label_Copyright->SetText(String());

  Label_Version = new TLabel(this);
  Label_Version->SetName(u"Label_Version");
  Label_Version->SetParent(Layout_Version);
  Label_Version->SetAlign(TAlignLayout::Right);
  Label_Version->SetAutoSize(true);
  Label_Version->SetWordWrap(false);
  // The bare pattern stands here only until FormShow puts the formatted text in its place.
  Label_Version->SetText(cVersionText);
  // Light text on the dark picture.
  for (TLabel* L : {Label_Copyright, Label_Version}) {
    // A setting left in StyledSettings comes from the style, so without this exclusion the font
    // colour set below would have no effect.
    TStyledSettings Styled = L->StyledSettings();
    Styled.Exclude(TStyledSetting::FontColor);
    L->SetStyledSettings(Styled);
    L->SetFontColor(0xFFE8EEF4);
  }

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TForm_Splash8::~TForm_Splash8() {
  // Compared first, so that destroying an older splash leaves the pointer to a newer one alone.
  if (Current() == this) Current() = nullptr;
}

void TForm_Splash8::LaunchSplash(TkvSplashCloseCallBack OnCloseCallBack) {
  auto* Splash = TCommonCustomForm::Create<TForm_Splash8>(Application());
  Current() = Splash;
  // Stored before Show, so that a close finds the callback however soon it comes.
  Splash->FOnCloseCallBack = std::move(OnCloseCallBack);
  Splash->Show();
}

void TForm_Splash8::MainFormLoaded() {
  if (TForm_Splash8* Splash = Current()) Splash->WantClose();
}

TForm_Splash8* TForm_Splash8::CurrentSplash() { return Current(); }

void TForm_Splash8::WantClose() {
  // Hidden first, so that the window is off the screen while FormClose runs the callback.
  Hide();
  Close();
}

void TForm_Splash8::FormShow(TObject* /*Sender*/) {
  SetBounds(Left(), Top(), SplashWidth, SplashHeight);
  const TVersionInfo& Info = AppVersionInfo();
  Label_Copyright->SetText(Info.LegalCopyright);
  // Version 7.1 with build 3, for example, shows as "Version 7.1 Build 3".
  Label_Version->SetText(Format(cVersionText, {Info.ProductVersion, Info.ProductBuild}));
  CenterInDisplay(this, BoundsF());
  // Painted once now: the main thread stays busy building the main window.
  Invalidate();
  PaintFormNow(Layout_Version);
}

void TForm_Splash8::FormClose(TObject* /*Sender*/, TCloseAction& Action) {
  // Taken first: the callback may start what replaces the splash.
  TkvSplashCloseCallBack CallBack = std::move(FOnCloseCallBack);
  // A moved-from std::function has an unspecified value; clearing it ensures that a second close
  // finds no callback to run.
  FOnCloseCallBack = nullptr;
  if (CallBack) CallBack(this, Action);
  // Set after the callback, so it overrides whatever the callback left in Action.
  Action = caFree;
  // The callback may have launched another splash, whose pointer must stay.
  if (Current() == this) Current() = nullptr;
}
