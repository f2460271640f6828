/*
 * Tests the port spec, comma-separated text whose first token picks the port: 0 is none, a
 * positive number is a serial port and a negative number is a network kind. The other tokens
 * depend on that kind. TPortFields parses and writes the spec, filling defaults for unreadable
 * tokens. TZPortControl lists the port choices, enables only the fields the chosen kind uses, and
 * rebuilds exactly the spec it was given until the user edits it.
 */
#include "options/t_port_fields.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <string>

#include "options/t_z_port_control.h"
#include "tests/options/options_fixture.h"

namespace {

// Parses and then writes back, so the result shows which tokens were replaced by defaults.
std::string RoundTrip(const char* spec) {
  return TPortFields::FromSpec(KString(spec)).ToSpec().ToUtf8();
}

TEST(TPortFields, UnreadableTokensTakeTheirDefaults) {
  // An unreadable baud falls back to 9600, and the missing data bits, parity and stop bits take 8,
  // N and 1.0.
  EXPECT_EQ(RoundTrip("3,abc"), "3,9600,8,N,1.0");
  // Nine data bits and three stop bits are out of range, so both are replaced by their defaults.
  EXPECT_EQ(RoundTrip("3,9600,9,N,3"), "3,9600,8,N,1.0");
  EXPECT_EQ(RoundTrip("0"), "0,9600,8,N,1.0");
  // An unreadable port number becomes 0, the no-port choice, while the readable baud after it is
  // kept.
  EXPECT_EQ(RoundTrip("x,1200"), "0,1200,8,N,1.0");
  // Spaces around the parity letter are tolerated, and a positive sixth token turns the refresh on
  // with that many milliseconds.
  const TPortFields serial = TPortFields::FromSpec(KString("1,4800,5, m ,1.5,250"));
  EXPECT_EQ(serial.parityCode, 3);
  EXPECT_EQ(serial.dataBitsCode, 3);
  EXPECT_TRUE(serial.refreshOn);
  EXPECT_EQ(serial.refreshMs, 250);
}

TEST(TPortFields, AnMqttPortKeepsItsTopicAndLoginWhenItsAddressChanges) {
  // Extra tokens after a network kind's address and port round trip unchanged, while a spec that
  // ends at its port stays that short.
  EXPECT_EQ(RoundTrip("-4,broker,1883,telvane/Pool/+,board,pw,mqtts"),
            "-4,broker,1883,telvane/Pool/+,board,pw,mqtts");
  TPortFields fields = TPortFields::FromSpec(KString("-4,broker,1883,venue/raw"));
  fields.address = KString("10.0.0.9");
  fields.ipPort = 8883;
  EXPECT_EQ(fields.ToSpec().ToUtf8(), "-4,10.0.0.9,8883,venue/raw");
  EXPECT_EQ(RoundTrip("-1,10.0.0.7,2000"), "-1,10.0.0.7,2000");
}

class PortControlTest : public ::testing::Test {
 protected:
  void SetUp() override { OffscreenApp(); }
  // Rebuilds the control over the test's default tree with serial ports 1 and 4; network decides
  // whether the network kinds are offered.
  TZPortControl& Make(bool network = true) {
    control = std::make_unique<TZPortControl>(
        *root,
        std::vector<TZPortControl::SerialPort>{{1, KString("COM1 (Serial Port)")},
                                               {4, KString("COM4 (Modem)")}},
        network);
    control->show();
    return *control;
  }
  // Qt emits activated only on user interaction, not on setCurrentIndex, so the signal is raised
  // by hand to run the control's handlers.
  void Choose(QComboBox* list, int row) {
    list->setCurrentIndex(row);
    emit list->activated(row);
  }
  std::unique_ptr<KRegistry> root = DefaultTree();
  std::unique_ptr<TZPortControl> control;
};

TEST_F(PortControlTest, ListsNoneTheSerialPortsAndTheNetworkKinds) {
  TZPortControl& port = Make();
  QStringList rows;
  for (int row = 0; row < port.PortList()->count(); ++row) rows << port.PortList()->itemText(row);
  EXPECT_EQ(rows, QStringList({"<none>", "COM1 (Serial Port)", "COM4 (Modem)", "Network (connect)",
                               "Network (listen)", "Network (UDP)"}));
  // The baud list is editable, so a rate that is not listed can be typed.
  EXPECT_EQ(port.BaudList()->count(), 11);
  EXPECT_EQ(port.BaudList()->itemText(10), "115200");
  EXPECT_TRUE(port.BaudList()->isEditable());

  TZPortControl& local = Make(false);
  EXPECT_EQ(local.PortList()->count(), 3) << "no network kinds where they are not allowed";
}

TEST_F(PortControlTest, ShowsAndRebuildsEveryKindUnchanged) {
  TZPortControl& port = Make();
  for (const char* spec :
       {"0,9600,8,N,1.0", "1,19200,7,E,2.0", "4,1200,5,S,1.5,500", "4,1200,5,S,1.5,-500",
        "-1,10.0.0.7,2000", "-2,0.0.0.0,2099", "-3,127.0.0.1,29250", "-1,localhost,23"}) {
    // Each spec, including a negative refresh time kept while refresh is off, must come back
    // unchanged and must not count as an edit.
    port.SetSpec(KString(spec));
    EXPECT_EQ(port.Spec().ToUtf8(), spec);
    EXPECT_FALSE(port.IsChanged()) << spec;
  }
}

TEST_F(PortControlTest, APortNotFoundNowIsShownAndKept) {
  TZPortControl& port = Make();
  // Port 3 is missing from the list, so a COM3 row is inserted in number order rather than falling
  // back to none, and the spec survives.
  port.SetSpec(KString("3,9600,8,N,1.0"));
  EXPECT_EQ(port.PortList()->currentText(), "COM3");
  EXPECT_EQ(port.PortList()->currentIndex(), 2) << "between COM1 and COM4";
  EXPECT_EQ(port.Spec().ToUtf8(), "3,9600,8,N,1.0");
}

TEST_F(PortControlTest, EditingTheFieldsBuildsTheText) {
  TZPortControl& port = Make();
  port.SetSpec(KString("0,9600,8,N,1.0"));
  EXPECT_FALSE(port.BaudList()->isEnabled()) << "nothing to set for no port";
  // Row 2 is COM4, so the serial fields turn on; the refresh time stays off until its box is
  // checked.
  Choose(port.PortList(), 2);
  EXPECT_TRUE(port.IsChanged());
  EXPECT_TRUE(port.BaudList()->isEnabled());
  EXPECT_FALSE(port.RefreshTime()->isEnabled());
  port.BaudList()->lineEdit()->selectAll();
  QTest::keyClicks(port.BaudList()->lineEdit(), "38400");
  // Data bits row 1 gives 7, parity row 2 gives E and stop bits row 2 gives 2.0, as the spec
  // checked below shows.
  Choose(port.DataBitsList(), 1);
  Choose(port.ParityList(), 2);
  Choose(port.StopBitsList(), 2);
  QTest::mouseClick(port.RefreshBox(), Qt::LeftButton);
  EXPECT_TRUE(port.RefreshTime()->isEnabled());
  port.RefreshTime()->setValue(250);
  EXPECT_EQ(port.Spec().ToUtf8(), "4,38400,7,E,2.0,250");
  QTest::mouseClick(port.RefreshBox(), Qt::LeftButton);
  EXPECT_EQ(port.Spec().ToUtf8(), "4,38400,7,E,2.0,-250") << "unchecked keeps the time negated";

  // Row 5 is the UDP network kind, spec -3, which uses the address and IP port fields instead of
  // the serial ones.
  Choose(port.PortList(), 5);
  EXPECT_FALSE(port.BaudList()->isEnabled());
  EXPECT_TRUE(port.AddressField()->isEnabled());
  QTest::keyClicks(port.AddressField(), "127.0.0.1,9");
  EXPECT_EQ(port.AddressField()->text(), "127.0.0.19") << "a comma would split the token";
  port.AddressField()->clear();
  QTest::keyClicks(port.AddressField(), "127.0.0.1");
  port.IPPortField()->setValue(29250);
  EXPECT_EQ(port.Spec().ToUtf8(), "-3,127.0.0.1,29250");
}

}  // namespace
