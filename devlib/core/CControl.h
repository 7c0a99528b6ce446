#pragma once
// What a device knows of its controls: every control interface (clock,
// voltage, I2C, memory controller, ...) derives from CControl, so that the
// device owns and destroys its controls without knowing their types. A
// ControlSlot keeps one control: its owner, and the pointer of the
// interface type that the device's getter returns.

#include <memory>

namespace devlib {

class CControl {
 public:
  virtual ~CControl() = default;
};

template <typename Interface>
class ControlSlot {
 public:
  Interface* get() const { return typed_; }
  // Takes a control of a type derived from both CControl and Interface.
  template <typename Control>
  void Set(std::unique_ptr<Control> control) {
    typed_ = control.get();
    owner_ = std::move(control);
  }
  void Reset() {
    typed_ = nullptr;
    owner_.reset();
  }

 private:
  std::unique_ptr<CControl> owner_;
  Interface* typed_ = nullptr;
};

class CClockControl;
class CVoltageControl;
class CThermalControl;
class CCurrentControl;
class CI2CControl;
class CVXCPLLControl;
class CKinetraControl;
class CMcControl;
class CRomControl;
class CPCIEControl;
class CDisplayControl;
class CVXCControl;
class CVIPControl;

}  // namespace devlib
