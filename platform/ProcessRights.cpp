/*
 * Answers from the test override while one is set, and otherwise from whether the effective user
 * id is 0.
 */
#include "platform/ProcessRights.h"

#include <unistd.h>

#include <atomic>

namespace {

// -1 ask the system, 0 no, 1 yes.
std::atomic<int> g_Override{-1};

}  // namespace

bool RunsAsAdministrator() {
  const int value = g_Override.load();
  if (value >= 0) return value == 1;
  return ::geteuid() == 0;
}

void OverrideRunsAsAdministrator(std::optional<bool> value) {
  g_Override.store(value ? (*value ? 1 : 0) : -1);
}
