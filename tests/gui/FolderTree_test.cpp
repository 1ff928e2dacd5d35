// The tree control on a display in each mode: its roots and node texts, the check boxes of the
// results tree clicked through the control, and a results tree of 200,000 folders that opens at
// once and fills each level only when it is expanded. Screenshots of modes 1 and 2.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "GuiTestUtil.h"
#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "platform/ByteOrder.h"
#include "platform/DeviceNamespace.h"
#include "platform/FakeDevices.h"
#include "saving/ProgramState.h"
#include "storage/SourceGlobals.h"
#include "storage/partitions/DiskPartitions.h"
#include "widgets/wx/FolderTreeCtrl.h"

namespace {

// Owns a shown frame holding one folder tree; the constructor resets program state before setting
// g_TreeMode, so each test's mode starts from fresh globals.
class TreeFrame {
 public:
  explicit TreeFrame(int mode) {
    ResetProgramState();
    g_TreeMode = static_cast<TreeMode>(mode);
    m_Frame = new wxFrame(nullptr, wxID_ANY, "tree", wxPoint(40, 40), wxSize(420, 520));
    m_Tree = new CFolderTreeCtrl(m_Frame, wxID_ANY);
    m_Frame->Show();
    guitest::Pump();
  }
  // Destroy only schedules deletion; the three pumps let the event loop delete the frame and tree
  // before the device mappings and globals they may use are reset.
  ~TreeFrame() {
    m_Frame->Destroy();
    guitest::Pump(3);
    ClearDeviceMappings();
    ResetProgramState();
  }
  CFolderTreeCtrl* tree() const { return m_Tree; }

 private:
  wxFrame* m_Frame;
  CFolderTreeCtrl* m_Tree;
};

// The texts of the window items below id that are shown (expanded parents only), indented.
void Shown(wxTreeCtrl* tree, const wxTreeItemId& id, int depth, std::vector<std::string>& out) {
  // Every visited node is listed, indented two spaces per depth, but its children are walked only
  // when it is expanded, so items under a collapsed node never appear.
  out.push_back(std::string(2 * depth, ' ') + tree->GetItemText(id).utf8_string());
  if (!tree->IsExpanded(id)) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(id, cookie); c.IsOk(); c = tree->GetNextChild(id, cookie))
    Shown(tree, c, depth + 1, out);
}

std::vector<std::string> ShownTree(wxTreeCtrl* tree) {
  std::vector<std::string> out;
  // A tree with no root gives an empty list.
  if (tree->GetRootItem().IsOk()) Shown(tree, tree->GetRootItem(), 0, out);
  return out;
}

// A click through the control's own mouse handler, on the part of the row that hit-tests as part.
void ClickOn(CFolderTreeCtrl* tree, const wxTreeItemId& id, int part) {
  // The rect is the label's, but the scan starts at x = 0, so icons left of the label are reached
  // too; the first point on the row's middle line whose hit test names this item with the asked
  // part gets one left-button-down. The state icon checks a box, the label selects.
  wxRect rect;
  ASSERT_TRUE(tree->GetBoundingRect(id, rect, true));
  const int y = rect.y + rect.height / 2;
  for (int x = 0; x < rect.GetRight(); ++x) {
    int flags = 0;
    if (tree->HitTest(wxPoint(x, y), flags) == id && (flags & part)) {
      wxMouseEvent down(wxEVT_LEFT_DOWN);
      down.SetPosition(wxPoint(x, y));
      down.SetEventObject(tree);
      tree->GetEventHandler()->ProcessEvent(down);
      guitest::Pump(3);
      return;
    }
  }
  // Reached only when no point of the row matched, which fails the calling test.
  FAIL() << "no point of the row hit-tests as part " << part;
}

