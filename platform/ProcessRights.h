// Whether the program runs with the administrator's rights (an effective user id of 0). What the
// user is told about a disk the system refused to open depends on it: without the rights the
// advice is to start the program with them; with them, there is nothing the user can add, and
// the refusal (a sandbox, a locked device) is the system's own.
#pragma once

#include <optional>

bool RunsAsAdministrator();

// Test override: true or false stands in for the system's answer; nothing asks the system again.
void OverrideRunsAsAdministrator(std::optional<bool> value);
