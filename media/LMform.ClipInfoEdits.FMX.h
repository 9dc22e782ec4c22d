#pragma once
// The Info-tab edits the clip dialogs share: the clip's name mirrored into the title field and back,
// the copyright-symbol button live only while the copyright field has focus, and the control classes
// both dialogs' form files stream.

class TkvEdit;
class TkvSpeedButton;

// Copies Source's text into Target without firing Target's change handler; nothing without a Target.
void MirrorClipTitle(TkvEdit* Target, TkvEdit* Source);
// Enables or disables the copyright-symbol button, if the form has one.
void EnableCopyrightButton(TkvSpeedButton* Button, bool Enabled);
// Types the button's first character (the copyright symbol) into Edit as a key press.
void TypeCopyrightSymbol(TkvEdit* Edit, TkvSpeedButton* Button);
// Registers the frames and controls the clip dialogs' form files name.
void RegisterClipDialogControlClasses();
