// The property dialogs in the running program: the demo's results layout
// edited as an operator would, fed by the demo script over a socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/t_z_control.h"
#include "app/t_z_display_window.h"
#include "app/t_z_layout_mdi.h"
#include "app_run.h"
#include "editor/k_z_3d_font_color.h"
#include "editor/t_z_dialog_controls.h"
#include "editor/t_z_layout_dialog.h"
#include "editor/t_z_layout_object_window.h"
#include "editor/t_z_layout_window.h"
#include "editor/t_z_text_object_dialog.h"
#include "gui/k_z_menu_bar.h"
#include "layout/t_layout.h"
#include "layout/t_layout_context.h"
#include "layout/t_text_object.h"
#include "render/t_display.h"
#include "test_home.h"

namespace {

namespace fs = std::filesystem;

// Folder holding the demo script, layouts and feed, reached from the test data folder.
const std::string kDemo = std::string(TELVANE_TEST_DATA) + "/../../assets/demo/";

// The timing console's side: listens on a port of its own choosing and
// waits, without blocking the program's loop, for the source to connect.
class Console {
 public:
  // Binding port 0 on loopback lets the system pick a free port, and getsockname then reads it
  // back; the listener is non-blocking so that polling for a client never stalls the event loop.
  Console() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  // The client socket is closed only if a connection was accepted.
  ~Console() {
    if (client_ >= 0) close(client_);
    close(listener_);
  }
  int Port() const { return port_; }
  // A non-blocking accept gives -1 until the source has connected; the first success is kept, so
  // later calls answer true without accepting again.
  bool Accepted() {
    if (client_ < 0) client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  // Meant for use after Accepted has answered true; MSG_NOSIGNAL makes a closed peer a failed send
  // rather than a signal, and the result is true only when every byte went out in one call.
  bool Send(const std::string& bytes) const {
    return send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// Runs `done` every 20 ms inside the loop until it answers true or `ms` pass.
void PollUntil(int ms, std::function<bool()> done, std::function<void(bool)> then) {
  // Both objects live on the heap because the lambda outlives this call; the clock is deleted when
  // polling ends, and the timer uses deleteLater because its own slot is still running.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    const bool ok = done();
    // Keep ticking while the condition fails and time remains; with ms = 20000 that is about 1000
    // checks.
    if (!ok && clock->elapsed() < ms) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    // `then` gets false only when the time ran out first.
    then(ok);
  });
  timer->start(20);
}

// Select-all and Delete empty the field first, so the typed text replaces the old value instead of
// being appended, and it arrives as key events as an operator's would.
void Type(QLineEdit* field, const char* text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, QString::fromUtf8(text));
}

// Opens the drop-down list and clicks the entry reading `text`.
bool Choose(QComboBox* list, const QString& text) {
  // False when the entry is not listed or the list is disabled.
  const int index = list->findText(text);
  if (index < 0 || !list->isEnabled()) return false;
  list->showPopup();
  QAbstractItemView* view = list->view();
  // The popup's viewport has to be on screen before it can take a click.
  if (!QTest::qWaitForWindowExposed(view->window())) return false;
  const QModelIndex entry = view->model()->index(index, list->modelColumn(), view->rootIndex());
  view->scrollTo(entry);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
  // Succeeds only if the click actually made that entry current.
  return list->currentIndex() == index;
}

std::vector<std::string> Entries(const QComboBox* list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list->count(); ++i) entries.push_back(list->itemText(i).toStdString());
  return entries;
}

// Walks the layout's objects in order and takes the first whose field name matches; null if none
// matches or it is not a text object.
TTextObject* Text(TLayout& layout, const char* field) {
  for (TLayoutObject* object = layout.NextObject(nullptr); object;
       object = layout.NextObject(object))
    if (object->FieldName().ToUtf8() == field) return dynamic_cast<TTextObject*>(object);
  return nullptr;
}

// Scans every shown pixel and stops at the first exact match.
bool ShowsPixel(const TZDisplayWindow& display, uint32_t rgb) {
  const KMemorySurface& image = display.Image();
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (image.ShownPixel(x, y) == rgb) return true;
  return false;
}

