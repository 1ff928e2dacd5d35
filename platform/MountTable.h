// The mount table as the kernel writes it (/proc/self/mountinfo), one entry per mount, with the
// fields that tell where a file system keeps its files: its device number, its type, its source
// and the options it was mounted with (an overlay's folders are among them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
  std::string number;        // "major:minor" of the file system
  std::string mountPoint;    // unescaped
  std::string type;          // "ext4", "fuse.bindfs", "fuseblk", "overlay"
  std::string source;        // unescaped: "/dev/sda1", "fusefat", "/srv/ntfs.img", "overlay"
  std::string superOptions;  // as the table writes them: comma-separated, still escaped
};

// The entries of a mountinfo text, in its order (a later mount on the same point covers an
// earlier one). Lines that do not have the table's form are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view mountinfo);

// A field of the table with its \ooo escapes (space, tab, newline, backslash, comma) undone.
std::string UnescapeMountField(std::string_view field);

// The values of option name in superOptions ("upperdir=/a,workdir=/b"), unescaped, in order; an
// option given as a list of folders (overlay's "lowerdir=/x:/y") gives each folder.
std::vector<std::string> MountOptionValues(std::string_view superOptions, std::string_view name);
