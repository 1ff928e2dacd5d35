// Which name each file of a copy takes in its target folder, so that no file is saved under a name
// that belongs to another: a file keeps its own name unless another file saved into the same
// folder has the better claim to it (a present file before a deleted one, then the first in the
// list); every other file takes a numbered name (report0.txt, report1.txt, ...) that no record of
// the folders saved there holds, live or deleted, and that no file of the copy took before.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/records/ResultRecords.h"
#include "saving/extract/TargetFiles.h"

class TargetFolderNames {
 public:
  TargetFolderNames() = default;
  // The rule refers to this object.
  TargetFolderNames(const TargetFolderNames&) = delete;
  TargetFolderNames& operator=(const TargetFolderNames&) = delete;

  // Before any file is written: every record of every folder saved into this target folder, and
  // whether the copy takes it. ownName is the record's name as made safe for the target.
  void Hold(const FileRecord& f, const std::string& ownName, bool taken);

  // Whether f is the file that takes ownName.
  bool OwnsName(const FileRecord& f, const std::string& ownName) const;
  // The numbered names a file of this folder may take.
  const NumberedNameRule& NumberedNames() const { return m_Rule; }
  // The name a file of the copy was created under.
  void Took(const std::string& name) { m_Taken.insert(name); }

 private:
  struct Claim {
    const FileRecord* file = nullptr;
    bool deleted = false;
  };
  std::unordered_set<std::string> m_Held;   // names the records hold
  std::unordered_set<std::string> m_Taken;  // names the copy created files under
  std::unordered_map<std::string, Claim> m_Claims;
  NumberedNameRule m_Rule = [this](const std::string& name) {
    return !m_Held.count(name) && !m_Taken.count(name);
  };
};

// The names of every target folder of one copy, by the folder's path.
using SaveNames = std::unordered_map<std::string, TargetFolderNames>;
