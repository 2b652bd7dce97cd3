// Test support: the AppStream metainfo checked with the installed appstreamcli at its strictest
// (--pedantic), and what it reports that is accepted. The project has no homepage, so AppStream 1.x's
// url-homepage-missing is accepted; a validator older than 1.0 does not know the <developer> tag that
// 1.x asks for (developer-info-missing without it), and says so. Nothing else is. Header-only.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "shell.h"

namespace metainfocheck {

struct Validation {
  int status = -1;
  std::string output;                // everything appstreamcli printed
  std::vector<std::string> refused;  // its lines that are not accepted
};

// The installed AppStream's major version (0 for 0.16.1); -1 when it cannot be read.
inline int AppStreamMajorVersion() {
  const std::string version = testshell::RunShell("appstreamcli --version", false).output;
  const std::size_t at = version.find("version: ");
  if (at == std::string::npos) return -1;
  try {
    return std::stoi(version.substr(at + 9));
  } catch (...) {
    return -1;
  }
}

// The tag of one line of appstreamcli's report ("W: org.texscene.texscene:~: url-homepage-missing"),
// with what follows it; "" when the line is not an issue.
inline std::string IssueOf(const std::string& line) {
  if (line.size() < 3 || line.find_first_of("EWIP") != 0 || line.compare(1, 2, ": ") != 0) return "";
  const std::size_t at = line.find(": ", 3);
  return at == std::string::npos ? line.substr(3) : line.substr(at + 2);
}

inline bool Accepted(const std::string& issue, int major) {
  if (issue == "url-homepage-missing" || issue.rfind("url-homepage-missing ", 0) == 0) return true;
  return major == 0 && issue == "unknown-tag developer";
}

inline Validation Validate(const std::string& path) {
  const int major = AppStreamMajorVersion();
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const testshell::Result result = testshell::RunShell("appstreamcli validate --no-net --pedantic " + quoted + "'");
  Validation validation{result.status, result.output, {}};
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const std::string issue = IssueOf(line);
    if (!issue.empty() && !Accepted(issue, major)) validation.refused.push_back(line);
  }
  // A failed validation counts only as far as its issues are accepted ones.
  if (validation.status != 0 && validation.refused.empty() &&
      validation.output.find("url-homepage-missing") == std::string::npos) {
    validation.refused.push_back("appstreamcli failed (status " + std::to_string(result.status) + ")");
  }
  return validation;
}

}  // namespace metainfocheck
