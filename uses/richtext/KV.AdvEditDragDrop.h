// TaeDropHandler: what a rich-text editor does with a drag over it. It accepts data offering
// text (CF_TEXT, CF_UNICODETEXT or "Rich Text Format") while the editor is editable (neither
// ReadOnly nor DisallowUserEdit) and formatted: Move for data from this same editor (its
// source id), Copy for any other, None when refused. The drop point follows the pointer; a
// drop of this editor's data moves the selection there (one "Move Selection" step), any other
// inserts its RTF, else its Unicode text, else its ANSI text, selected (one "Insert Text"
// step). The input manager is borrowed. Main thread only.
#pragma once

#include "FMX.Controls.h"
#include "KV.AdvEditInputManager.h"
#include "KV.DragDrop.DataObject.h"

class TaeDropHandler {
 public:
  explicit TaeDropHandler(TaeInputManager* AInputManager) : FInputManager(AInputManager) {}

  // Always true: the first DragOver decides.
  bool DragEnter(const Ref<IkvDataObject>& DataObject, const TPointF& pt);
  bool DragOver(const Ref<IkvDataObject>& DataObject, const TPointF& pt, TDragOperation& Operation);
  void DragLeave();
  bool DragDrop(const Ref<IkvDataObject>& DataObject, const TPointF& pt);

 private:
  TDragOperation Accepts(const Ref<IkvDataObject>& DataObject) const;

  TaeInputManager* FInputManager;
};