TEST(ObjectDialogsInTheProgram, ResultsColumnsTakeAFontAColourAndAFieldAndANewTextGoesLive) {
  TestHome home;
  Console console;
  // The demo script and results layout are copied into the test home so the program edits copies.
  for (const char* name : {"Chronvale.rss", "Results.tln"})
    fs::copy_file(kDemo + name, home.InHome(name));
  // The source Pool reads the demo script and connects to this console's port; RestoreOpen with
  // Open\1 reopens Results.tln at start.
  TestHome::WriteFile(home.InHome("telvane.cfg"),
                      "Registry Version: 1.00\n\\Sources\\1\\:=\n"
                      "\\Sources\\1\\Name:String=Pool\n"
                      "\\Sources\\1\\Script:String=Chronvale.rss\n"
                      "\\Sources\\1\\SerialPort:String=-1,127.0.0.1," +
                          std::to_string(console.Port()) +
                          "\n\\Sources\\1\\CharMode:Int=0\n"
                          "\\Layout\\RestoreOpen:Int=1\n\\Layout\\Open\\:=\n"
                          "\\Layout\\Open\\1:String=Results.tln\n");
  AppRun run({"--home", home.Home()});
  // The changed layout is not saved at the end.
  run.answer = 64;

  std::vector<std::string> fieldList;
  std::vector<std::string> fonts;
  std::string sourceEntry;
  // Pointers into the program's layout, valid only while the program runs.
  TTextObject* columns[3] = {nullptr, nullptr, nullptr};
  TTextObject* added = nullptr;
  bool live = false;
  bool orange = false;
  // What the objects hold at the end, read before the program goes.
  std::vector<std::string> edited;
  std::string addedState;

  run.At(0, [&](TZApplication& a) {
    // Both the source connecting and the restored layout window must exist before any clicking
    // starts.
    PollUntil(
        20000, [&] { return console.Accepted() && a.Control()->ActiveLayoutWindow(); },
        [&](bool connected) {
          EXPECT_TRUE(connected);
          TZLayoutMDI* window = a.Control()->ActiveLayoutWindow();
          // Leaving early makes the program exit; the checks after Run then report what was never
          // filled.
          if (!connected || window == nullptr) return a.RequestExit();
          TLayout& layout = window->Layout();
          TZLayoutWindow& canvas = window->Canvas();
          columns[0] = Text(layout, "Place");
          columns[1] = Text(layout, "Team");
          columns[2] = Text(layout, "Time");
          for (TTextObject* column : columns)
            if (column == nullptr) return a.RequestExit();

          // Click the first column, Ctrl-click the other two.
          for (int i = 0; i < 3; ++i) {
            // The first click selects only that column; each Ctrl-click adds one, so all three end
            // up selected for one dialog.
            TZLayoutObjectWindow* box = canvas.BoxOf(*columns[i]);
            QTest::mouseClick(box, Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              box->rect().center());
          }
          // The dialog calls this responder instead of waiting for an operator, and what it
          // returns tells the caller whether the dialog was accepted.
          TZLayoutObjectDialog::SetResponder([&](TZLayoutObjectDialog& shown) {
            auto& dialog = dynamic_cast<TZTextObjectDialog&>(shown);
            dialog.show();
            // The field list is recorded before a choice changes anything.
            fieldList = Entries(dialog.Field());
            EXPECT_TRUE(Choose(dialog.Field(), "Time"));
            // The font controls read below are on the second page.
            dialog.Pages()->setCurrentIndex(1);
            fonts = Entries(dialog.Font());
            EXPECT_TRUE(Choose(dialog.Font(), "DejaVu Sans"));
            Type(dialog.SizeField(), "44");
            KZ3DFontColor* face = dialog.Face();
            // Custom lets the three channels be typed; 255, 128, 0 is the colour ShowsPixel later
            // looks for as 0xFF8000, and each column's face is expected to read 80ff8000.
            EXPECT_TRUE(Choose(face->List(), "Custom"));
            Type(face->Channel(0), "255");
            Type(face->Channel(1), "128");
            Type(face->Channel(2), "0");
            QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
          });
          // Menus are refreshed so the command's enabled state follows the current selection.
          a.Control()->UpdateMenus();
          EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kEditObjects)));

          // A new text, bound by picking a field from the list.
          a.Control()->UpdateMenus();
          EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kNewText)));
          // The new text is the last object in the layout.
          added = static_cast<TTextObject*>(layout.Objects().Last());
          TZLayoutObjectWindow* box = canvas.BoxOf(*added);
          // The responder is replaced before the double click, so the new text's dialog binds
          // Title and moves it to 420.
          TZLayoutObjectDialog::SetResponder([&](TZLayoutObjectDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(Choose(dialog.Field(), "Title"));
            Type(dialog.Vertical(), "420");
            QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
          });
          // Selected with a click, opened with a double click.
          QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
          QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());

          // Only the first source entry is read; rejecting leaves the layout unchanged.
          TZLayoutDialog::SetResponder([&](TZLayoutDialog& dialog) {
            if (dialog.SourceList()->Count() > 0)
              sourceEntry = dialog.SourceList()->Entry(0)->text().toStdString();
            dialog.reject();
            return false;
          });
          a.Control()->UpdateMenus();
          EXPECT_TRUE(a.Control()->Menus().Trigger(CommandId(KCommand::kLayoutProperties)));

          // The console sends a title and a result.
          EXPECT_TRUE(console.Send(std::string("\x02N00101Final 100m Free") + std::string(15, ' ') +
                                   "\x03"));
          EXPECT_TRUE(
              console.Send(std::string("\x02R 13Ada Lovelace        CHV ") + "   58.21\x03"));
          // Waits until the feed has reached the new text and the Place column, which is now bound
          // to Time, and the display shows the orange face.
          PollUntil(
              20000,
              [&] {
                live = added->Value().ToUtf8().find("Final 100m Free") != std::string::npos &&
                       columns[0]->Value().ToUtf8().find("58.21") != std::string::npos;
                orange = a.DisplayWindow() != nullptr && ShowsPixel(*a.DisplayWindow(), 0xFF8000);
                return live && orange;
              },
              [&](bool) {
                // Read inside the loop because the objects belong to the running program.
                for (TTextObject* column : columns) {
                  char face[16];
                  // Eight hex digits, so the whole stored colour value is compared as text.
                  snprintf(face, sizeof face, "%08x", column->Font().FaceColor().value);
                  edited.push_back(column->FieldName().ToUtf8() + " " +
                                   column->Font().Font().ToUtf8() + " " +
                                   std::to_string(column->Font().Size()) + " " + face);
                }
                addedState =
                    added->FieldName().ToUtf8() + " " + std::to_string(added->Position().y);
                // Exits whether or not the wait succeeded; the checks below say which part failed.
                a.RequestExit();
              });
        });
  });
  run.app->Run();
  // The responders are static; clearing them keeps later tests from calling lambdas that refer to
  // this test's locals.
  TZLayoutObjectDialog::SetResponder({});
  TZLayoutDialog::SetResponder({});

  // The order in which the dialog lists the fields.
  EXPECT_EQ(fieldList, (std::vector<std::string>{"Event", "Heat", "Time", "Title", "Place", "Lane",
                                                 "Name", "Team", "Video Display Data"}));
  ASSERT_GE(fonts.size(), 2u);
  // The first font entry is always the built-in one.
  EXPECT_EQ(fonts[0], "<internal>");
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());
  ASSERT_EQ(edited.size(), 3u);
  for (const std::string& column : edited)
    EXPECT_EQ(column, "Time DejaVu Sans 44 80ff8000") << "field, font, size, face";
  EXPECT_EQ(addedState, "Title 420");
  EXPECT_EQ(sourceEntry, "Pool:\tRunningTime");
  EXPECT_TRUE(live) << "the new text and the columns show the feed's values";
  EXPECT_TRUE(orange) << "the display draws the custom face colour";
}

}  // namespace