// A disk with an MBR: a FAT32 primary and an NTFS logical partition.
std::shared_ptr<MemoryDisk> PartitionedDisk() {
  // 4096 zeroed sectors of 512 bytes; slot writes entry k of the table at byte 446 + 16k of sector
  // s (type at +4, little-endian first sector at +8 and count at +12) and the 55 AA signature.
  auto disk = std::make_shared<MemoryDisk>();
  disk->bytes.assign(4096 * 512, std::byte{0});
  auto sector = [&](uint64_t s) { return std::span(disk->bytes).subspan(s * 512, 512); };
  auto slot = [&](uint64_t s, int k, uint8_t type, uint32_t first, uint32_t count) {
    auto b = sector(s);
    b[446 + 16 * k + 4] = std::byte{type};
    bo::StoreLe<uint32_t>(b, 446 + 16 * k + 8, first);
    bo::StoreLe<uint32_t>(b, 446 + 16 * k + 12, count);
    b[510] = std::byte{0x55};
    b[511] = std::byte{0xAA};
  };
  slot(0, 0, 0x0C, 63, 1000);
  // An extended-partition entry from sector 2000; its boot record, written next, places the
  // logical partition 63 sectors past its own sector, 500 sectors long.
  slot(0, 1, 0x05, 2000, 2000);
  slot(2000, 0, 0x07, 63, 500);
  return disk;
}

TEST(FolderTreeCtrl, SourceTreeListsGroupsDisksAndPartitions) {
  TreeFrame frame(1);
  CFolderTreeCtrl* tree = frame.tree();
  auto disk = PartitionedDisk();
  // Each open gets a new device over the same shared bytes, whatever access is asked.
  MapDeviceToFactory("\\\\.\\PhysicalDrive0",
                     [disk](DeviceAccess) { return std::make_unique<MemoryDevice>(disk); });
  tree->InitRoots();
  const TreeItem disk0 = tree->AddDiskNode("Disk0", 1);
  EXPECT_EQ(tree->EnumDiskPartitions(0, 0, true, 4096), 1);
  // The model is expanded first; the pump lets the window catch up before it is read.
  tree->Model().Expand(tree->Model().RootItem());
  tree->Model().Expand(disk0);
  guitest::Pump();
  EXPECT_EQ(ShownTree(tree), (std::vector<std::string>{
                                 "This PC", "  Physical Disks", "    Disk0",
                                 "      Partition - 1 ( FAT32 )", "      Partition - 2 ( NTFS )",
                                 "  Logical Drives", "  Disk Image"}));
  EXPECT_TRUE(tree->IsBold(tree->ShowItem(tree->Model().RootItem())));
  // The partition table keeps the model item; ShowItem gives the window item for it.
  const uintptr_t second = g_DiskPartitions[0].entries[1].treeItem;
  EXPECT_EQ(tree->GetItemText(tree->ShowItem(second)), "Partition - 2 ( NTFS )");
  guitest::SaveScreenshot("folder-tree-mode1");
}

TEST(FolderTreeCtrl, ImagingAndFoundFileSystemRoots) {
  {
    TreeFrame frame(4);
    // Mode 4 shows the name passed to InitRoots with g_SourceNodeText as its one child.
    g_SourceNodeText = "Partition - 1 ( FAT32 )";
    frame.tree()->InitRoots("Disk0");
    guitest::Pump(3);
    EXPECT_EQ(ShownTree(frame.tree()),
              (std::vector<std::string>{"Disk0", "  Partition - 1 ( FAT32 )"}));
  }
  {
    TreeFrame frame(5);
    frame.tree()->InitRoots();
    guitest::Pump(3);
    EXPECT_EQ(ShownTree(frame.tree()), std::vector<std::string>{"File System"});
  }
}

