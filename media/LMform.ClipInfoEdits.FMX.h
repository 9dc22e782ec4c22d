#pragma once
// What the clip dialogs share: their live preview; the Info-tab edits: the clip's name mirrored into the title field
// and back, the copyright-symbol button live only while the copyright field has focus, and the control classes both
// dialogs' form files stream.

#include "KV.Types.h"

class TComponent;
class TkvBitmap;
class TkvGlyph;
class TFrame_LivePreview;
class TLayout;
class TkvEdit;
class TkvSpeedButton;

// Shows Bitmap in Image, placed in Box's area at the bitmap's ratio under the element's aspect mode.
void FitThumbnail(TkvGlyph* Image, TLayout* Box, TkvBitmap* Bitmap, TAspectRatio Mode);
// Copies Source's text into Target without firing Target's change handler; nothing without a Target.
void MirrorClipTitle(TkvEdit* Target, TkvEdit* Source);
// Enables or disables the copyright-symbol button, if the form has one.
void EnableCopyrightButton(TkvSpeedButton* Button, bool Enabled);
// Types the button's first character (the copyright symbol) into Edit as a key press.
void TypeCopyrightSymbol(TkvEdit* Edit, TkvSpeedButton* Button);
// The dialog's live preview (with its transport bar), named "Frame_LivePreview", filling Parent.
TFrame_LivePreview* CreateClipLivePreview(TComponent* Owner, TLayout* Parent);
// Registers the frames and controls the clip dialogs' form files name.
void RegisterClipDialogControlClasses();
