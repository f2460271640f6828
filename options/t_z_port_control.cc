/*
 * Builds a grid of port fields whose labels and list entries come from the string catalogue, and
 * converts between a port specification and those fields. SetSpec refills the port list, parses
 * the specification through TPortFields and sets every field while `filling_` is raised, so the
 * signals this raises do not count as edits; Fields and Spec read the fields back. Each edit
 * signal goes through MarkChanged, and the port list and refresh box also re-run UpdateEnabled.
 * UpdateEnabled enables the serial fields only for a positive port number and the address fields
 * only for a negative one.
 */
#include "options/t_z_port_control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <climits>

#include "config/k_r_group.h"
#include "options/t_z_options_text.h"
#include "ports/k_port_config.h"

using TZOptionsText::Get;
using TZOptionsText::ToQt;

namespace {

// The offered rates; the list is editable, so any other positive rate can be typed in.
constexpr const char* kBauds[] = {"1200",  "2400",  "4800",  "9600",  "12800", "14400",
                                  "19200", "38400", "56000", "57600", "115200"};

}  // namespace

TZPortControl::TZPortControl(KRGroup& root, std::vector<SerialPort> serialPorts,
                             bool networkAllowed, QWidget* parent)
    : QWidget(parent),
      root_(root),
      serialPorts_(std::move(serialPorts)),
      networkAllowed_(networkAllowed) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  port_ = new QComboBox(this);
  grid->addWidget(port_, 0, 0, 1, 4);

  auto label = [&](const char* key, const char* builtIn, int row, int column) {
    KString path("\\Strings\\SerialPort\\");
    path.AppendUtf8(key);
    grid->addWidget(new QLabel(Get(root_, path.ToUtf8().c_str(), builtIn), this), row, column);
  };
  label("Baud", "Baud", 1, 0);
  baud_ = new QComboBox(this);
  baud_->setEditable(true);
  for (const char* baud : kBauds) baud_->addItem(QString::fromLatin1(baud));
  // Only positive whole numbers can be typed; an empty field still passes through, and Fields then
  // uses the default rate.
  baud_->setValidator(new QIntValidator(1, INT_MAX, baud_));
  grid->addWidget(baud_, 1, 1);

  label("DataBits", "Data Bits", 1, 2);
  dataBits_ = new QComboBox(this);
  // The row order is the data-bits code that Fields returns, so row 0 must stay the first key
  // here.
  for (const char* key : {"DataBits8", "DataBits7", "DataBits6", "DataBits5", "DataBits4"}) {
    KString path("\\Strings\\SerialPort\\");
    path.AppendUtf8(key);
    // `key + 8` skips the "DataBits" prefix, so "DataBits8" falls back to the text "8".
    dataBits_->addItem(Get(root_, path.ToUtf8().c_str(), key + 8));
  }
  grid->addWidget(dataBits_, 1, 3);

  label("Parity", "Parity", 2, 0);
  parity_ = new QComboBox(this);
  // As with data bits, the row index is the parity code, so this order must match what TPortFields
  // expects.
  const char* parities[][2] = {{"ParityNone", "None"},
                               {"ParityOdd", "Odd"},
                               {"ParityEven", "Even"},
                               {"ParityMark", "Mark"},
                               {"ParitySpace", "Space"}};
  for (const auto& parity : parities) {
    KString path("\\Strings\\SerialPort\\");
    path.AppendUtf8(parity[0]);
    parity_->addItem(Get(root_, path.ToUtf8().c_str(), parity[1]));
  }
  grid->addWidget(parity_, 2, 1);

  label("StopBits", "Stop Bits", 2, 2);
  stopBits_ = new QComboBox(this);
  // The row index is the stop-bits code: row 0 is one stop bit, row 2 is two.
  const char* stops[][2] = {
      {"StopBitsOne", "1.0"}, {"StopBitsOneFive", "1.5"}, {"StopBitsTwo", "2.0"}};
  for (const auto& stop : stops) {
    KString path("\\Strings\\SerialPort\\");
    path.AppendUtf8(stop[0]);
    stopBits_->addItem(Get(root_, path.ToUtf8().c_str(), stop[1]));
  }
  grid->addWidget(stopBits_, 2, 3);

  refreshOn_ =
      new QCheckBox(Get(root_, "\\Strings\\SerialPort\\RepeatPeriod", "Refresh time"), this);
  grid->addWidget(refreshOn_, 3, 0, 1, 2);
  refreshMs_ = new QSpinBox(this);
  // Zero is allowed, but Fields reports refresh as off whenever the time is zero.
  refreshMs_->setRange(0, INT_MAX);
  refreshMs_->setSuffix(QStringLiteral(" ms"));
  grid->addWidget(refreshMs_, 3, 2, 1, 2);

  label("IPAddress", "IP Address", 4, 0);
  address_ = new QLineEdit(this);
  // A comma would end the token and shift the port into the next one.
  address_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]{0,63}")), address_));
  grid->addWidget(address_, 4, 1);
  label("IPPort", "Port", 4, 2);
  ipPort_ = new QSpinBox(this);
  ipPort_->setRange(0, 65535);
  grid->addWidget(ipPort_, 4, 3);

  FillPortList();

  auto changed = [this] { MarkChanged(); };
  // `activated` fires only on the operator's choice, so SetSpec's setCurrentIndex does not reach
  // here; the enabled state then follows the new kind of port.
  QObject::connect(port_, &QComboBox::activated, this, [this] {
    MarkChanged();
    UpdateEnabled();
  });
  // Unlike `activated`, this signal and the value and text signals below also fire when SetSpec
  // writes the fields, which is why MarkChanged checks `filling_`.
  QObject::connect(baud_, &QComboBox::editTextChanged, this, changed);
  for (QComboBox* list : {dataBits_, parity_, stopBits_})
    QObject::connect(list, &QComboBox::activated, this, changed);
  QObject::connect(refreshOn_, &QCheckBox::toggled, this, [this] {
    MarkChanged();
    UpdateEnabled();
  });
  QObject::connect(refreshMs_, &QSpinBox::valueChanged, this, changed);
  QObject::connect(address_, &QLineEdit::textChanged, this, changed);
  QObject::connect(ipPort_, &QSpinBox::valueChanged, this, changed);
  // Starts from a default specification so every field has a value and the control counts as
  // unchanged.
  SetSpec(KString("0,9600,8,N,1.0"));
}

