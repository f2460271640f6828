#pragma once

#include "outputs/t_board_host.h"

class TZApplication;

// The program as the HTTP clients see it: the sources, the layout on the
// display window, and the command path of the command socket, which answers
// busy while a dialog is open or another command waits.
class THttpHost : public TBoardHost {
 public:
  explicit THttpHost(TZApplication& application) : application_(application) {}

  std::vector<TSources::SourceState> SourceStates() const override;
  void VisitDefinitions(const DefinitionVisitor& visit) const override;
  KString LayoutName() const override;
  TExecuteResult Execute(const KString& command) override;

  // Told of every remote source command carried out, so the state sees its
  // trigger.
  using SourceCommandSink = std::function<void(const KString& line)>;
  void SetSourceCommandSink(SourceCommandSink sink) { sink_ = std::move(sink); }

 private:
  TExecuteResult RunSourceCommand(const KString& line);

  TZApplication& application_;
  SourceCommandSink sink_;
};
