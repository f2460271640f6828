#pragma once

#include <functional>

#include "base/k_string.h"

class KLog;
class KRegistry;

// Error and message windows. Their titles and button labels come from the
// settings tree while there is one; an alert nobody can answer goes to the
// log and stderr with the answer it was given.
class TZAlerts {
 public:
  // Where an error nobody at the screen asked for is shown besides the log.
  using StatusLine = std::function<void(const KString& text)>;

  // The tree and the log come and go during a run; null while there is none.
  void SetRegistry(KRegistry* registry) { registry_ = registry; }
  void SetLog(KLog* log) { log_ = log; }
  void SetStatusLine(StatusLine statusLine) { statusLine_ = std::move(statusLine); }
  // Takes the alert titles and the operation-failed text from the tree.
  void ReadTexts();

  // A settings text, or the built-in one while the tree lacks it.
  KString Text(const KString& path, const KString& builtIn) const;

  // `subject` names the file or source the error is about; it shows under
  // the error's text and goes to the log.
  void ReportError(int code, int second = -1, const KString& subject = KString());
  // The same error for an action nobody at the screen asked for (a remote
  // command, the restore at start): the log and the status line, never a
  // window that waits for an answer.
  void ReportUnattendedError(int code, const KString& subject);
  bool ShowMessageWindow(const KString& title, const KString& text, int buttons, int defaultButton,
                         int icon, const KString& secondText = KString());
  // The same window; returns the button that closed it (a KZMessageRules bit).
  int AskMessageWindow(const KString& title, const KString& text, int buttons, int defaultButton,
                       int icon, const KString& secondText = KString());
  void ShowError(const KString& text);
  void ShowError(const KString& title, const KString& text);
  void ShowMessage(const KString& text);
  void ShowMessage(const KString& title, const KString& text);

 private:
  KString ErrorText(int code, int second) const;
  void RecordUnansweredAlert(const KString& line, const KString& answer, char code);

  KRegistry* registry_ = nullptr;
  KLog* log_ = nullptr;
  StatusLine statusLine_;
  KString operationFailedText_{"Operation failed"};
  KString errorTitle_{"Error"};
  KString messageTitle_{"Message"};
};
