// The process-wide default style set that every style chain ends in, the style revision
// counter shared by slides and elements, and the blank themes by presentation type.
#pragma once

#include <cstdint>

#include "KV.AdvEditAttributes.h"
#include "KV.PropertySet.h"
#include "LM.PresentationsTypes.h"
#include "System.h"

class TkvPresentation;

// The default style tree: the sections of slides and elements, the group "P" of the global
// style values, and the template text styles. Built once and only read afterwards, so any
// thread may read it without a lock.
class TkvPresentationDefaults : public TkvPropertySet {
 public:
  TkvPresentationDefaults();
};

// The one default set, built on first use.
const TkvPresentationDefaults& PresentationDefaults();

// The next style revision of the process (atomic; unique across slides, elements and
// threads). The first one drawn is 2: a section that was never written reads as 1.
int64_t NextStyleRevision() noexcept;

// "Text_Style_<n>".
String TextStyleKey(int32_t StyleNo);

// The blank song theme for songs and song themes, the scripture theme for scriptures and
// scripture themes, the presentation theme for every other type; null until the main window
// registers its three themes (and again after it unregisters them with nulls).
TkvPresentation* BlankThemeForPresentationType(TkvPresentationType PresentationType) noexcept;
void RegisterBlankThemes(TkvPresentation* SongTheme, TkvPresentation* ScriptureTheme,
                         TkvPresentation* PresentationTheme) noexcept;

// A stored "$revision$" as a number: 1 when clear, below 1 or when it does not convert (style
// sets come from packages; the stored value is kept as it is).
int64_t RevisionFromVariant(const Variant& Value) noexcept;

class TkvTextResource;
// The formatter's scrolling kinds, declared with the formatter.
enum TaeTextScrollType : uint8_t;

// Generated texts of theme elements. Each writes its text in its template style (103 copyright,
// 400 next item, 500 nursery alert), makes the text re-resolve its styles, pushes that style's
// defaults into it without the revision check, and unprepares its element.
// The title, " - " and the author, "; " and the licence, a new line and the copyright; false
// (and an empty text) without a title or a copyright.
bool SetCopyrightElementText(TkvTextResource* Resource, const String& Title, const String& Author,
                             const String& Copyright, const String& Licence);
void SetNextItemElementText(TkvTextResource* Resource, const String& Text);
void SetNurseryAlertElementText(TkvTextResource* Resource, const String& Text);
// A message's rich text merged into one line, every paragraph in template style 600 with
// Alignment; the element's text scrolling becomes ScrollType. A text the reader refuses leaves
// one empty line.
void SetMessageAlertElementText(TkvTextResource* Resource, const String& RTF, TaeTextScrollType ScrollType,
                                TaeParagraphAlignment Alignment);
// A time left in 100-ns units as "m:ss", or "h:mm:ss" from one hour on.
String FormatDurationLeft(int64_t DurationLeft);
