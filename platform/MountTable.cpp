/*
 * Reads the kernel's mount table text line by line into entries, undoing the \ooo escapes of the
 * mount point and source. superOptions stay escaped until MountOptionValues picks out one option,
 * undoes its escapes and splits a colon list of folders.
 */
#include "platform/MountTable.h"

#include <algorithm>
#include <sstream>

std::string UnescapeMountField(std::string_view s) {
  std::string out;
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a backslash followed by three octal digits is an escape: \040 gives 32, a space. Any
    // other backslash, a trailing one included, is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::vector<MountEntry> ParseMountTable(std::string_view mountinfo) {
  std::vector<MountEntry> entries;
  std::istringstream in{std::string(mountinfo)};
  for (std::string line; std::getline(in, line);) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // Optional fields sit between the sixth field and the lone "-", so the search starts at index
    // 6, clamped for short lines. Type and source are the two fields after the dash; superOptions
    // may be missing.
    const auto dash = std::find(f.begin() + std::min<size_t>(f.size(), 6), f.end(), "-");
    if (f.size() < 6 || dash == f.end() || f.end() - dash < 3) continue;
    MountEntry entry;
    entry.number = f[2];
    entry.mountPoint = UnescapeMountField(f[4]);
    entry.type = *(dash + 1);
    entry.source = UnescapeMountField(*(dash + 2));
    if (f.end() - dash > 3) entry.superOptions = *(dash + 3);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> MountOptionValues(std::string_view superOptions, std::string_view name) {
  std::vector<std::string> values;
  size_t at = 0;
  while (at <= superOptions.size()) {
    const size_t comma = std::min(superOptions.find(',', at), superOptions.size());
    const std::string_view option = superOptions.substr(at, comma - at);
    at = comma + 1;
    // Only name followed by '=' matches, so "lowerdir" skips "lowerdirx=1" and a bare "lowerdir"
    // flag. An empty option between commas matches nothing.
    if (option.size() <= name.size() || !option.starts_with(name) || option[name.size()] != '=')
      continue;
    const std::string value = UnescapeMountField(option.substr(name.size() + 1));
    // Overlay separates its lower folders with ':' and writes a ':' inside a folder as "\:".
    std::string folder;
    // "lowerdir=/x:/y\:z" gives "/x" then "/y:z"; empty folders from "::" are dropped.
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) {
        folder.push_back(value[++i]);
      } else if (value[i] == ':') {
        if (!folder.empty()) values.push_back(folder);
        folder.clear();
      } else {
        folder.push_back(value[i]);
      }
    }
    if (!folder.empty()) values.push_back(folder);
  }
  return values;
}
