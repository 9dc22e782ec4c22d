// A lost or changed render device, passed down from the controller's presentation list to
// every element: what lives on the old device (textures, lent render targets, the prepared
// state) is let go, so that the next prepare builds it again on the new one.
#include "LM.Presentations.h"

void TkvPresentationList::DeviceLost() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceLost();
}

void TkvPresentationList::DeviceChanged() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceChanged();
}

void TkvPresentation::DeviceLost() { FSlideList->DeviceLost(); }

void TkvPresentation::DeviceChanged() { FSlideList->DeviceChanged(); }

void TkvSlideList::DeviceLost() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceLost();
}

void TkvSlideList::DeviceChanged() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceChanged();
}

void TkvSlide::DeviceLost() { FElementList->DeviceLost(); }

void TkvSlide::DeviceChanged() { FElementList->DeviceChanged(); }

void TkvSlideElementList::DeviceLost() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceLost();
}

void TkvSlideElementList::DeviceChanged() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->DeviceChanged();
}

void TkvSlideElement::DeviceLost() {
  FPrepared = false;
  FBorderTexture = nullptr;
  FShadowTexture = nullptr;
  FReflectionMask = nullptr;
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P) P->DeviceLost();
  ClearRenderTargets();
}

void TkvSlideElement::DeviceChanged() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P) P->DeviceChanged();
}
