/*
 * Finds and opens the parent of a differencing VHD, and the grandparent too when that parent is
 * itself differencing, linking each one to its child with SetParent. VhdParentCandidates turns the
 * parent name recorded in the child into at most two paths. OpenOneParent tries them in order,
 * opening each into an object the caller owns, and keeps the first whose identity matches the one
 * the child records. The caller must keep both parent objects alive while the child reads.
 */
#include "storage/vdisk/vhd/VhdParents.h"

#include <algorithm>
#include <filesystem>

namespace {

// Gives '.' for a bare name and '/' for a file in the root, so it never returns an empty folder
// and Join can safely look at folder.back().
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Adds a separator only when the folder lacks one, so the root folder '/' gives '/name', not
// '//name'.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens the parent of child (opened from childPath) into parent and links it.
VhdParentResult OpenOneParent(VhdImage& child, const std::string& childPath, VhdImage& parent,
                              std::string* parentPath) {
  const std::vector<std::string> candidates = VhdParentCandidates(childPath, child.ParentName());
  for (const std::string& candidate : candidates) {
    std::error_code error;
    // Candidates that are not regular files are skipped, including any that cannot be checked;
    // passing error keeps is_regular_file from throwing.
    if (!std::filesystem::is_regular_file(candidate, error)) continue;
    const VirtualDiskOpen opened = parent.Open(candidate, nullptr);
    // A file that exists but cannot be opened is reported as InUse. Any other failure stops the
    // search as Damaged rather than moving on to the next candidate.
    if (opened == VirtualDiskOpen::CannotOpen) return VhdParentResult::InUse;
    if (opened != VirtualDiskOpen::Opened) return VhdParentResult::Damaged;
    // A file of the right name that is not the disk the child was made from would give wrong
    // sectors: try the next place.
    if (!UuidIsNull(child.ParentUniqueId()) && parent.UniqueId() != child.ParentUniqueId()) {
      // The wrong file is closed before the next candidate is opened into the same object.
      parent.Close();
      continue;
    }
    // Reached for the first file that opens and either matches the recorded identity or belongs to
    // a child that records a null identity, in which case the name alone decides.
    child.SetParent(&parent);
    *parentPath = candidate;
    return VhdParentResult::Opened;
  }
  return VhdParentResult::NotFound;
}

}  // namespace

std::vector<std::string> VhdParentCandidates(const std::string& childPath,
                                             const std::string& parentName) {
  std::string recorded = parentName;
  std::replace(recorded.begin(), recorded.end(), '\\', '/');
  std::vector<std::string> candidates;
  // A recorded name that is empty or ends in a separator names no file, so there are no
  // candidates.
  if (recorded.empty() || recorded.back() == '/') return candidates;
  const std::string folder = FolderOf(childPath);
  // Example: child /disks/a/child.vhd records 'C:\vm\base.vhd', which becomes 'C:/vm/base.vhd'. It
  // does not start with '/', so the first candidate is /disks/a/C:/vm/base.vhd.
  candidates.push_back(recorded.front() == '/' ? recorded : Join(folder, recorded));
  // The second candidate keeps only the last name part, in the child's folder; in the same example
  // that is /disks/a/base.vhd.
  const std::string inChildFolder = Join(folder, recorded.substr(recorded.rfind('/') + 1));
  // A recorded name with no folder part gives the same path twice, and the duplicate is dropped.
  if (inChildFolder != candidates.front()) candidates.push_back(inChildFolder);
  return candidates;
}

VhdParentResult OpenVhdParents(VhdImage& disk, const std::string& childPath, VhdImage& parent,
                               VhdImage& grandparent) {
  // A disk that is not differencing needs no parent, so it counts as opened with nothing linked.
  if (disk.DiskType() != VhdDiskType::Differencing) return VhdParentResult::Opened;
  std::string parentPath;
  VhdParentResult result = OpenOneParent(disk, childPath, parent, &parentPath);
  // Stops on any failure, or after the parent when that parent is not differencing; in both cases
  // grandparent is left unused.
  if (result != VhdParentResult::Opened || parent.DiskType() != VhdDiskType::Differencing)
    return result;
  std::string grandparentPath;
  // The grandparent is looked for relative to the path where the parent was actually found, not
  // the child's.
  result = OpenOneParent(parent, parentPath, grandparent, &grandparentPath);
  if (result != VhdParentResult::Opened) return result;
  // Three disks are what is read; a fourth would leave sectors nobody can supply.
  if (grandparent.DiskType() == VhdDiskType::Differencing) return VhdParentResult::Damaged;
  return VhdParentResult::Opened;
}