// Row 0 is "none" with data 0, then the serial ports with their numbers, then the network kinds
// with their KPortConfig kind values; RowOfPort and UpdateEnabled rely on this layout.
void TZPortControl::FillPortList() {
  port_->clear();
  port_->addItem(Get(root_, "\\Strings\\SerialPort\\PortNone", "<none>"), 0);
  for (const SerialPort& serial : serialPorts_) port_->addItem(ToQt(serial.label), serial.number);
  if (networkAllowed_) {
    port_->addItem(Get(root_, "\\Strings\\SerialPort\\PortNetConnect", "Network (connect)"),
                   KPortConfig::kKindTCPConnect);
    port_->addItem(Get(root_, "\\Strings\\SerialPort\\PortNetListen", "Network (listen)"),
                   KPortConfig::kKindTCPListen);
    port_->addItem(Get(root_, "\\Strings\\SerialPort\\PortNetUDP", "Network (UDP)"),
                   KPortConfig::kKindUDP);
  }
}

// Number 0 is always found at row 0, so only missing serial ports or unknown kinds get a new row.
int TZPortControl::RowOfPort(int number) {
  const int found = port_->findData(number);
  if (found >= 0) return found;
  if (number < 0) {
    // A kind this control does not offer: shown by its number, kept as it is.
    port_->addItem(QString::number(number), number);
    return port_->count() - 1;
  }
  // A COM port not found at this start, placed among the others by number.
  int row = 1;
  while (row < port_->count()) {
    const int at = port_->itemData(row).toInt();
    if (at < 0 || at > number) break;
    ++row;
  }
  QString text = Get(root_, "\\Strings\\SerialPort\\PortLocal", "COM");
  port_->insertItem(row, text + QString::number(number), number);
  return row;
}

void TZPortControl::SetSpec(const KString& spec) {
  filling_ = true;
  // Refilling drops rows that RowOfPort added for an earlier specification.
  FillPortList();
  const TPortFields fields = TPortFields::FromSpec(spec);
  port_->setCurrentIndex(RowOfPort(fields.port));
  baud_->setEditText(QString::number(fields.baud));
  dataBits_->setCurrentIndex(fields.dataBitsCode);
  parity_->setCurrentIndex(fields.parityCode);
  stopBits_->setCurrentIndex(fields.stopBitsCode);
  refreshOn_->setChecked(fields.refreshOn);
  refreshMs_->setValue(fields.refreshMs);
  address_->setText(ToQt(fields.address));
  ipPort_->setValue(fields.ipPort);
  filling_ = false;
  // Cleared after the fields are set, and again unconditionally in case any edit came in before.
  changed_ = false;
  UpdateEnabled();
}

TPortFields TZPortControl::Fields() const {
  TPortFields fields;
  fields.port = port_->currentData().toInt();
  bool ok = false;
  const int baud = baud_->currentText().toInt(&ok);
  // Non-numeric, zero or negative text falls back to the default rate.
  fields.baud = ok && baud > 0 ? baud : KPortConfig::kDefaultBaud;
  // An index of -1 (no row chosen) is stored as code 0.
  fields.dataBitsCode = dataBits_->currentIndex() < 0 ? 0 : dataBits_->currentIndex();
  fields.parityCode = parity_->currentIndex() < 0 ? 0 : parity_->currentIndex();
  fields.stopBitsCode = stopBits_->currentIndex() < 0 ? 0 : stopBits_->currentIndex();
  // Checked with 0 ms counts as off, while the time itself is still kept.
  fields.refreshOn = refreshOn_->isChecked() && refreshMs_->value() > 0;
  fields.refreshMs = refreshMs_->value();
  fields.address = TZOptionsText::FromQt(address_->text());
  fields.ipPort = ipPort_->value();
  return fields;
}

KString TZPortControl::Spec() const {
  return Fields().ToSpec();
}

void TZPortControl::UpdateEnabled() {
  const int port = port_->currentData().toInt();
  // Port 0 ("none") is neither, so every field but the port list is disabled.
  const bool serial = port > 0;
  const bool network = port < 0;
  for (QWidget* field : {static_cast<QWidget*>(baud_), static_cast<QWidget*>(dataBits_),
                         static_cast<QWidget*>(parity_), static_cast<QWidget*>(stopBits_),
                         static_cast<QWidget*>(refreshOn_)})
    field->setEnabled(serial);
  // The time can be edited only when the refresh box that governs it is both enabled and checked.
  refreshMs_->setEnabled(serial && refreshOn_->isChecked());
  address_->setEnabled(network);
  ipPort_->setEnabled(network);
}

void TZPortControl::MarkChanged() {
  if (!filling_) changed_ = true;
}
