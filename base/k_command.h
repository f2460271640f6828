#pragma once

// The numbers the program's windows send each other as commands, which the
// menu entries carry too. They are part of the program's interface: a value
// never changes.
enum class KCommand : int {
  kNew = 10001,
  kOpen = 10002,
  kSave = 10004,
  kSaveAs = 10005,
  kExit = 10006,
  // Edit menu, in menu order.
  kUndo = 10007,
  kRedo = 10008,
  kCut = 10009,
  kCopy = 10010,
  kPaste = 10011,
  kClear = 10012,
  kSelectAll = 10013,
  kSelectNone = 10014,
  kSelectInvert = 10015,
  kFirstEdit = kUndo,
  kLastEdit = kSelectInvert,
  kCloseQuery = 10021,
  kExitQuery = 10022,
  kMenuUpdate = 10023,
  kTick = 10024,
  // One per layout window, numbered from 1 in the Window menu's order.
  kFirstLayoutWindow = 10035,
  kLastLayoutWindow = 10134,
  kMemorizeLayouts = 10137,
  kLock = 10138,
  kNewProfile = 10139,
  kAbout = 10140,
  kOptions = 10143,
  // Layout menu.
  kNewText = 10150,
  kNewBitmap = 10151,
  kNewVideoDisplay = 10152,
  kResize = 10153,
  kAlignVertical = 10154,
  kAlignHorizontal = 10155,
  kMoveToBack = 10156,
  kMoveToFront = 10157,
  kEditObjects = 10158,
  kDeleteObjects = 10159,
  kLayoutClear = 10160,
  kLayoutProperties = 10161,
  kFirstLayout = kNewText,
  kLastLayout = kLayoutProperties,
  kPreview = 10162,
  // The object dialog's enabling rules.
  kStretchToggled = 10163,
  kTypeChanged = 10164,
  kSourceChanged = 10165,
  kFontChanged = 10166,
  // The multiple-document frame's own.
  kCloseWindow = -501,
  kCascade = -508,
};

// The number a window's Command and a menu entry carry.
constexpr int CommandId(KCommand command) {
  return static_cast<int>(command);
}

// Whether `command` lies in [first, last].
constexpr bool CommandIn(int command, KCommand first, KCommand last) {
  return command >= CommandId(first) && command <= CommandId(last);
}
