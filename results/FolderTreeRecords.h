// What the results tree knows of the folder records it shows: which records belong to the chosen
// file system and the root's folder id, the name a folder's node shows, a check or a rename as the
// record takes it, the records the fill gives nodes, and the copy list taken from the checked
// tree. The tree model (widgets/FolderTreeModel.h) keeps the nodes, their check marks and the
// clicks, and calls these wherever a node stands for a record.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/records/ResultRecords.h"
#include "engine/records/ScanState.h"
#include "saving/copywalk/FolderWalk.h"

// The folder id of the results tree's root for the current file system: 0 for FAT, 5 for NTFS;
// false for any other.
bool RootFolderId(uint32_t& id);

// Whether f is a record of the chosen file system (nullptr is none).
bool IsChosenFolder(const FolderRecord* f);

// The text a folder's node shows: the wide name, or the 8-bit name cut to 99 units.
std::string FolderDisplayName(const FolderRecord& f);

// The user renamed folder f to text: the record takes the name (the 8-bit one in at most 200
// bytes); an empty text, or the current name, changes nothing. Returns the text the node and the
// list's row show.
std::string RenameFolder(FolderRecord& f, const std::string& text);

// A check or an uncheck of f's node as the record takes it: its mark, 'y' or 'n'; the second also
// puts f on the list of changed folders.
void SetFolderMark(FolderRecord& f, bool checked);
void SetChangedFolderMark(FolderRecord& f, bool checked);

// The fill of the results tree: the count of folders its progress is measured against; when there
// are any, every chosen record's node is forgotten first (treeItem 0 is "not in the tree yet").
uint32_t StartTreeFill();
// Calls fn(f) for every folder of the chosen file system below parentId that has no node yet; a
// folder that is its own parent gets none.
template <class F>
void ForEachNewTreeChild(uint32_t parentId, F&& fn) {
  const int32_t chosen = g_ScanState.chosenFileSystem.load();
  ForEachChild(g_ScanState.folderList, parentId, [&](FolderRecord& f) {
    if (f.partition != chosen || f.treeItem != 0 || f.id == f.parentId) return;
    fn(f);
  });
}

// The copy list the size evaluation and the copy walk take from the results tree: the tree model
// walks its nodes depth first, in child order, and this decides what each one adds. The root comes
// first, then every folder that passes the selection mode, with the safe names of the nodes above
// it as its target path. A check state is -1 without a check box, 0 unchecked, 1 checked.
class TreeCopyList {
 public:
  TreeCopyList(int32_t selectionMode, int rootCheck);

  // Whether the nodes below the root are walked at all.
  bool Open() const { return m_Open; }
  // The target-path level a node's text gives the folders below it.
  static std::string PathLevel(const std::string& text);
  // A node below the root, with its record (or nullptr), its check state and its target path.
  // Returns whether the nodes below it are walked.
  bool Visit(const FolderRecord* folder, int check, const std::vector<std::string>& path);
  FolderWalk Take() { return std::move(m_Walk); }

 private:
  FolderWalk m_Walk;
  bool m_Open = false;
};
