// Whether the folder typed as the copy's target can take the copy: made where it is missing, and
// writable. A refusal says which folder and why, in the system's words ("Permission denied",
// "Read-only file system"), instead of asking again for a path the user already gave.
#pragma once

#include <string>

// Makes the folder and its missing parents, then checks that the program may create files in it.
// Empty when it can; otherwise the notice to show.
std::string PrepareTargetFolder(const std::string& folder);
