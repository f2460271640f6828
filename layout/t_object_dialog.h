#pragma once

class TLayoutObject;

// A properties dialog made for an object; the GUI gives it its pages.
class TObjectDialog {
 public:
  virtual ~TObjectDialog() = default;
  // Shows the dialog; `multiple` tells it that its values will go to more
  // than one object. True when the operator confirmed.
  virtual bool Execute(bool /*multiple*/) { return false; }
  // Gives `object` the values the operator confirmed.
  virtual void ApplyTo(TLayoutObject& /*object*/) {}
};
