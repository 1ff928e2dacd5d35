/*
 * Shows FolderTreeModel in a wxTreeCtrl, creating window items only for nodes whose parents the
 * user has opened. A node with children that has not been opened yet gets one placeholder child
 * carrying NodeData(kNoItem), so its expand button shows. Expanding it replaces the placeholder
 * with the model's children, and m_Shown maps each realized model item to its window id. The model
 * reports its changes through the observer methods, which touch only realized items. Mouse, key,
 * edit and selection events go back to the model, which decides what happens. The icon lists start
 * with drawn pictures and take the theme's in later turns of the event loop.
 */
#include "widgets/wx/FolderTreeCtrl.h"

#include <vector>

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>

#include "engine/records/ScanState.h"

namespace {

// Every bitmap, image list and art request uses this size, and IconBitmap rescales art that comes
// back at another width.
constexpr int kIconSize = 16;

// Which model node a window item shows; kNoItem marks the placeholder of an unopened node.
class NodeData : public wxTreeItemData {
 public:
  explicit NodeData(TreeItem item) : m_Item(item) {}
  TreeItem Item() const { return m_Item; }

 private:
  TreeItem m_Item;
};

enum class Icon { Computer, Disk, Folder, FolderOpen };

// A plain drawing for an icon the desktop theme lacks.
wxBitmap DrawnIcon(Icon icon) {
  // The bitmap is cleared to white first, so the shapes sit on a known background.
  wxBitmap bitmap(kIconSize, kIconSize, 32);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(wxColour(60, 60, 60)));
  switch (icon) {
    case Icon::Computer:
      dc.SetBrush(wxBrush(wxColour(120, 170, 230)));
      dc.DrawRectangle(2, 2, 12, 9);
      dc.DrawRectangle(5, 12, 6, 2);
      break;
    case Icon::Disk:
      dc.SetBrush(wxBrush(wxColour(170, 170, 170)));
      dc.DrawRoundedRectangle(2, 5, 12, 6, 2);
      dc.SetBrush(wxBrush(wxColour(40, 180, 40)));
      dc.DrawRectangle(10, 7, 2, 2);
      break;
    case Icon::Folder:
    case Icon::FolderOpen:
      dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
      dc.DrawRectangle(2, 4, 12, 10);
      dc.DrawRectangle(2, 2, 5, 3);
      break;
  }
  // The bitmap is unselected from the DC before it is returned, as wx requires before a bitmap is
  // used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxBitmap IconBitmap(Icon icon) {
  // The order must follow the Icon enum, because the enum value indexes this array. When no
  // provider has a picture, the drawn one is used.
  static const wxArtID kArt[] = {"computer", wxART_HARDDISK, wxART_FOLDER, wxART_FOLDER_OPEN};
  wxBitmap art = wxArtProvider::GetBitmap(kArt[static_cast<int>(icon)], wxART_OTHER,
                                          wxSize(kIconSize, kIconSize));
  // For example, a 32-pixel art bitmap is scaled down to 16 by 16.
  if (art.IsOk() && art.GetWidth() != kIconSize)
    art = wxBitmap(art.ConvertToImage().Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
  return art.IsOk() ? art : DrawnIcon(icon);
}

// The results tree's check boxes: state 0 unchecked, 1 checked, as the desktop draws them.
wxBitmap CheckBoxBitmap(wxWindow* window, bool checked) {
  wxBitmap bitmap(kIconSize, kIconSize, 32);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // The rectangle from 1 to 14 leaves a one-pixel white margin, and flag 0 draws the empty box.
  wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(1, 1, kIconSize - 2, kIconSize - 2),
                                       checked ? int{wxCONTROL_CHECKED} : 0);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// The checked box until the theme's is drawn: a box with a tick.
wxBitmap DrawnCheckBox() {
  wxBitmap bitmap(kIconSize, kIconSize, 32);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(wxColour(60, 60, 60)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(2, 2, kIconSize - 4, kIconSize - 4);
  dc.SetPen(wxPen(wxColour(30, 30, 30), 2));
  // These two strokes, from (4,8) to (7,11) and on to (12,4), form the tick.
  dc.DrawLine(4, 8, 7, 11);
  dc.DrawLine(7, 11, 12, 4);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

CFolderTreeCtrl::CFolderTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size)
    : wxTreeCtrl(parent, id, pos, size,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE |
                     wxBORDER_SUNKEN) {
  // The model reports its changes to this view. The destructor unsets the observer, so no call
  // reaches a view that is being destroyed.
  m_Model.SetObserver(this);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &CFolderTreeCtrl::OnExpanding, this);
  Bind(wxEVT_TREE_ITEM_EXPANDED, &CFolderTreeCtrl::OnExpandedOrCollapsed, this);
  Bind(wxEVT_TREE_ITEM_COLLAPSED, &CFolderTreeCtrl::OnExpandedOrCollapsed, this);
  // OnLeftDown never calls Skip, so the native control does not act on the press. Expansion and
  // selection come back from the model through OnToggleExpansion and OnItemSelected.
  Bind(wxEVT_LEFT_DOWN, &CFolderTreeCtrl::OnLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &CFolderTreeCtrl::OnKeyDown, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CFolderTreeCtrl::OnEndLabelEdit, this);
  Bind(wxEVT_TREE_SEL_CHANGED, &CFolderTreeCtrl::OnSelChanged, this);
}

CFolderTreeCtrl::~CFolderTreeCtrl() {
  m_Model.SetObserver(nullptr);
}

// The theme's icons and check mark take tens of milliseconds the first time a process loads
// them: the lists start with drawn stand-ins, and the theme's pictures replace them in later turns
// of the event loop (one turn each), so a page shows its tree at once.
void CFolderTreeCtrl::BuildImages(TreeMode mode) {
  // The list positions must match the model's image numbers. In Sources 0 is the computer and 1 a
  // disk; in Results 0 is the computer, 1 a folder and 2 an open folder; in the other modes 0 is a
  // disk.
  std::vector<Icon> kinds;
  switch (mode) {
    case TreeMode::Sources:
      kinds = {Icon::Computer, Icon::Disk};
      break;
    case TreeMode::Results:
      kinds = {Icon::Computer, Icon::Folder, Icon::FolderOpen};
      break;
    default:
      kinds = {Icon::Disk};
      break;
  }
  auto icons = std::make_unique<wxImageList>(kIconSize, kIconSize, true);
  for (Icon kind : kinds) icons->Add(DrawnIcon(kind));
  // AssignImageList takes ownership of the list, so the unique_ptr releases it.
  AssignImageList(icons.release());
  if (mode == TreeMode::Results) {
    auto states = std::make_unique<wxImageList>(kIconSize, kIconSize, true);
    // State 0 is the unchecked box and state 1 the checked box; ShowState maps the model's 1 and 2
    // onto these.
    states->Add(CheckBoxBitmap(this, false));  // the empty box draws without the theme's mark
    states->Add(DrawnCheckBox());
    AssignStateImageList(states.release());
  } else {
    // Outside Results there is no state list, so ShowState sets no check box.
    SetStateImageList(nullptr);
  }
  // A later BuildImages raises the generation, so callbacks still pending from an earlier build
  // return without touching lists that may now hold a different number of images. For example, if
  // Results is built at generation 5 and Sources at 6 before the callback runs, the generation-5
  // callback does nothing.
  const uint64_t generation = ++m_ImageGeneration;
  // The kinds are captured by value, so the callback replaces exactly the images this build added.
  CallAfter([this, generation, kinds] {
    if (generation != m_ImageGeneration) return;  // the lists were built again since
    wxImageList* icons = GetImageList();
    for (size_t i = 0; i < kinds.size(); ++i)
      icons->Replace(static_cast<int>(i), IconBitmap(kinds[i]));
    Refresh();
    if (!GetStateImageList()) return;
    // The checked box is loaded one turn after the icons, so each slow load takes its own turn of
    // the event loop.
    CallAfter([this, generation] {
      if (generation != m_ImageGeneration) return;
      GetStateImageList()->Replace(1, CheckBoxBitmap(this, true));
      Refresh();
    });
  });
}

void CFolderTreeCtrl::InitRoots(const std::string& sourceName) {
  const TreeMode mode = g_TreeMode.load();
  // The lists are built before the model adds its roots, so the root items it reports are inserted
  // with the new mode's images.
  BuildImages(mode);
  m_Model.InitRoots(mode, g_ScanState.recoveryMode, sourceName);
}

// --- Window items of model nodes ---------------------------------------------------------------

TreeItem CFolderTreeCtrl::ModelItem(const wxTreeItemId& id) const {
  if (!id.IsOk()) return kNoItem;
  // An item without data yields kNoItem, just as an invalid id does.
  const auto* data = static_cast<const NodeData*>(GetItemData(id));
  return data ? data->Item() : kNoItem;
}

bool CFolderTreeCtrl::IsPlaceholder(const wxTreeItemId& id) const {
  // An invalid id is not a placeholder, so a window item with no children is never populated.
  return id.IsOk() && ModelItem(id) == kNoItem;
}

wxTreeItemId CFolderTreeCtrl::Find(TreeItem item) const {
  const auto it = m_Shown.find(item);
  return it != m_Shown.end() ? it->second : wxTreeItemId();
}

void CFolderTreeCtrl::ShowState(const wxTreeItemId& id, TreeItem item) {
  SetItemBold(id, m_Model.IsBold(item));
  if (GetStateImageList()) {
    const uint8_t state = m_Model.StateImage(item);
    // For example, model state 2 (checked) becomes window state 1 and state 1 becomes 0.
    SetItemState(id, state == kStateNone ? wxTREE_ITEMSTATE_NONE : state - 1);
  }
}

wxTreeItemId CFolderTreeCtrl::Realize(TreeItem item, const wxTreeItemId& parent, size_t position) {
  const wxString text = wxString::FromUTF8(m_Model.Text(item));
  const int image = m_Model.Image(item);
  // Without a parent, the item becomes the window's root.
  const wxTreeItemId id = parent.IsOk()
                              ? InsertItem(parent, position, text, image, image, new NodeData(item))
                              : AddRoot(text, image, image, new NodeData(item));
  m_Shown[item] = id;
  ShowState(id, item);
  // When the model node has children, they are not realized; a single placeholder makes the expand
  // button appear.
  if (m_Model.HasChildren(item)) AppendItem(id, wxString(), -1, -1, new NodeData(kNoItem));
  return id;
}

void CFolderTreeCtrl::Populate(const wxTreeItemId& id) {
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = GetFirstChild(id, cookie);
  // If the first child is not a placeholder, the item has already been populated or has no window
  // children, and nothing is done.
  if (!IsPlaceholder(first)) return;
  Freeze();
  Delete(first);
  size_t position = 0;
  // The children are realized at positions 0, 1, 2 and so on, in the model's child order.
  for (TreeItem c = m_Model.FirstChild(ModelItem(id)); c; c = m_Model.NextSibling(c))
    Realize(c, id, position++);
  Thaw();
}

wxTreeItemId CFolderTreeCtrl::ShowItem(TreeItem item) {
  if (!m_Model.IsValid(item)) return {};
  wxTreeItemId id = Find(item);
  if (id.IsOk()) return id;
  // This recursion realizes the chain of ancestors from the top down. For example, for item 7
  // under 3 under root 1, ShowItem(3) finds 1, populates it to realize 3, and then 3 is populated
  // to realize 7.
  const wxTreeItemId parent = ShowItem(m_Model.Parent(item));
  if (!parent.IsOk()) return {};
  Populate(parent);
  return Find(item);
}

// --- What the model tells ------------------------------------------------------------------------

void CFolderTreeCtrl::OnItemInserted(TreeItem item) {
  const TreeItem parent = m_Model.Parent(item);
  if (parent == kNoItem) {
    // A root is always realized at once, so ShowItem can end its climb at a root.
    Realize(item, wxTreeItemId(), 0);
    return;
  }
  const wxTreeItemId pid = Find(parent);
  // If the parent is not realized, its children will come from the model when it is.
  if (!pid.IsOk()) return;
  wxTreeItemIdValue cookie;
  const wxTreeItemId first = GetFirstChild(pid, cookie);
  // If the parent still holds its placeholder, the new node appears when the parent is populated.
  if (IsPlaceholder(first)) return;
  // When a parent that is not open gets its first child, it only gains a placeholder, so its
  // button shows.
  if (!first.IsOk() && !m_Model.IsExpanded(parent)) {
    AppendItem(pid, wxString(), -1, -1, new NodeData(kNoItem));
    return;
  }
  size_t position = 0;
  // The window position is the number of earlier siblings in the model, so an item with two
  // earlier siblings goes in at 2.
  for (TreeItem s = m_Model.PrevSibling(item); s; s = m_Model.PrevSibling(s)) ++position;
  Realize(item, pid, position);
}

void CFolderTreeCtrl::OnItemChanged(TreeItem item) {
  const wxTreeItemId id = Find(item);
  if (!id.IsOk()) return;
  const wxString text = wxString::FromUTF8(m_Model.Text(item));
  // The text is set only when it differs from what the window already shows.
  if (GetItemText(id) != text) SetItemText(id, text);
  ShowState(id, item);
}

void CFolderTreeCtrl::OnChildrenReplaced(TreeItem parent) {
  const wxTreeItemId pid = Find(parent);
  if (!pid.IsOk()) return;
  Freeze();
  // Forget the window items below parent before they go.
  std::vector<TreeItem> gone;
  // The items are gathered first and erased afterwards, because erasing from m_Shown while looping
  // over it would break the loop. An item is gathered when parent appears among its model
  // ancestors.
  for (const auto& [item, id] : m_Shown)
    if (item != parent && id.IsOk() && m_Model.IsValid(item)) {
      for (TreeItem a = m_Model.Parent(item); a; a = m_Model.Parent(a))
        if (a == parent) {
          gone.push_back(item);
          break;
        }
    }
  for (TreeItem item : gone) m_Shown.erase(item);
  DeleteChildren(pid);
  // The new subtree is not realized here; a placeholder waits for the next expansion.
  if (m_Model.HasChildren(parent)) AppendItem(pid, wxString(), -1, -1, new NodeData(kNoItem));
  Thaw();
}

void CFolderTreeCtrl::OnItemExpanded(TreeItem item) {
  const wxTreeItemId id = ShowItem(item);
  // Expand fires the expanding event, and OnExpanding then fills the item's children.
  if (id.IsOk()) Expand(id);
}

void CFolderTreeCtrl::OnToggleExpansion(TreeItem item) {
  const wxTreeItemId id = ShowItem(item);
  // The window counts a placeholder as a child, so an unopened node still toggles.
  if (id.IsOk() && ItemHasChildren(id)) Toggle(id);
}

void CFolderTreeCtrl::OnItemSelected(TreeItem item) {
  const wxTreeItemId id = ShowItem(item);
  if (!id.IsOk()) return;
  // The tree takes the focus before the item is selected.
  SetFocus();
  SelectItem(id);
}

void CFolderTreeCtrl::OnCleared() {
  m_Shown.clear();
  DeleteAllItems();
}

// --- Events ----------------------------------------------------------------------------------

void CFolderTreeCtrl::OnExpanding(wxTreeEvent& event) {
  // The placeholder is replaced before the native control opens the item, and Skip lets that
  // default handling go on.
  Populate(event.GetItem());
  event.Skip();
}

void CFolderTreeCtrl::OnExpandedOrCollapsed(wxTreeEvent& event) {
  const TreeItem item = ModelItem(event.GetItem());
  // The model keeps this open state, and OnItemInserted reads it to choose between adding a
  // placeholder and realizing the item.
  if (item != kNoItem) m_Model.SetExpanded(item, event.GetEventType() == wxEVT_TREE_ITEM_EXPANDED);
  event.Skip();
}

void CFolderTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  const wxTreeItemId id = HitTest(event.GetPosition(), flags);
  const TreeItem item = ModelItem(id);
  // A click on empty space or on a placeholder hits no model item and is dropped, without Skip.
  if (item == kNoItem) return;
  FolderTreeModel::ClickPart part = FolderTreeModel::ClickPart::Label;
  // The state icon is tested before the button, so a hit on the check box always counts as a
  // toggle.
  if (flags & wxTREE_HITTEST_ONITEMSTATEICON)
    part = FolderTreeModel::ClickPart::StateIcon;
  else if (flags & wxTREE_HITTEST_ONITEMBUTTON)
    part = FolderTreeModel::ClickPart::Button;
  m_Model.Click(item, part);
}

void CFolderTreeCtrl::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE) {
    // The key is passed on to the control only when the model did not use it.
    if (!m_Model.SpaceKey()) event.Skip();
    return;
  }
  if (key == WXK_UP || key == WXK_DOWN) {
    const wxTreeItemId selected = GetFocusedItem();
    if (selected.IsOk()) {
      // The target is worked out the way the native control will move the selection, so the model
      // hears of the move before Skip lets the control make it.
      const wxTreeItemId next =
          key == WXK_DOWN ? GetNextVisible(selected) : GetPrevVisible(selected);
      if (next.IsOk()) m_Model.NavigateKey(ModelItem(next));
    }
  }
  event.Skip();
}

void CFolderTreeCtrl::OnEndLabelEdit(wxTreeEvent& event) {
  if (event.IsEditCancelled()) return;
  // The model decides the text (an empty one brings the old name back) and shows it.
  event.Veto();
  m_Model.RenameItem(ModelItem(event.GetItem()), event.GetLabel().utf8_string());
}

void CFolderTreeCtrl::OnSelChanged(wxTreeEvent& event) {
  // The model's selected item follows the window's selection; a placeholder would give kNoItem.
  m_Model.SetSelectedItem(ModelItem(event.GetItem()));
  event.Skip();
}
