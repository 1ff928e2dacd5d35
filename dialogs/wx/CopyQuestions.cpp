/*
 * Connects the replace and copy-error prompts to dialogs shown through the installed dialog
 * prompts' bridge. Two file-scope prompt objects are handed to the prompt setters by
 * InstallCopyQuestions, and UninstallCopyQuestions clears both setters with nullptr. Each question
 * passes a dialog factory to the bridge and maps the dialog's result. When the installed prompts
 * are not DialogPrompts, the no-choice fallback is returned and no dialog is made.
 */
#include "dialogs/wx/CopyQuestions.h"

#include <functional>

#include "dialogs/wx/DialogPrompts.h"
#include "dialogs/wx/ErrorCopying.h"
#include "dialogs/wx/FileReplaceOptions.h"
#include "prompts/CopyErrorPrompt.h"
#include "prompts/ReplacePrompt.h"

namespace {

// Asks over the installed dialog prompts' bridge; fallback when there is none.
int AskThroughBridge(const std::function<std::unique_ptr<wxDialog>()>& make, int fallback) {
  auto* prompts = dynamic_cast<DialogPrompts*>(&Prompts());
  if (prompts == nullptr) return fallback;
  return prompts->Bridge().Ask(make, fallback);
}

class DialogReplacePrompt final : public ReplacePrompt {
 public:
  int32_t AskReplace() override {
    return AskThroughBridge(&NewFileReplaceOptions, FileReplaceOptions::kNoChoice);
  }
};

class DialogCopyErrorPrompt final : public CopyErrorPrompt {
 public:
  // A question without a cause asks with cause 0.
  CopyErrorAnswer AskCopyError() override { return AskCopyErrorWithCause(0); }
  CopyErrorAnswer AskCopyErrorWithCause(int cause) override {
    switch (AskThroughBridge([cause] { return NewErrorCopying(cause); }, ErrorCopying::kNoChoice)) {
      case ErrorCopying::kSkip:
        return CopyErrorAnswer::Skip;
      case ErrorCopying::kSkipAll:
        return CopyErrorAnswer::SkipAll;
      case ErrorCopying::kAbort:
        return CopyErrorAnswer::Abort;
      // kNoChoice, the bridge's fallback and any unlisted result all count as the dialog being
      // closed.
      default:
        return CopyErrorAnswer::Closed;
    }
  }
};

DialogReplacePrompt g_ReplaceDialog;
DialogCopyErrorPrompt g_CopyErrorDialog;

}  // namespace

void InstallCopyQuestions() {
  SetReplacePrompt(&g_ReplaceDialog);
  SetCopyErrorPrompt(&g_CopyErrorDialog);
}

void UninstallCopyQuestions() {
  SetReplacePrompt(nullptr);
  SetCopyErrorPrompt(nullptr);
}
