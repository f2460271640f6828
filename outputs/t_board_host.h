#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/k_string.h"
#include "sources/t_sources.h"

class TFields;

// What a remote command came to.
struct TExecuteResult {
  enum class Outcome { kDone, kBusy, kError };
  Outcome outcome = Outcome::kDone;
  // What was done, or why not.
  std::string text;
};

// What the outputs read of the program around them, handed to them by the
// program (the application or telvane-cli): the sources, the packet
// definitions, the layout on display, and the command path.
class TBoardHost {
 public:
  virtual ~TBoardHost() = default;
  // Every source as the status line shows it.
  virtual std::vector<TSources::SourceState> SourceStates() const = 0;
  // Every packet definition of every configured source, with the source's name.
  using DefinitionVisitor = std::function<void(const KString& source, const TFields& definition)>;
  virtual void VisitDefinitions(const DefinitionVisitor& visit) const = 0;
  // The name of the layout on display; empty when none.
  virtual KString LayoutName() const = 0;
  // Runs an external command ("OpenLayout,path", "Command=LayoutDraw;...",
  // "Command=Trigger;...") now, or says why not.
  virtual TExecuteResult Execute(const KString& command) = 0;
};
