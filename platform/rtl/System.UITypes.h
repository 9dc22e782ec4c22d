// The run-time library's user-interface value types that non-visual code passes
// around too: GDI colours, the pixel formats of GDI bitmaps, font styles, message dialog
// types and buttons, and modal results.
#pragma once

#include <cstdint>

#include "System.h"

// GDI colours: red in bits 0-7, green 8-15, blue 16-23; two special values.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// Pixel formats of GDI bitmaps (the GDI bitmap substitute, Vcl.Graphics).
namespace Vcl {
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
}

// Font styles; the set is one byte: bold 1, italic 2, underline 4, strikeout 8.
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TByteSet<TFontStyle>;

// Message dialog types (stored and passed as a byte).
enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Message dialog buttons; the set's bit of a member is 1 << ordinal (yes 1, no 2, OK 4,
// cancel 8, abort 16, retry 32, ignore 64, all 128, no to all 256, yes to all 512,
// help 1024, close 2048).
enum TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrTryAgain = 10;
inline constexpr TModalResult mrContinue = 11;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// Mouse cursors: 0 is the default of the control's context, negative values the
// system's cursors (stored as these numbers), positive values cursors a program adds.
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;

// Mouse buttons (stored as the ordinal).
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Virtual key codes of the keys the controls handle themselves.
inline constexpr uint16_t vkBack = 0x08;
inline constexpr uint16_t vkTab = 0x09;
inline constexpr uint16_t vkReturn = 0x0D;
inline constexpr uint16_t vkShift = 0x10;
inline constexpr uint16_t vkControl = 0x11;
inline constexpr uint16_t vkMenu = 0x12;
inline constexpr uint16_t vkEscape = 0x1B;
inline constexpr uint16_t vkSpace = 0x20;
inline constexpr uint16_t vkPrior = 0x21;
inline constexpr uint16_t vkNext = 0x22;
inline constexpr uint16_t vkEnd = 0x23;
inline constexpr uint16_t vkHome = 0x24;
inline constexpr uint16_t vkLeft = 0x25;
inline constexpr uint16_t vkUp = 0x26;
inline constexpr uint16_t vkRight = 0x27;
inline constexpr uint16_t vkDown = 0x28;
inline constexpr uint16_t vkInsert = 0x2D;
inline constexpr uint16_t vkDelete = 0x2E;
inline constexpr uint16_t vkApps = 0x5D;
inline constexpr uint16_t vkF1 = 0x70;
inline constexpr uint16_t vkF10 = 0x79;
