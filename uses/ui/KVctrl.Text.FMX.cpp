/*
 * Draws a text whose colour may come from a named style brush and which can be scaled to fill its
 * shape. Paint asks PaintColor for the colour each time, so a change of brush or colour scheme
 * needs only a repaint. The unstretched path hands the text to the layout object, while the
 * stretched one draws straight on the canvas under a scaling matrix.
 */
#include "KVctrl.Text.FMX.h"

#include "FMX.TextLayout.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Messaging.h"
#include "System.TypInfo.h"

TkvText::TkvText(TComponent* AOwner) : TText(AOwner), FTextResource(std::make_unique<TBrushResource>()) {
  FTextResource->OnChanged = [this](TObject*) { Repaint(); };
  FInterfaceColorChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
      [this](TObject*, TMessageBase*) {
        // Without a style name the colour is the shape's own, which a scheme change does not
        // touch.
        if (!FTextResource->StyleLookup().empty()) Repaint();
      });
}

TkvText::~TkvText() {
  // The subscribed handler captures this, so it must not outlive the object.
  TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FInterfaceColorChangedId);
}

void TkvText::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Repaint();
}

TAlphaColor TkvText::PaintColor() const {
  const String& Lookup = FTextResource->StyleLookup();
  if (Lookup.empty()) return Color();
  if (TBrush* B = FTextResource->Brush()) return B->Color();
  if (TBrush* B = StyleObjectBrush(kvResolveStyleElement(Lookup, u"normal"))) return B->Color();
  return Color();
}

void TkvText::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const bool WasChanging = IsChanging();
  SetIsChanging(true);
  try {
    const TAlphaColor Colour = PaintColor();
    const TRectF Local = LocalRect();
    TTextLayout* L = Layout();
    if (!FStretch) {
      if (!Text().empty()) {
        L->BeginUpdate();
        L->SetColor(Colour);
        L->SetTopLeft(Local.TopLeft());
        L->SetOpacity(AbsoluteOpacity());
        L->SetMaxSize(TPointF(Local.Width(), Local.Height()));
        L->EndUpdate();
        L->RenderLayout(C);
      }
    } else {
      C->SetFont(L->Font());
      C->Fill()->SetKind(TBrushKind::Solid);
      C->Fill()->SetColor(Colour);
      TRectF Measured(0, 0, 1000, 1000);
      if (!Text().empty())
        C->MeasureText(Measured, Text(), false, TFillTextFlags(), TTextAlign::Leading, TTextAlign::Leading);
      // An empty measurement must stop here, since its width and height are the divisors below.
      if (!Text().empty() && !Measured.IsEmpty() && Local.Width() > 0.01f && Local.Height() > 0.01f) {
        const float SX = Local.Width() / Measured.Width();
        const float SY = Local.Height() / Measured.Height();
        const TMatrix Saved = C->Matrix();
        try {
          C->MultiplyMatrix(TMatrix::CreateScaling(SX, SY));
          // The rectangle is divided by the scale so that the matrix brings it back to Local. With
          // Local 200 x 50 and a measured 100 x 20, SX is 2 and SY 2.5, and the text is laid out
          // in 100 x 20.
          C->FillText(TRectF(Local.Left / SX, Local.Top / SY, Local.Right / SX, Local.Bottom / SY), Text(), false,
                      AbsoluteOpacity(), FillTextFlags(), TTextAlign::Leading, TTextAlign::Leading);
        } catch (...) {
          C->SetMatrix(Saved);
          throw;
        }
        C->SetMatrix(Saved);
      }
    }
    if (HasAcceleratorKeyInfo() && !DrawAcceleratorUnderline(C, TextSettings()->FontColor(), AbsoluteOpacity()))
      RemoveAcceleratorKeyInfo();
  } catch (...) {
    SetIsChanging(WasChanging);
    throw;
  }
  // Restores the earlier value rather than false, so a change already in progress when painting
  // began stays marked.
  SetIsChanging(WasChanging);
}

void RegisterKVTextClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxObjectsClasses();
  Publish<TkvText, TText>()
      .Object(u"TextResource", &TkvText::TextResource, nullptr)
      .Ordinal(u"Stretch", &TkvText::Stretch, &TkvText::SetStretch, false);
  RegisterClass<TkvText>(u"TkvText");
}
