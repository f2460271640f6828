#pragma once

#include <QWidget>
#include <vector>

#include "base/k_string.h"
#include "options/t_port_fields.h"

class KRGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The control that edits one port specification: the port list (none,
// every serial port found, and the network kinds where they are allowed),
// the serial line fields and the network address fields. The field labels
// come from \Strings\SerialPort\.
class TZPortControl : public QWidget {
 public:
  struct SerialPort {
    int number = 0;
    KString label;
  };

  TZPortControl(KRGroup& root, std::vector<SerialPort> serialPorts, bool networkAllowed,
                QWidget* parent = nullptr);

  // Shows a specification; the control counts as unchanged afterwards.
  void SetSpec(const KString& spec);
  // The port specification rebuilt from the fields.
  KString Spec() const;
  TPortFields Fields() const;
  // Whether the operator changed anything since SetSpec.
  bool IsChanged() const { return changed_; }

  QComboBox* PortList() const { return port_; }
  QComboBox* BaudList() const { return baud_; }
  QComboBox* DataBitsList() const { return dataBits_; }
  QComboBox* ParityList() const { return parity_; }
  QComboBox* StopBitsList() const { return stopBits_; }
  QCheckBox* RefreshBox() const { return refreshOn_; }
  QSpinBox* RefreshTime() const { return refreshMs_; }
  QLineEdit* AddressField() const { return address_; }
  QSpinBox* IPPortField() const { return ipPort_; }

 private:
  void FillPortList();
  // The row of a port number, added when the list lacks it, so that a port
  // not found at this start is still shown and kept.
  int RowOfPort(int number);
  void UpdateEnabled();
  void MarkChanged();

  KRGroup& root_;
  std::vector<SerialPort> serialPorts_;
  bool networkAllowed_;
  QComboBox* port_ = nullptr;
  QComboBox* baud_ = nullptr;
  QComboBox* dataBits_ = nullptr;
  QComboBox* parity_ = nullptr;
  QComboBox* stopBits_ = nullptr;
  QCheckBox* refreshOn_ = nullptr;
  QSpinBox* refreshMs_ = nullptr;
  QLineEdit* address_ = nullptr;
  QSpinBox* ipPort_ = nullptr;
  bool filling_ = false;
  bool changed_ = false;
};