TEST(FolderTreeCtrl, ResultsTreeChecksThroughItsCheckBoxes) {
  TreeFrame frame(2);
  CFolderTreeCtrl* tree = frame.tree();
  g_FileSystemName = FileSystemKind::Ntfs;
  // Parent id 5 is the folder FillFolderTree starts from; Pictures is added before Music yet
  // listed after it.
  FolderRecord* docs = AddFolderRecord({.wideName = u"Documents", .parentId = 5, .id = 40});
  FolderRecord* reports = AddFolderRecord({.wideName = u"Reports", .parentId = 40, .id = 41});
  AddFolderRecord({.wideName = u"2023", .parentId = 41, .id = 42});
  AddFolderRecord({.wideName = u"Pictures", .parentId = 5, .id = 43});
  AddFolderRecord({.wideName = u"Music", .parentId = 5, .id = 44});
  tree->InitRoots();
  tree->FillFolderTree(tree->Model().RootItem(), 5);
  tree->Model().Expand(docs->treeItem);
  guitest::Pump();
  EXPECT_EQ(ShownTree(tree), (std::vector<std::string>{"This PC", "  Documents", "    Reports",
                                                       "  Music", "  Pictures"}));

  // Checking Reports marks its record 'y' and gives Reports, Documents and the root state 1 and
  // bold.
  ClickOn(tree, tree->ShowItem(reports->treeItem), wxTREE_HITTEST_ONITEMSTATEICON);
  EXPECT_EQ(reports->selected, 'y');
  for (TreeItem item : {reports->treeItem, docs->treeItem, tree->Model().RootItem()}) {
    EXPECT_EQ(tree->GetItemState(tree->ShowItem(item)), 1) << tree->Model().Text(item);
    EXPECT_TRUE(tree->IsBold(tree->ShowItem(item))) << tree->Model().Text(item);
  }
  // The subtree below Reports was checked although it was never opened; opening shows it.
  tree->Model().Expand(reports->treeItem);
  guitest::Pump();
  const wxTreeItemId year = tree->ShowItem(tree->Model().FirstChild(reports->treeItem));
  EXPECT_EQ(tree->GetItemState(year), 1);

  // A click on the label shows the folder and selects it; Space toggles it back.
  ClickOn(tree, tree->ShowItem(docs->treeItem), wxTREE_HITTEST_ONITEMLABEL);
  EXPECT_EQ(tree->Model().ShownItem(), docs->treeItem);
  // Space goes to the shown item, Documents, and unchecks it together with Reports below it.
  wxKeyEvent space(wxEVT_KEY_DOWN);
  space.m_keyCode = WXK_SPACE;
  tree->GetEventHandler()->ProcessEvent(space);
  guitest::Pump();
  EXPECT_EQ(tree->GetItemState(tree->ShowItem(docs->treeItem)), 0);
  EXPECT_EQ(reports->selected, 'n');
  // Reports is checked again through the model alone, for the screenshot.
  tree->Model().ToggleCheck(reports->treeItem);
  guitest::Pump();
  guitest::SaveScreenshot("folder-tree-mode2");
}

TEST(FolderTreeCtrl, TwoHundredThousandFoldersOpenWithoutMakingTheirItems) {
  TreeFrame frame(2);
  CFolderTreeCtrl* tree = frame.tree();
  g_FileSystemName = FileSystemKind::Ntfs;
  // Four levels: 20 x 20 x 20 x 25 = 200,000 folders at the last level.
  uint32_t next = 100;
  std::vector<uint32_t> level{5};
  const int fanout[] = {20, 20, 20, 25};
  std::u16string name;
  uint32_t deepest = 0;
  for (int width : fanout) {
    std::vector<uint32_t> below;
    for (uint32_t parent : level)
      for (int i = 0; i < width; ++i) {
        // Names repeat among siblings of different parents: the i-th child is always letter i, so
        // the last of 25 children is "Folder Y".
        name = u"Folder " + std::u16string(1, char16_t(u'A' + i % 26));
        AddFolderRecord({.wideName = name, .parentId = parent, .id = next});
        below.push_back(deepest = next++);
      }
    level = std::move(below);
  }
  tree->InitRoots();
  tree->FillFolderTree(tree->Model().RootItem(), 5);
  guitest::Pump();
  // 20 + 400 + 8000 + 200000 = 208,420 records reach the model while the window holds only a few
  // items.
  EXPECT_EQ(tree->Model().FillCount(), 20 + 400 + 8000 + 200000);
  EXPECT_LT(tree->WindowItemCount(), 100u);  // the root's children and their placeholders

  const FolderRecord* last = FindFolderRecord(deepest, 0);
  ASSERT_NE(last, nullptr);
  // Showing the deepest folder creates window items only along its path, so the count stays under
  // 200.
  const wxTreeItemId id = tree->ShowItem(last->treeItem);
  ASSERT_TRUE(id.IsOk());
  tree->EnsureVisible(id);
  tree->SelectItem(id);
  guitest::Pump();
  EXPECT_EQ(tree->GetItemText(id), "Folder Y");
  EXPECT_LT(tree->WindowItemCount(), 200u);
  // The last child at each upper level is the 20th, "Folder T", so the path is three of them and
  // "Folder Y" joined by backslashes; only its length is compared.
  EXPECT_EQ(tree->GetItemPath(last->treeItem).size(), std::string("Folder T\\Folder T\\Folder T\\Folder Y").size());
}

}  // namespace
