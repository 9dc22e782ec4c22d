// Stateless helpers of the user interface: the form of a control, focus tests, outer and
// inner sizes, placing controls next to each other with their margins, measuring content,
// keeping forms inside the work area, the part of a control the user really sees, the
// presentation editor's edge alignment and the drag-and-drop highlight frame.
//
// Geometry is in the class library's logical units; outer values include a control's
// margins, inner values exclude its padding. The form of an object is the root of its tree
// when that root is a TCustomForm (a frame not placed on a form has none).
//
// Fall-backs: no form or no window gives the scale 1.0 and the window handle 0; without
// the mouse service the mouse is at (0, 0); without the metrics service an edit is
// 150 x 22; scroll bars are 7 wide on phones, media players and tablets, else 18. Nothing
// here peeks at the host's event queue: IsKeyDownPending is always false.
//
// SafeSetFocusControl focuses later, from the main-thread call queue, and does nothing when
// the control has been freed by then.
//
// Main thread only.
#pragma once

#include <vector>

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "System.Types.h"

// --- Lookup and state ---
TCommonCustomForm* GetParentForm(TFmxObject* AObject);
uintptr_t GetControlWindowHandle(TFmxObject* AObject);
float GetControlScale(TFmxObject* AObject);
bool IsControlShowing(TFmxObject* AObject);
TControl* GetRootFocused(TFmxObject* AObject);
bool ContainsFocus(TControl* AControl);
bool IsFocusedControl(TControl* AControl);
// AObject itself or one of its parents is AParent.
bool IsChildOf(const TFmxObject* AObject, const TFmxObject* AParent);
TPointF GetMousePos();
bool IsKeyDownPending();
int32_t GetScrollBarWidth();
TSizeF GetDefaultEditSize(TControl* AControl);
float GetCaptionTextWidth(TControl* AControl);
// Prefix + n ("%s%d", n from 1) naming neither a form nor a component of AOwner.
String UniqueComponentName(TComponent* AOwner, const String& APrefix);

// --- Geometry of one control ---
float GetOuterWidth(const TControl* AControl);
float GetOuterHeight(const TControl* AControl);
TSizeF GetOuterSize(const TControl* AControl);
float GetInnerWidth(const TControl* AControl);
float GetInnerHeight(const TControl* AControl);
float GetOuterRight(const TControl* AControl);
float GetOuterBottom(const TControl* AControl);
void PlaceRightOf(const TControl* AAnchor, TControl* AControl);
void PlaceBelow(const TControl* AAnchor, TControl* AControl);
void PlaceLeftOf(const TControl* AAnchor, TControl* AControl);
bool ChildOverflowsRight(const TControl* AControl);
bool AnyChildOverflows(const TControl* ALayout);

// --- Forms ---
void CenterOnScreen(TCommonCustomForm* AForm);
void CenterInDisplay(TCommonCustomForm* AForm, const TRectF& ARect);
bool IsOutsideWorkArea(const TControl* AControl);
// Client size raised to at least 300 x 300, framed, centred on the form's centre, kept in
// the work area of its display.
void SizeFormInWorkArea(TCommonCustomForm* AForm, TSizeF AClientSize);

// --- Painting and focus ---
void InvalidateControl(TControl* AControl);
void PaintFormNow(TControl* AControl);
void SafeSetFocusControl(TControl* AControl);
// A solid frame 3 wide ($B2005ACC unless AKeepStrokeColour keeps the canvas's stroke
// colour), flat caps, mitre joins, inset 1.5, corner radius 1, on the control's canvas.
void DrawDragHighlightFrame(TControl* AControl, const TRectF& ARect, bool AKeepStrokeColour = false);

// --- Layout operations ---
// The size the container's visible children need (see the implementation's steps); true
// when a dimension the container's alignment lets it decide differs from the one passed.
bool CalcContentSize(TFmxObject* AContainer, float& AWidth, float& AHeight);
// Equal widths for the layout's visible children without a style name, placed left to
// right from the left padding with their margins, aligned Left.
void DistributeChildWidths(TControl* ALayout);
// The editor's align commands: edge and extreme 2 (left) or 3 (right).
void AlignControlEdges(const std::vector<TControl*>& AControls, const std::vector<bool>& AStretch, int32_t AEdge,
                       int32_t AExtreme);
// The part of the layout the user can see, in its own coordinates; empty when none.
TRectF GetVisibleRect(TControl* ALayout);
