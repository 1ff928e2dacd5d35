/*
 * Builds the copy-error question from CopyErrorText for its cause, with the information picture
 * and three buttons that each end the dialog with their answer, and Skip as default.
 * NewErrorCopying makes a parentless, stay-on-top one for the prompt bridge.
 */
#include "dialogs/wx/ErrorCopying.h"

#include "prompts/CopyErrorPrompt.h"

ErrorCopying::ErrorCopying(wxWindow* parent, bool stayOnTop, int cause)
    : CAnswerDialog(parent, stayOnTop, 85, kNoChoice) {
  Build({.group = {6, 7, 201, 70}, .picture = {12, 19, 22, 20}, .label = {40, 18, 160, 50}},
        kIdMessage, CopyErrorText(cause).c_str(), kIdPicture, "\\Information.bmp",
        {{&m_AbortButton, kIdAbort, "&Abort", "\\abort.bmp", 10, kAbort},
         {&m_SkipButton, kIdSkip, "&Skip", "\\skip.bmp", 35, kSkip},
         {&m_SkipAllButton, kIdSkipAll, "S&kip All", "\\skipall.bmp", 60, kSkipAll}},
        &m_SkipButton);
}

std::unique_ptr<wxDialog> NewErrorCopying(int cause) {
  return std::make_unique<ErrorCopying>(nullptr, /*stayOnTop=*/true, cause);
}
