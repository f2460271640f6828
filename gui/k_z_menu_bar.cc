/*
 * Builds pull-downs whose entries carry numbered commands and keeps a list of (action, command)
 * pairs, through which commands are found, enabled, checked, triggered and removed. Menu texts
 * become Qt shortcuts through KeyOf. Before a pull-down shows, Update disables every entry and
 * runs the update handler. A chosen entry passes its command to the command handler; the watcher
 * filter on each pull-down supplies the modifiers of the choosing event for the length of that
 * call.
 */
#include "gui/k_z_menu_bar.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <string_view>

#include "config/k_menu_text.h"

namespace {

// Hands KString's data to Qt as UTF-16, with the length given explicitly.
QString ToQt(const KString& text) {
  return QString::fromUtf16(text.Data(), static_cast<qsizetype>(text.Length()));
}

struct NamedKey {
  std::u16string_view name;
  Qt::Key key;
};

// KeyOf scans this table linearly; a one-character key not listed here is used as its upper-case
// letter.
constexpr NamedKey kNamedKeys[] = {
    {u"PgUp", Qt::Key_PageUp},    {u"PgDn", Qt::Key_PageDown}, {u"End", Qt::Key_End},
    {u"Home", Qt::Key_Home},      {u"ArLt", Qt::Key_Left},     {u"ArUp", Qt::Key_Up},
    {u"ArRt", Qt::Key_Right},     {u"ArDn", Qt::Key_Down},     {u"Ins", Qt::Key_Insert},
    {u"Del", Qt::Key_Delete},     {u"Tab", Qt::Key_Tab},       {u"Esc", Qt::Key_Escape},
    {u"BkSp", Qt::Key_Backspace}, {u"Enter", Qt::Key_Return}};

}  // namespace

// Notes the modifiers of the click or key that chooses an entry in a
// pull-down: the entry is carried out during that event, and what the
// application last saw of the keyboard need not be this event's.
class KZMenuBar::ChoiceWatcher : public QObject {
 public:
  // Records only; the base filter's result lets the event still reach the menu.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease || type == QEvent::KeyPress) {
      modifiers = static_cast<QInputEvent*>(event)->modifiers();
      seen = true;
      // Only for the entry this event chooses.
      QTimer::singleShot(0, this, [this] { seen = false; });
    }
    return QObject::eventFilter(watched, event);
  }
  Qt::KeyboardModifiers modifiers;
  bool seen = false;
};

KZMenuBar::KZMenuBar(QMenuBar& bar, KRGroup& root)
    : bar_(bar), root_(root), watcher_(std::make_unique<ChoiceWatcher>()) {}

KZMenuBar::~KZMenuBar() = default;

QMenu* KZMenuBar::AddMenu(const KString& title) {
  QMenu* menu = bar_.addMenu(ToQt(title));
  QObject::connect(menu, &QMenu::aboutToShow, [this] { Update(); });
  menu->installEventFilter(watcher_.get());
  return menu;
}

// Function keys take the digits after the first character. For example, "F12" gives number 1 and
// then 12, so key = Key_F1 + 11, which is F12. Above 35 is rejected as soon as it appears, because
// Qt's keys end at F35; "F0" is rejected as below 1.
QKeySequence KZMenuBar::KeyOf(const KString& text) {
  const KMenuText::Shortcut shortcut = KMenuText::ParseShortcut(text);
  if (!shortcut.valid || !(shortcut.alt || shortcut.ctrl || shortcut.shift)) return {};
  int key = 0;
  if (shortcut.IsFunctionKey()) {
    int number = 0;
    for (int i = 1; i < shortcut.key.Length(); ++i) {
      number = number * 10 + (shortcut.key.At(i) - u'0');
      if (number > 35) return {};
    }
    if (number < 1) return {};
    key = Qt::Key_F1 + number - 1;
  } else {
    for (const NamedKey& named : kNamedKeys)
      if (shortcut.key.View() == named.name) key = named.key;
    // For example, "n" becomes the code of 'N', the form Qt's letter keys use.
    if (key == 0 && shortcut.key.Length() == 1) key = QChar(shortcut.key.At(0)).toUpper().unicode();
  }
  if (key == 0) return {};
  Qt::KeyboardModifiers modifiers;
  if (shortcut.alt) modifiers |= Qt::AltModifier;
  if (shortcut.ctrl) modifiers |= Qt::ControlModifier;
  if (shortcut.shift) modifiers |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QAction* KZMenuBar::AddEntry(QMenu* menu, const KString& text, int command) {
  // The displayed text carries its own spelling of the shortcut after the
  // tab, so Qt shows that and not its own.
  QAction* action = menu->addAction(ToQt(KMenuText::Display(text, root_)));
  // An empty sequence from KeyOf leaves the entry without a shortcut.
  action->setShortcut(KeyOf(text));
  Connect(action, command);
  return action;
}

QAction* KZMenuBar::AddEntry(QMenu* menu, const KString& label, int command,
                             const QKeySequence& key, const KString& keyText) {
  QString shown = ToQt(label);
  if (!keyText.IsEmpty()) shown += QLatin1Char('\t') + ToQt(keyText);
  QAction* action = menu->addAction(shown);
  action->setShortcut(key);
  Connect(action, command);
  return action;
}

void KZMenuBar::Connect(QAction* action, int command) {
  // Shortcuts work while the main window or any of its children has focus.
  action->setShortcutContext(Qt::WindowShortcut);
  // Find returns the first entry with a command, so a later duplicate command is reachable only
  // through its own action.
  entries_.push_back({action, command});
  QObject::connect(action, &QAction::triggered, [this, command] {
    // Taken from the watcher when the event choosing this entry was seen; otherwise from the
    // keyboard's state now, which covers a shortcut or Trigger.
    triggerModifiers_ =
        watcher_->seen ? watcher_->modifiers : QGuiApplication::queryKeyboardModifiers();
    watcher_->seen = false;
    if (commandHandler_) commandHandler_(command);
    // Cleared so TriggerModifiers reads empty outside a command.
    triggerModifiers_ = {};
  });
}

void KZMenuBar::AddSeparator(QMenu* menu) {
  menu->addSeparator();
}

void KZMenuBar::RemoveEntries(QMenu* menu, int first, int last) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The menu check keeps another pull-down's entries with the same commands. Erasing the pair
    // after the delete leaves no pointer to a freed action in the list.
    if (it->command >= first && it->command <= last && menu->actions().contains(it->action)) {
      menu->removeAction(it->action);
      delete it->action;
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

QAction* KZMenuBar::Find(int command) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [command](const Entry& entry) {
    return entry.command == command;
  });
  // Null for an unknown command, so Enable and Check do nothing for one.
  return found == entries_.end() ? nullptr : found->action;
}

bool KZMenuBar::IsEnabled(int command) const {
  const QAction* action = Find(command);
  return action != nullptr && action->isEnabled();
}

void KZMenuBar::Enable(int command, bool on) {
  if (QAction* action = Find(command)) action->setEnabled(on);
}

void KZMenuBar::Check(int command, bool on) {
  if (QAction* action = Find(command)) action->setChecked(on);
}

void KZMenuBar::DisableAll() {
  for (const Entry& entry : entries_) entry.action->setEnabled(false);
}

void KZMenuBar::Update() {
  DisableAll();
  if (updateHandler_) updateHandler_();
}

bool KZMenuBar::Trigger(int command) {
  QAction* action = Find(command);
  // A disabled or unknown entry returns false without running the handler.
  if (action == nullptr || !action->isEnabled()) return false;
  action->trigger();
  return true;
}
