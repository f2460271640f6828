/*
 * Builds and shows error and message windows, taking titles, labels and texts from the registry
 * while one is set and falling back to built-in English otherwise. Error texts come from
 * TErrorText::Compose, given a lookup over registry strings when there is a tree. Every window
 * goes through AskMessageWindow. When the window was not actually asked, the alert and the answer
 * it was given go to stderr and the log. ReportUnattendedError never opens a window; it writes to
 * the log, stderr and the status line.
 */
#include "app/t_z_alerts.h"

#include <iostream>

#include "app/t_error_text.h"
#include "base/k_log.h"
#include "config/k_r_string.h"
#include "config/k_registry.h"
#include "gui/k_z_message_rules.h"
#include "gui/k_z_message_window.h"

void TZAlerts::ReadTexts() {
  // An absent text keeps the built-in one rather than showing nothing.
  operationFailedText_ = Text(KString("\\Strings\\Alerts\\OperationFailed"), operationFailedText_);
  errorTitle_ = Text(KString("\\Strings\\Alerts\\Error"), errorTitle_);
  messageTitle_ = Text(KString("\\Strings\\Alerts\\Message"), messageTitle_);
}

KString TZAlerts::Text(const KString& path, const KString& builtIn) const {
  if (!registry_) return builtIn;
  const KString& text = registry_->LookupText(path);
  // An empty text in the tree counts as absent.
  return text.IsEmpty() ? builtIn : text;
}

KString TZAlerts::ErrorText(int code, int second) const {
  TErrorText::Lookup lookup;
  if (registry_) {
    // The lookup is installed only while a registry exists; it reports false for a path the tree
    // lacks.
    lookup = [this](const KString& path, KString& text) {
      KRString* node = registry_->LookupString(path);
      if (!node) return false;
      text = node->Value();
      return true;
    };
  }
  return TErrorText::Compose(code, second, lookup, operationFailedText_);
}

void TZAlerts::ReportError(int code, int second, const KString& subject) {
  const KString text = ErrorText(code, second);
  // The log gets the error only when it has a subject, as "subject: text"; the window is shown in
  // every case.
  if (!subject.IsEmpty() && log_) {
    KString line = subject;
    line.Append(u": ");
    line.Append(text);
    log_->Write(line, 'E');
  }
  ShowMessageWindow(errorTitle_, text, KZMessageRules::kOk, KZMessageRules::kOk,
                    KZMessageRules::kExclamation, subject);
}

void TZAlerts::ReportUnattendedError(int code, const KString& subject) {
  KString line = subject;
  // Without a subject the line is only the error text, with no leading ": ".
  if (!line.IsEmpty()) line.Append(u": ");
  line.Append(ErrorText(code, -1));
  if (log_) log_->Write(line, 'E');
  // The same line goes to the log, to stderr and to the status line, so an unattended run leaves
  // it in each place that exists.
  std::cerr << "telvane: " << line.ToUtf8() << std::endl;
  if (statusLine_) statusLine_(line);
}

bool TZAlerts::ShowMessageWindow(const KString& title, const KString& text, int buttons,
                                 int defaultButton, int icon, const KString& secondText) {
  // The closing button is reduced to yes or no by KZMessageRules::IsPositive.
  return KZMessageRules::IsPositive(
      AskMessageWindow(title, text, buttons, defaultButton, icon, secondText));
}

int TZAlerts::AskMessageWindow(const KString& title, const KString& text, int buttons,
                               int defaultButton, int icon, const KString& secondText) {
  KZMessageWindow::Request request;
  request.title = title;
  request.text = text;
  request.secondText = secondText;
  request.buttons = buttons;
  request.defaultButton = defaultButton;
  request.icon = icon;
  int index = 0;
  // Labels are filled in the order of kButtonOrder; a label the tree lacks stays empty.
  for (int button : KZMessageRules::kButtonOrder)
    request.labels[index++] = Text(KZMessageRules::LabelPath(button), KString());
  const KZMessageWindow::Answer answer = KZMessageWindow::Show(request);
  // When nobody was asked, the chosen default is recorded with the text, which has its line breaks
  // applied and the second text appended.
  if (!answer.asked) {
    KString line = title;
    line.Append(u": ");
    line.Append(KZMessageRules::WithLineBreaks(text).View());
    if (!secondText.IsEmpty()) {
      line.Append(u' ');
      line.Append(secondText);
    }
    RecordUnansweredAlert(line, KZMessageRules::BuiltInLabel(answer.button),
                          (icon & KZMessageRules::kExclamation) ? 'E' : 'M');
  }
  return answer.button;
}

void TZAlerts::RecordUnansweredAlert(const KString& line, const KString& answer, char code) {
  KString logged = line;
  logged.Append(u" [answered ");
  // Ampersand mnemonic markers are dropped, so "&Cancel" is written as "Cancel".
  for (char16_t ch : answer)
    if (ch != u'&') logged.Append(ch);
  logged.Append(u']');
  std::cerr << "telvane: " << logged.ToUtf8() << std::endl;
  if (log_) log_->Write(logged, code);
}

void TZAlerts::ShowError(const KString& text) {
  // The default title is the error title read from the tree, or "Error".
  ShowError(errorTitle_, text);
}

void TZAlerts::ShowError(const KString& title, const KString& text) {
  ShowMessageWindow(title, text, KZMessageRules::kOk, KZMessageRules::kOk,
                    KZMessageRules::kExclamation);
}

void TZAlerts::ShowMessage(const KString& text) {
  // The default title is the message title read from the tree, or "Message".
  ShowMessage(messageTitle_, text);
}

void TZAlerts::ShowMessage(const KString& title, const KString& text) {
  ShowMessageWindow(title, text, KZMessageRules::kOk, KZMessageRules::kOk,
                    KZMessageRules::kInformation);
}
