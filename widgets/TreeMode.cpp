/*
 * Defines the shared tree mode, which starts at None until a page sets it.
 */
#include "widgets/TreeMode.h"

constinit std::atomic<TreeMode> g_TreeMode{TreeMode::None};
