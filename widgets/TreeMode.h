// The mode of the one folder tree (FolderTreeModel, CFolderTreeCtrl): which page shows it. Only
// the pages set it; the tree reads it to choose its roots, icons and what a click does.
#pragma once

#include <atomic>
#include <cstdint>

enum class TreeMode : int32_t {
  None = 0,
  Sources = 1,
  Results = 2,
  Analysis = 3,
  Imaging = 4,
  FoundFileSystems = 5,
};
extern constinit std::atomic<TreeMode> g_TreeMode;
