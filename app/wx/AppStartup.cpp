/*
 * Sets up the program's shared hooks and image lists before any page is shown, runs the
 * recovery-mode page modally and returns its result, and tears the hooks down again afterwards.
 */
#include "app/wx/AppStartup.h"

#include <wx/image.h>

#include "widgets/AppGlobals.h"
#include "dialogs/HelpPage.h"
#include "dialogs/wx/AboutDlg.h"
#include "pages/mode/wx/RecoveryMode.h"
#include "widgets/wx/SystemImageList.h"
#include "dialogs/wx/SectorsBadStatusAction.h"
#include "widgets/LinkClick.h"
#include "widgets/wx/BitmapFolder.h"
#include "dialogs/wx/CopyQuestions.h"
#include "dialogs/wx/DialogPrompts.h"
#include "app/wx/WxShellLauncher.h"

void StartUpApplication() {
  wxInitAllImageHandlers();
  InitAppGlobals(DefaultBitmapFolder());
  InstallDialogPrompts(&NewSectorsBadStatusAction);
  InstallCopyQuestions();
  InstallWxShellLauncher();
  SetLinkCommands({[] { ShowAboutDialog(); }, [] { OpenHelpWebPage(); }});
  InitSystemImageLists();
}

int RunRecoveryModePage() {
  CRecoveryMode page;
  return page.DoModal();
}

// Removes the prompt and copy-question hooks and the image lists; the empty link-command set drops
// the about and help lambdas installed at start.
void ShutDownApplication() {
  ShutdownDialogPrompts();
  UninstallCopyQuestions();
  SetLinkCommands({});
  FreeSystemImageLists();
}
