#pragma once

#include <string>

#include "config/k_registry.h"

// Applies the profile an operator named with --profile over the default
// settings; false, with a message on stderr naming `command`, when it cannot
// be read. An empty path leaves the defaults as they are.
bool CliLoadProfile(KRegistry& registry, const std::string& path, const char* command);

// The home a command works in: `option` (its --home) when given, else the
// program's own rules ($TELVANE_HOME, this tool's folder when it holds a
// profile or a "portable" marker, the user's data folder).
std::string CliHome(const std::string& option);

// A --size of "WxH" with sides of 1 to 16384; false, with the message to
// show, for anything else.
bool CliParseSize(const std::string& text, int& width, int& height, std::string& error);
