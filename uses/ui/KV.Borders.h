// TkvCustomBorders: four integer distances (left, top, right, bottom) with change
// notification through TkvPersistent. Each setter announces only a value that differs;
// assigning to another TkvCustomBorders copies the four values and announces the change
// on the target, unless they were equal already. The base of the picture map.
#pragma once

#include <cstdint>

#include "KV.Persistent.h"
#include "System.Types.h"

class TkvCustomBorders : public TkvPersistent {
 public:
  TkvCustomBorders() = default;

  int32_t Left() const noexcept { return FBorders.Left; }
  int32_t Top() const noexcept { return FBorders.Top; }
  int32_t Right() const noexcept { return FBorders.Right; }
  int32_t Bottom() const noexcept { return FBorders.Bottom; }
  void SetLeft(int32_t Value) { SetBorder(0, Value); }
  void SetTop(int32_t Value) { SetBorder(1, Value); }
  void SetRight(int32_t Value) { SetBorder(2, Value); }
  void SetBottom(int32_t Value) { SetBorder(3, Value); }
  // Index 0 to 3: left, top, right, bottom.
  int32_t GetBorder(int32_t Index) const noexcept;
  void SetBorder(int32_t Index, int32_t Value);
  const TRect& Borders() const noexcept { return FBorders; }
  // All four at once, one change.
  void SetBorders(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
  bool IsZero() const noexcept {
    return FBorders.Left == 0 && FBorders.Top == 0 && FBorders.Right == 0 && FBorders.Bottom == 0;
  }

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  TRect FBorders;
};

// Registers the published "Left", "Top", "Right", "Bottom" of TkvCustomBorders, once.
void RegisterKVBordersClasses();
