// The program keeps its texts in UTF-8; the controls take wxString.
#pragma once

#include <wx/string.h>

#include <string_view>

inline wxString FromUtf8(std::string_view text) {
  return wxString::FromUTF8(text.data(), text.size());
}
