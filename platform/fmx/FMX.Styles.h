// Styles: a style is a tree of objects read from a style stream (our text form format)
// under a TStyleContainer; each top-level object is the look of one kind of control,
// named by its StyleName ("labelstyle", "panelstyle"), and objects inside it name the
// parts a control looks for ("text", "background").
//
// TStyleManager keeps the styles the controls look in:
// - the platform style: our own, built into the program (the stream "platformstyle"),
//   read on first use;
// - the active style: the one SetStyle made active, else the platform style;
// - merged styles: those of style books with UseStyleManager on, searched before the
//   active style (the last merged first), as if they were part of it.
// FindStyleResource(Name) searches the merged styles, then the active style, then the
// platform style, each depth first by StyleName without regard to case, and gives the
// object itself (no clone). It is the lookup TBrushResource reads (SetStyleResourceLookup),
// installed the first time TStyleManager is used or RegisterFmxStylesClasses runs.
//
// Every change (SetStyle, a style merged or taken out, a merged book's style changing)
// sends TStyleChangedMessage through the default message manager; styled controls restyle
// at their next paint.
//
// Errors: a style stream that does not read raises EReadError with the line and column
// ("... on line 3, column 5"), and the style that was active stays; a stream whose root is
// not a TFmxObject raises EReadError "The stream holds no style". A missing built-in
// platform style stream is a build fault: PlatformStyle then is an empty container.
//
// Everything here runs on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "FMX.Types.h"
#include "System.Classes.h"
#include "System.Messaging.h"

// The root of a style stream: holds the styles as children.
class TStyleContainer : public TFmxObject {
 public:
  explicit TStyleContainer(TComponent* AOwner) : TFmxObject(AOwner) {}
};

// A style changed. Value is the style now in force (nullptr when unknown); Scene, when not
// nullptr, limits the change to the controls of that scene (its root object).
class TStyleChangedMessage : public TMessage<TFmxObject*> {
 public:
  explicit TStyleChangedMessage(TFmxObject* AStyle, TFmxObject* AScene = nullptr)
      : TMessage<TFmxObject*>(AStyle), FScene(AScene) {}
  TFmxObject* Scene() const { return FScene; }

 private:
  TFmxObject* FScene;
};

// Reading styles from streams, files and the built-in streams. Each raises EReadError
// when the text does not read (see the top of this file); the caller owns the result.
class TStyleStreaming {
 public:
  static std::unique_ptr<TFmxObject> LoadFromText(const String& Text);
  static std::unique_ptr<TFmxObject> LoadFromStream(TStream& Stream);
  // EFOpenError when the file cannot be opened.
  static std::unique_ptr<TFmxObject> LoadFromFile(const String& FileName);
  // A built-in stream by name; nullptr when there is none of that name.
  static std::unique_ptr<TFmxObject> LoadFromResource(const String& ResourceName);
};

class TStyleManager {
 public:
  // The built-in style, read on first use.
  static TFmxObject* PlatformStyle();
  // The style SetStyle made active, else the platform style. (Context is accepted for the
  // class library's signature: every context shares the one active style.)
  static TFmxObject* ActiveStyle(TObject* Context = nullptr);
  // The style of AScene's style book (IStyleBookOwner) when it has one that does not
  // merge into the manager, else the active style.
  static TFmxObject* ActiveStyleForScene(TObject* AScene);
  // Makes AStyle the active style (nullptr: the platform style again); the manager owns
  // it and frees the one it replaces.
  static void SetStyle(std::unique_ptr<TFmxObject> AStyle);
  // Reads the file and makes it active; on EReadError the active style stays.
  static void SetStyleFromFile(const String& FileName);

  // The styles of books with UseStyleManager on (not owned; the book takes its style out
  // before freeing it). Adding one already there moves it to the front.
  static void AddMergedStyle(TFmxObject* AStyle);
  static void RemoveMergedStyle(TFmxObject* AStyle);
  // A merged style's content changed.
  static void MergedStyleChanged(TFmxObject* AStyle);
  // The merged styles in the order they are searched (the last merged first).
  static const std::vector<TFmxObject*>& MergedStyles();

  // The merged styles, the active style, then (with APlatform) the platform style.
  static TFmxObject* FindStyleResource(const String& AStyleLookup, bool APlatform = true);
  // Sends TStyleChangedMessage(ActiveStyle, AScene).
  static void NotifyStyleChanged(TFmxObject* AScene = nullptr);
};

// Registers TStyleContainer and the classes styles are made of (shapes, layouts,
// animations, effects, brush objects, the standard controls) and installs the style-resource lookup, once.
void RegisterFmxStylesClasses();
