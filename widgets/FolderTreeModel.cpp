/*
 * Keeps the folder tree of the source, imaging, found-file-systems and results pages as a flat
 * vector of nodes linked by parent, child and sibling handles. An observer is told of each change
 * so it can draw, and a hooks object carries what the pages plug in. InitRoots clears the tree and
 * builds the fixed top nodes for a TreeMode, and disk, image and partition nodes then hang off
 * those roots. In results mode, folder records are filled in bulk. A check toggle marks the node,
 * its subtree, the folder records and the page's list, then recomputes the ancestors. Clicks and
 * keys are routed by mode.
 */
#include "widgets/FolderTreeModel.h"

#include <algorithm>
#include <cctype>

#include "engine/worker/ScanBar.h"
#include "results/FolderTreeRecords.h"
#include "storage/SourceGlobals.h"

namespace {

// The order of sorted children: by text, ignoring the case of ASCII letters.
bool TextBefore(const std::string& a, const std::string& b) {
  // Characters are compared after tolower, so "apple" sorts before "Banana", and a text that is a
  // prefix of another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// Forwards to the free function of the same name.
bool FolderTreeModel::RootFolderId(uint32_t& id) {
  return ::RootFolderId(id);
}

// --- Nodes -----------------------------------------------------------------------------------

TreeItem FolderTreeModel::NewNode(TreeItem parent, const std::string& text, int image) {
  // Makes the node with only its parent handle set; siblings are linked by the caller. Results
  // trees start each node unchecked, other trees with no check box. The handle is the vector's
  // size after the push, which is the node's index plus one, so the first node is 1.
  TreeNode node;
  node.text = text;
  node.parent = parent;
  node.image = image;
  node.state = m_Mode == TreeMode::Results ? kStateUnchecked : kStateNone;
  m_Nodes.push_back(std::move(node));
  return m_Nodes.size();
}

// Appends item after the parent's last child, or as its first child when it has none. A kNoItem
// parent leaves item unlinked, as a top node.
void FolderTreeModel::LinkLast(TreeItem parent, TreeItem item) {
  if (parent == kNoItem) return;
  TreeNode& p = Node(parent);
  Node(item).prevSibling = p.lastChild;
  if (p.lastChild)
    Node(p.lastChild).nextSibling = item;
  else
    p.firstChild = item;
  p.lastChild = item;
}

void FolderTreeModel::LinkSorted(TreeItem parent, TreeItem item) {
  // Walks back from the last child while item's text sorts before it, so item lands after every
  // sibling it does not sort before. Inserting "B" among "a","c" stops at "a" and links "B"
  // between them, and an equal text goes after the existing one.
  TreeItem after = Node(parent).lastChild;
  while (after && TextBefore(Node(item).text, Node(after).text)) after = Node(after).prevSibling;
  TreeNode& n = Node(item);
  TreeNode& p = Node(parent);
  n.prevSibling = after;
  n.nextSibling = after ? Node(after).nextSibling : p.firstChild;
  if (after)
    Node(after).nextSibling = item;
  else
    p.firstChild = item;
  if (n.nextSibling)
    Node(n.nextSibling).prevSibling = item;
  else
    p.lastChild = item;
}

TreeItem FolderTreeModel::InsertItem(TreeItem parent, const std::string& text, int image,
                                     bool sorted) {
  // A stale parent handle makes nothing and returns kNoItem; kNoItem as the parent makes an
  // unlinked top node.
  if (parent != kNoItem && !IsValid(parent)) return kNoItem;
  const TreeItem item = NewNode(parent, text, image);
  if (parent != kNoItem) {
    if (sorted)
      LinkSorted(parent, item);
    else
      LinkLast(parent, item);
  }
  // The observer hears of each node made through here; the bulk fill makes its nodes through
  // NewNode instead.
  if (m_Observer) m_Observer->OnItemInserted(item);
  return item;
}

void FolderTreeModel::Clear() {
  // Drops every node, so every stored handle is reset along with them.
  m_Nodes.clear();
  m_ThisPcItem = m_RootItem = m_LogicalDrivesItem = m_DiskImageGroupItem = kNoItem;
  m_DiskItem = m_ImageItem = m_ClickedItem = m_ShownItem = m_SelectedItem = m_ChosenItem = kNoItem;
  m_ClickedPath.clear();
  m_FillCount = 0;
  if (m_Observer) m_Observer->OnCleared();
}

void FolderTreeModel::SetText(TreeItem item, const std::string& text) {
  Node(item).text = text;
  Notify(item);
}

void FolderTreeModel::SetBold(TreeItem item, bool bold) {
  // An unchanged value skips the notification, here and in SetState, so marking a node again
  // causes no redraw.
  if (Node(item).bold == bold) return;
  Node(item).bold = bold;
  Notify(item);
}

void FolderTreeModel::SetState(TreeItem item, uint8_t state, bool bold) {
  TreeNode& n = Node(item);
  if (n.state == state && n.bold == bold) return;
  n.state = state;
  n.bold = bold;
  Notify(item);
}

void FolderTreeModel::Expand(TreeItem item) {
  // Marks the node expanded and tells the observer; an invalid handle is ignored.
  if (!IsValid(item)) return;
  Node(item).expanded = true;
  if (m_Observer) m_Observer->OnItemExpanded(item);
}

template <class F>
void FolderTreeModel::ForEachBelow(TreeItem item, F&& fn) {
  // A pre-order walk of everything below item, item itself excluded, without recursion. It goes to
  // a first child when there is one; otherwise it climbs to the nearest ancestor with a next
  // sibling, and it ends when the climb reaches item.
  TreeItem c = Node(item).firstChild;
  while (c != kNoItem) {
    fn(c);
    if (Node(c).firstChild != kNoItem) {
      c = Node(c).firstChild;
      continue;
    }
    while (c != item && Node(c).nextSibling == kNoItem) c = Node(c).parent;
    if (c == item) return;
    c = Node(c).nextSibling;
  }
}

// --- Roots -----------------------------------------------------------------------------------

void FolderTreeModel::InitRoots(TreeMode mode, int recoveryMode, const std::string& sourceName) {
  // Every mode starts from an empty tree with m_MarksOnly at 0.
  Clear();
  m_Mode = mode;
  m_MarksOnly = 0;
  switch (mode) {
    case TreeMode::Sources: {
      m_ThisPcItem = InsertItem(kNoItem, "This PC", kImageComputer);
      m_RootItem = InsertItem(m_ThisPcItem, "Physical Disks", kImageDisk);
      m_LogicalDrivesItem = InsertItem(m_ThisPcItem, "Logical Drives", kImageDisk);
      // In recovery modes 4 and 5 no "Disk Image" group is made. m_DiskImageGroupItem stays
      // kNoItem, the bolding loop skips it, and AddImageNode adds nothing.
      if (recoveryMode != 4 && recoveryMode != 5)
        m_DiskImageGroupItem = InsertItem(m_ThisPcItem, "Disk Image", kImageDisk);
      for (TreeItem group : {m_RootItem, m_LogicalDrivesItem, m_DiskImageGroupItem})
        if (group) SetBold(group, true);
      Expand(m_ThisPcItem);
      break;
    }
    case TreeMode::Results:
      m_RootItem = InsertItem(kNoItem, "This PC", kImageComputer);
      break;
    case TreeMode::Imaging:
      m_RootItem = InsertItem(kNoItem, sourceName, kImageSingleDisk);
      // With no source drive letter, the root gets one child carrying g_SourceNodeText.
      if (g_SourceDriveLetter == 0) InsertItem(m_RootItem, g_SourceNodeText, kImageSingleDisk);
      Expand(m_RootItem);
      break;
    case TreeMode::FoundFileSystems:
      m_RootItem = InsertItem(kNoItem, "File System", kImageSingleDisk);
      Expand(m_RootItem);
      break;
    default:
      break;
  }
}

TreeItem FolderTreeModel::AddDiskNode(const std::string& text, int flag) {
  // Only flag 1 adds a node. Any other flag, or a missing root, returns the disk node kept from
  // before (kNoItem after Clear), and partitions then hang under that node.
  if (flag == 1 && m_RootItem != kNoItem) m_DiskItem = InsertItem(m_RootItem, text, kImageDisk);
  return m_DiskItem;
}

TreeItem FolderTreeModel::AddImageNode(const std::string& text) {
  if (m_DiskImageGroupItem != kNoItem)
    m_ImageItem = InsertItem(m_DiskImageGroupItem, text, kImageDisk);
  return m_ImageItem;
}

uintptr_t FolderTreeModel::AddPartitionNode(const std::string& text) {
  // Partitions go under the last image node when g_DiskImageSource is set, otherwise under the
  // last disk node. When the chosen one is kNoItem, nothing is made.
  const TreeItem parent = g_DiskImageSource ? m_ImageItem : m_DiskItem;
  return parent != kNoItem ? InsertItem(parent, text, kImageDisk) : kNoItem;
}

void FolderTreeModel::ListPartitions(int disk, const WalkedPartitions& walked) {
  ListWalkedPartitions(disk, walked, this);
}

int FolderTreeModel::EnumDiskPartitions(int disk, uint32_t sector, bool addNodes,
                                        uint64_t deviceSectors) {
  return ::EnumDiskPartitions(disk, sector, addNodes, this, deviceSectors);
}

// --- Results tree ----------------------------------------------------------------------------

void FolderTreeModel::FillFolderTree(TreeItem parent, uint32_t parentId) {
  // The nodes are built without a notice for each one; the observer is then told once that
  // parent's children were replaced.
  BuildFolderTree(parent, parentId);
  ShowFilledTree(parent);
}

void FolderTreeModel::BuildFolderTree(TreeItem parent, uint32_t parentId) {
  if (!IsValid(parent)) return;
  // A record gets one node per fill.
  const uint32_t total = StartTreeFill();
  if (total == 0) return;
  // Room for total more nodes is reserved before the fill, so the fill's pushes need no
  // reallocation along the way.
  m_Nodes.reserve(m_Nodes.size() + total);

  // Depth first without recursion. `path` holds the ids of the folders above the one being
  // filled that have children (a leaf never needs to be on it), `onPath` the same as a set.
  struct Pending {
    TreeItem item;
    uint32_t id;
    size_t depth;  // entries of `path` above this folder
  };
  std::vector<Pending> pending{{parent, parentId, 0}};
  std::vector<uint32_t> path;
  std::unordered_set<uint32_t> onPath;
  std::vector<TreeItem> children;
  int shownPercent = -1;
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    // Popping back to p.depth entries leaves on the path only the ancestors of the folder now
    // being filled; the subtrees filled before it have been taken off.
    while (path.size() > p.depth) {
      onPath.erase(path.back());
      path.pop_back();
    }

    children.clear();
    ForEachNewTreeChild(p.id, [&](FolderRecord& f) {
      const TreeItem item = NewNode(p.item, FolderDisplayName(f), kImageFolder);
      Node(item).folder = &f;
      f.treeItem = item;
      children.push_back(item);
    });
    // A folder with no new children is a leaf and never goes on the path.
    if (children.empty()) continue;
    path.push_back(p.id);
    onPath.insert(p.id);
    // Children are sorted by text, keeping the order of equal texts, and linked in that order.
    // They are pushed in reverse, so the first child is popped, and filled, first.
    std::stable_sort(children.begin(), children.end(), [&](TreeItem a, TreeItem b) {
      return TextBefore(Node(a).text, Node(b).text);
    });
    for (TreeItem c : children) LinkLast(p.item, c);
    for (auto c = children.rbegin(); c != children.rend(); ++c) {
      const uint32_t id = Node(*c).folder->id;
      // A child whose id is already on the path above still gets its node but is not descended
      // into, so a record listing an ancestor as its child cannot make the fill loop forever.
      if (!onPath.count(id)) pending.push_back({*c, id, path.size()});
    }

    m_FillCount += static_cast<int>(children.size());
    // The hook hears only changes in the percent that ScanBar::Position gives for the nodes made
    // so far against total.
    const int percent = ScanBar::Position(static_cast<uint64_t>(m_FillCount), total);
    if (percent != shownPercent) {
      shownPercent = percent;
      m_Hooks->ReportFillProgress(shownPercent);
    }
  }
}

void FolderTreeModel::ShowFilledTree(TreeItem parent) {
  if (!IsValid(parent)) return;
  if (m_Observer) m_Observer->OnChildrenReplaced(parent);
  // The root is expanded whichever parent was filled.
  Expand(m_RootItem);
}

void FolderTreeModel::SetItemChecked(TreeItem item) {
  SetState(item, kStateChecked, true);
  // In the results tree, while m_MarksOnly is 0, a state change also marks the folder record;
  // while it is 1, only the node's check mark changes.
  if (m_Mode == TreeMode::Results && m_MarksOnly == 0) OnFolderChecked(item);
}

void FolderTreeModel::SetItemUnchecked(TreeItem item) {
  SetState(item, kStateUnchecked, false);
  if (m_Mode == TreeMode::Results && m_MarksOnly == 0) OnFolderUnchecked(item);
}

void FolderTreeModel::CheckSubtree(TreeItem item) {
  // Each node below goes through SetItemChecked, so it also marks its record whenever record marks
  // are on.
  ForEachBelow(item, [this](TreeItem c) { SetItemChecked(c); });
}

void FolderTreeModel::UncheckSubtree(TreeItem item) {
  ForEachBelow(item, [this](TreeItem c) { SetItemUnchecked(c); });
}

bool FolderTreeModel::HasBoldChild(TreeItem item) const {
  for (TreeItem c = Node(item).firstChild; c; c = Node(c).nextSibling)
    if (Node(c).bold) return true;
  return false;
}

bool FolderTreeModel::AllChildrenChecked(TreeItem item) const {
  for (TreeItem c = Node(item).firstChild; c; c = Node(c).nextSibling)
    if (GetCheckState(c) == 0) return false;
  return true;
}

void FolderTreeModel::UpdateParentsAfterCheck(TreeItem item) {
  // Walks up from the parent. An ancestor with any bold, that is checked, child becomes checked;
  // otherwise it only loses its bold. Going up from the nearest ancestor lets a parent checked
  // here count as a bold child of its own parent.
  for (TreeItem a = Node(item).parent; a; a = Node(a).parent) {
    if (HasBoldChild(a))
      SetItemChecked(a);
    else
      SetBold(a, false);
  }
}

void FolderTreeModel::UpdateParentsAfterUncheck(TreeItem item) {
  // An ancestor is checked only when every one of its children is checked; otherwise it is
  // unchecked.
  for (TreeItem a = Node(item).parent; a; a = Node(a).parent) {
    if (AllChildrenChecked(a))
      SetItemChecked(a);
    else
      SetItemUnchecked(a);
  }
}

void FolderTreeModel::MarkFolder(TreeItem item, bool checked) {
  // The root has no record of its own. It switches m_MarksOnly to 1, so the rest of the toggle
  // changes only check marks, and hands the whole selection to the page's select or deselect hook
  // with the root folder id. For a folder node, only a chosen record gets its changed mark.
  if (item == m_RootItem) {
    uint32_t id;
    if (!RootFolderId(id)) return;
    m_MarksOnly = 1;
    if (checked)
      m_Hooks->SelectFolderData(item, id);
    else
      m_Hooks->DeselectFolderData(item, id);
    return;
  }
  FolderRecord* f = Node(item).folder;
  if (!IsChosenFolder(f)) return;
  SetChangedFolderMark(*f, checked);
}

void FolderTreeModel::OnFolderChecked(TreeItem item) {
  MarkFolder(item, true);
}

void FolderTreeModel::OnFolderUnchecked(TreeItem item) {
  MarkFolder(item, false);
}

// Marks the folder record, then checks or unchecks the page's list rows for that folder. The root
// passes the root folder id instead of a record's.
void FolderTreeModel::MarkFolderRows(TreeItem item, bool checked) {
  uint32_t id;
  if (item == m_RootItem) {
    if (!RootFolderId(id)) return;
    // Only checking turns the record marks off for the root: the page marks every record itself.
    if (checked) m_MarksOnly = 1;
  } else {
    FolderRecord* f = Node(item).folder;
    if (!IsChosenFolder(f)) return;
    SetFolderMark(*f, checked);
    id = f->id;
  }
  if (checked)
    m_Hooks->CheckListRowsOfFolder(item, id);
  else
    m_Hooks->UncheckListRowsOfFolder(item, id);
}

void FolderTreeModel::ToggleCheck(TreeItem item) {
  // Space reaches here without the click's test: a results tree still filling or marking on a
  // worker takes no toggle, which would write the marks that worker writes.
  if (!IsValid(item) || (m_Mode == TreeMode::Results && m_Hooks->ClicksBlocked())) return;
  // A state of 0 means this toggle checks; any other state means it unchecks.
  const bool check = GetCheckState(item) == 0;
  m_Hooks->ShowCheckProgress(check ? "Please Wait - Selecting Data"
                                   : "Please Wait - De-Selecting Data");
  // Record marks are on for the toggled item and its subtree, unless checking the root turns them
  // off through MarkFolder.
  m_MarksOnly = 0;
  if (check) {
    SetItemChecked(item);
    CheckSubtree(item);
  } else {
    SetItemUnchecked(item);
    UncheckSubtree(item);
  }
  m_Hooks->HideCheckProgress();
  // In the results tree a folder's data is selected or deselected with id 0, and then its list
  // rows follow. The root gets only the rows step, because its data has already gone through
  // MarkFolder.
  if (m_Mode == TreeMode::Results) {
    if (item != m_RootItem) {
      if (check)
        m_Hooks->SelectFolderData(item, 0);
      else
        m_Hooks->DeselectFolderData(item, 0);
    }
    MarkFolderRows(item, check);
  }
  // Ancestors are recomputed with record marks off in the results tree, the uncheck pass first and
  // the check pass after. A parent whose children are not all checked is first unchecked, then
  // checked again when any child is still bold. For example, unchecking B under P while its
  // sibling A is checked leaves P checked.
  m_MarksOnly = m_Mode == TreeMode::Results ? 1 : 0;
  UpdateParentsAfterUncheck(item);
  UpdateParentsAfterCheck(item);
}

void FolderTreeModel::ShowFolder(TreeItem item) {
  // Showing the item already shown does nothing. An item without a chosen record is selected, but
  // its contents are not asked for, and m_ShownItem keeps the earlier item.
  if (!IsValid(item) || item == m_ShownItem) return;
  uint32_t id = 0;
  bool found = false;
  if (item == m_RootItem) {
    found = RootFolderId(id);
  } else if (const FolderRecord* f = Node(item).folder; IsChosenFolder(f)) {
    id = f->id;
    found = true;
  }
  if (found) {
    m_ShownItem = item;
    m_Hooks->ShowFolderContents(item, id);
  }
  Select(item);
  m_Hooks->NoOpHook();
}

void FolderTreeModel::RenameItem(TreeItem item, const std::string& text) {
  if (!IsValid(item)) return;
  FolderRecord* f = Node(item).folder;
  // Only a node backed by a record can be renamed, and it shows the text RenameFolder returns, not
  // the text passed in.
  if (!f) return;
  const std::string shown = RenameFolder(*f, text);
  SetText(item, shown);
  m_Hooks->SetListItemNameById(item, shown);
}

FolderWalk FolderTreeModel::TakeFolderWalk(int32_t selectionMode) const {
  // With no root the walk is empty. When the copy list does not open, it is taken without visiting
  // any node.
  if (!IsValid(m_RootItem)) return FolderWalk{selectionMode, {}};
  TreeCopyList list(selectionMode, GetCheckState(m_RootItem));
  if (!list.Open()) return list.Take();

  struct Pending {
    TreeItem item;
    std::vector<std::string> path;
  };
  std::vector<Pending> pending;
  // Each child gets its own copy of the path with its PathLevel appended. Children are pushed in
  // reverse, so they are visited in tree order.
  auto pushChildren = [&](TreeItem parent, const std::vector<std::string>& path) {
    std::vector<TreeItem> kids;
    for (TreeItem c = Node(parent).firstChild; c; c = Node(c).nextSibling) kids.push_back(c);
    for (auto c = kids.rbegin(); c != kids.rend(); ++c) {
      std::vector<std::string> childPath = path;
      childPath.push_back(TreeCopyList::PathLevel(Node(*c).text));
      pending.push_back({*c, std::move(childPath)});
    }
  };
  pushChildren(m_RootItem, {});
  while (!pending.empty()) {
    Pending p = std::move(pending.back());
    pending.pop_back();
    // Visit's answer decides whether this node's children are walked.
    if (list.Visit(Node(p.item).folder, GetCheckState(p.item), p.path))
      pushChildren(p.item, p.path);
  }
  return list.Take();
}

// --- Paths and clicks ------------------------------------------------------------------------

std::string FolderTreeModel::GetItemPath(TreeItem item) const {
  // Texts are joined from item up to, but not including, the root, with a backslash added after
  // each level that lacks one. The root and invalid items give an empty path.
  if (!IsValid(item) || item == m_RootItem) return {};
  std::string path = Node(item).text;
  for (TreeItem a = Node(item).parent; a && a != m_RootItem; a = Node(a).parent) {
    std::string level = Node(a).text;
    if (level.empty() || level.back() != '\\') level += '\\';
    path.insert(0, level);
  }
  return path;
}

void FolderTreeModel::SetClickedItem(TreeItem item) {
  m_ClickedItem = item;
  m_ClickedPath = GetItemPath(item);
  // In the source tree "This PC" sits above the root, so paths outside "Physical Disks" begin with
  // it. The first eight characters, "This PC" and its backslash, are dropped, and then the path's
  // last character.
  if (m_ClickedPath.starts_with("This PC")) {
    m_ClickedPath.erase(0, 8);
    if (!m_ClickedPath.empty()) m_ClickedPath.pop_back();
  }
}

void FolderTreeModel::Click(TreeItem item, ClickPart part) {
  // A blocked or invalid click stores nothing, not even the clicked item.
  if (m_Hooks->ClicksBlocked() || !IsValid(item)) return;
  SetClickedItem(item);
  if (part == ClickPart::StateIcon) {
    ToggleCheck(item);
    return;
  }
  // The expander opens or closes its item and chooses nothing: a click on the one of "Disk
  // Image" must not ask for a folder again.
  if (part == ClickPart::Button) {
    if (m_Observer) m_Observer->OnToggleExpansion(item);
    return;
  }
  if (m_Mode == TreeMode::Sources) {
    SourceClick(item);
    return;
  }
  // Trees other than the source tree open or close the clicked node, run the partition step, then
  // select. The found-file-systems tree also shows the file system's information, and the results
  // tree selects through ShowFolder.
  if (m_Observer) m_Observer->OnToggleExpansion(item);
  m_Hooks->OnPartitionStep(item);
  if (m_Mode == TreeMode::FoundFileSystems) {
    Select(item);
    m_Hooks->ShowFileSystemInfo(Node(item).text);
  }
  if (m_Mode == TreeMode::Results) {
    ShowFolder(item);
    return;
  }
  Select(item);
}

void FolderTreeModel::SourceClick(TreeItem item) {
  // The selection and image node are taken before the hooks run, so a changed m_ImageItem
  // afterwards shows that the Disk Image click added an image.
  const TreeItem selectedBefore = m_SelectedItem;
  const TreeItem imageBefore = m_ImageItem;
  m_Hooks->OnSourceItemClicked(item);
  m_Hooks->OnPartitionStep(item);
  // The highlight shows what Next will use: the clicked node, or for "Disk Image" the image it
  // added; a cancelled folder choice keeps the earlier choice and puts its highlight back (a
  // collapse may have moved it to a group), an image that could not be taken leaves "Physical
  // Disks" chosen.
  TreeItem chosen = item;
  if (item == m_DiskImageGroupItem) {
    if (m_ImageItem == imageBefore)
      chosen = IsValid(m_ChosenItem) ? m_ChosenItem : selectedBefore;
    else
      chosen = g_DiskImageSource ? m_ImageItem : m_RootItem;
  }
  m_ChosenItem = chosen;
  Select(chosen);
  // A click opens the clicked node and never closes it.
  Expand(item);
}

void FolderTreeModel::Select(TreeItem item) {
  // The observer is told before m_SelectedItem changes; an invalid handle changes nothing.
  if (!IsValid(item)) return;
  if (m_Observer) m_Observer->OnItemSelected(item);
  m_SelectedItem = item;
}

bool FolderTreeModel::SpaceKey() {
  // Only the results tree handles Space. There it returns true even with nothing selected, so the
  // key counts as used.
  if (m_Mode != TreeMode::Results) return false;
  if (IsValid(m_SelectedItem)) ToggleCheck(m_SelectedItem);
  return true;
}

void FolderTreeModel::NavigateKey(TreeItem item) {
  // Ignored outside the source tree and for invalid handles.
  if (m_Mode != TreeMode::Sources || !IsValid(item)) return;
  m_Hooks->OnKeyNavigate(item);
  // The key chooses what it reaches, except "Disk Image", which only adds image files.
  if (item != m_DiskImageGroupItem) m_ChosenItem = item;
}
