// Test support: the lines the program itself writes on standard error, those that begin "texscene: ",
// without the lines of the libraries it loads, which are not the program's and differ by release and by
// machine (gdk-pixbuf's glycin where its sandbox cannot run, Mesa where it has no cache folder).
// Header-only.
#pragma once

#include <sstream>
#include <string>

inline std::string ProgramLines(const std::string& errors) {
  std::string own;
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("texscene: ", 0) == 0) own += line + "\n";
  }
  return own;
}
