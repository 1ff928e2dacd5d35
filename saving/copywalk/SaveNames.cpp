#include "saving/copywalk/SaveNames.h"

void TargetFolderNames::Hold(const FileRecord& f, const std::string& ownName, bool taken) {
  m_Held.insert(ownName);
  if (!taken) return;
  // A present file takes its name before a deleted one (an older version of it, as an editor
  // leaves behind when it saves); among equals the first in the list does.
  const bool deleted = f.deleted == 'y';
  Claim& claim = m_Claims[ownName];
  if (!claim.file || (claim.deleted && !deleted)) claim = {&f, deleted};
}

bool TargetFolderNames::OwnsName(const FileRecord& f, const std::string& ownName) const {
  const auto it = m_Claims.find(ownName);
  return it != m_Claims.end() && it->second.file == &f;
}
