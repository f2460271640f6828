#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// telvane-cli as its own process, its standard output (and, when named,
// its standard error) in files.
inline pid_t SpawnCli(const std::vector<std::string>& args, const std::string& output,
                      const std::string& errors = {}) {
  const pid_t child = fork();
  if (child == 0) {
    if (FILE* out = std::fopen(output.c_str(), "w")) dup2(fileno(out), STDOUT_FILENO);
    if (!errors.empty()) {
      if (FILE* err = std::fopen(errors.c_str(), "w")) dup2(fileno(err), STDERR_FILENO);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TELVANE_CLI));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TELVANE_CLI, argv.data());
    _exit(127);
  }
  return child;
}

// Its exit status, or 128 plus the signal that ended it.
inline int FinishCli(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
