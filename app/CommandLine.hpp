#pragma once
// The command line: --origin=URL and --inspectable for one run, --version.
// GApplication lists them under --help and keeps its own options.
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.hpp"

namespace velmora::CommandLine {

struct Parsed {
  platform::Overrides overrides;
  bool version = false;
  // Why the line cannot be used (an unknown option, a missing value), as
  // GLib words it.
  std::optional<std::string> error;
  // The first argument that is not an option: Velmora opens no files.
  std::optional<std::string> stray;
  std::vector<std::string> rest;  // for GApplication: the program name and its own options
};

// Reads the options; the program name (the first argument) is never taken.
Parsed parse(const std::vector<std::string>& args);

// The entries as GApplication shows them under --help (no storage: the
// values come from parse()).
const GOptionEntry* entries();

// The one line a stray argument is answered with.
std::string strayLine(const std::string& argument);

// What --version prints.
std::string versionLine();

}  // namespace velmora::CommandLine
