// What a program started by the process it is preloaded into would inherit of one variable: at the
// process's end, the value of the variable ENVIRONMENT_REPORT_VARIABLE names is written to the file
// ENVIRONMENT_REPORT_FILE names ("=value", or nothing when the variable is unset). start_conditions_test
// preloads it into the program, which starts no program of its own that a test could read.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((destructor)) void ReportVariable() {
  const char* name = std::getenv("ENVIRONMENT_REPORT_VARIABLE");
  const char* path = std::getenv("ENVIRONMENT_REPORT_FILE");
  if (name == nullptr || path == nullptr) return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  if (const char* value = std::getenv(name)) std::fprintf(file, "=%s", value);
  std::fclose(file);
}

}  // namespace
