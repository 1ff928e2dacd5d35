// The page machinery: a page runs modally on its own loop, a page nested in a page hides and
// shows its caller, other windows are disabled while a page runs, and EndDialog asked while a box
// is open on top waits until that box has closed.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <memory>

#include "PageTestUtil.h"
#include "dialogs/wx/ViewMsgBox.h"
#include "pages/wx/PageMenu.h"
#include "pages/wx/WizardPage.h"

namespace {

using guitest::Script;
using guitest::WhenShown;

class OuterPage : public CWizardPage {
 public:
  OuterPage() : CWizardPage(nullptr, "outer", wxPoint(50, 50), wxSize(400, 300)) {}
  // Raised by OnInitPage; the test expects 1 after the first DoModal and 2 after the second, so
  // the hook runs once per run of the page, not once per object.
  int initCalls = 0;

 protected:
  void OnInitPage() override { ++initCalls; }
};

class InnerPage : public CWizardPage {
 public:
  InnerPage() : CWizardPage(nullptr, "inner", wxPoint(80, 80), wxSize(300, 200)) {}
};

TEST(WizardPage, NestedPageHidesItsCallerAndReturnsItsResult) {
  guitest::UseBuildBitmaps();
  // A top-level window outside the page, used to check that a running page disables other windows
  // and that they are enabled again once it returns.
  auto other = std::make_unique<wxFrame>(nullptr, wxID_ANY, "other");
  other->Show();
  int innerResult = 0;
  bool outerHiddenWhileInner = false;
  bool otherDisabled = false;
  Script script({
      WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>,
                           [&](OuterPage& outer) {
                             otherDisabled = !other->IsEnabled();
                             // Deferred so that the nested run starts from the outer page's own
                             // loop after this step returns, instead of blocking inside the step.
                             outer.CallAfter([&outer, &innerResult] {
                               InnerPage inner;
                               // Gets the inner page's EndDialog code, 7 from the next step.
                               innerResult = RunPageInPlaceOf(&outer, inner);
                             });
                           }),
      WhenShown<InnerPage>(guitest::FindRunningPage<InnerPage>,
                           [&](InnerPage& inner) {
                             // The outer page is found among the top-level windows by its type;
                             // the flag records whether it was hidden while the inner page is
                             // shown.
                             for (wxWindow* w : wxTopLevelWindows) {
                               if (dynamic_cast<OuterPage*>(w))
                                 outerHiddenWhileInner = !w->IsShown();
                             }
                             // After this the outer page shows again, so the third step can find
                             // it.
                             inner.EndDialog(7);
                           }),
      WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>,
                           [](OuterPage& outer) { outer.EndDialog(3); }),
  });
  OuterPage outer;
  // DoModal returns the code given to EndDialog: 3 from the third step.
  EXPECT_EQ(outer.DoModal(), 3);
  // A step that never ran leaves the script unfinished; StepReached tells which one.
  EXPECT_TRUE(script.Finished()) << "stopped at step " << script.StepReached();
  EXPECT_EQ(outer.initCalls, 1);
  EXPECT_EQ(innerResult, 7);
  EXPECT_TRUE(outerHiddenWhileInner);
  EXPECT_TRUE(otherDisabled);
  EXPECT_FALSE(outer.IsShown());  // DoModal hides the page when it returns
  EXPECT_TRUE(other->IsEnabled());
  // A page runs again after it returned.
  Script again({WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>,
                                     [](OuterPage& o) { o.EndDialog(4); })});
  // The second run needs its own Script; initCalls rising to 2 shows OnInitPage ran again.
  EXPECT_EQ(outer.DoModal(), 4);
  EXPECT_EQ(outer.initCalls, 2);
}

TEST(WizardPage, EndWhileABoxIsOpenWaitsForTheBox) {
  guitest::UseBuildBitmaps();
  bool boxClosedFirst = false;
  bool pageRunningAfterEnd = false;
  ViewMsgBox* open = nullptr;
  Script script({
      WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>,
                           [&](OuterPage& outer) {
                             // The box runs modally inside the page's loop. When its DoModal
                             // returns, the flag records whether the page is still running,
                             // meaning the page's end had waited for the box.
                             outer.CallAfter([&outer, &boxClosedFirst] {
                               ViewMsgBox box;
                               box.m_Message = "notice";
                               box.DoModal();
                               boxClosedFirst = outer.IsRunningModal();
                             });
                           }),
      WhenShown<ViewMsgBox>(guitest::FindShownDialog<ViewMsgBox>,
                            [&](ViewMsgBox& box) {
                              // Kept so that the last step can click OK on the box.
                              open = &box;
                              for (wxWindow* w : wxTopLevelWindows) {
                                // Asked while the box is still modal above the page, so this end
                                // must be held back.
                                if (auto* page = dynamic_cast<OuterPage*>(w)) page->EndDialog(5);
                              }
                            }),
      [&] {
        // The box is still up and the page still runs after a few ticks.
        for (wxWindow* w : wxTopLevelWindows) {
          // Checked a few ticks after the EndDialog request: the page must still be running.
          if (auto* page = dynamic_cast<OuterPage*>(w))
            pageRunningAfterEnd = page->IsRunningModal();
        }
        // Closing the box lets the held-back end take effect, so DoModal returns 5.
        if (open) guitest::ClickButton(*open, wxID_OK);
        return true;
      },
  });
  OuterPage outer;
  EXPECT_EQ(outer.DoModal(), 5);
  EXPECT_TRUE(pageRunningAfterEnd);
  EXPECT_TRUE(boxClosedFirst);
}

TEST(WizardPage, EscAndTheCloseBoxCancelWithoutDestroyingThePage) {
  guitest::UseBuildBitmaps();
  Script script({WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>,
                                      [](OuterPage& o) { guitest::PressKey(o, WXK_ESCAPE); })});
  OuterPage outer;
  // Escape ends the run with code 2.
  EXPECT_EQ(outer.DoModal(), 2);
  Script close(
      {WhenShown<OuterPage>(guitest::FindRunningPage<OuterPage>, [](OuterPage& o) { o.Close(); })});
  EXPECT_EQ(outer.DoModal(), 2);
  // The page is a stack object run twice; closing it must not schedule its deletion.
  EXPECT_FALSE(outer.IsBeingDeleted());
}

// A page with the pages' menu bar and a drop-down list, counting its cancels.
class MenuPage : public CWizardPage {
 public:
  MenuPage() : CWizardPage(nullptr, "menu", wxPoint(40, 40), wxSize(500, 360)) {
    // The pages' menu bar, whose first title "Data" is opened by Alt+D, F10 or a click.
    SetMenuBar(CreatePageMenu(ViewItems::Plain));
    // Spans x 40 to 200 at y 120 of the client area; the List case clicks it at (40, 10) in its
    // own coordinates.
    choice = new wxChoice(Client(), wxID_ANY, wxPoint(40, 120), wxSize(160, -1));
    choice->Append("one");
    choice->Append("two");
  }
  // Counted by OnCancel; only the case with nothing open expects 1.
  int cancels = 0;
  wxChoice* choice = nullptr;

 protected:
  void OnCancel() override { ++cancels; }
};

// Escape that closes an open menu, whether opened by the keyboard or the mouse, or a drop-down
// list, is the menu's: the page is not cancelled. An Escape with nothing open still is.
TEST(WizardPage, EscapeThatClosesAMenuOrAListIsNotTheCancel) {
  guitest::UseBuildBitmaps();
  enum class Open { Nothing, AltD, F10, MenuClick, List };
  const struct {
    const char* name;
    Open open;
    int cancels;
  } cases[] = {
      {"nothing open", Open::Nothing, 1}, {"Alt+D", Open::AltD, 0}, {"F10", Open::F10, 0},
      {"a click on Data", Open::MenuClick, 0}, {"the drop-down list", Open::List, 0},
  };
  for (const auto& c : cases) {
    // A fresh page for each case, so cancels starts at 0.
    MenuPage page;
    bool shownAfter = false;
    bool pressed = false;
    Script script({
        WhenShown<MenuPage>(guitest::FindRunningPage<MenuPage>,
                            [&](MenuPage& p) {
                              p.Raise();
                              // The pointer rests at (250, 60), away from the list and below the
                              // bar, so it opens nothing by itself.
                              guitest::MovePointerTo(p.Client(), wxPoint(250, 60));
                              p.Client()->SetFocus();
                              const Open open = c.open;
                              // Named by the case's enum value, e.g. F10 gives
                              // "wizard-page-escape-2".
                              const std::string shot = std::string("wizard-page-escape-") +
                                                       std::to_string(static_cast<int>(open));
                              // Run from the page's loop so that the simulated input reaches the
                              // running page.
                              p.CallAfter([&p, &pressed, open, shot] {
                                wxUIActionSimulator sim;
                                if (open == Open::AltD) sim.Char('d', wxMOD_ALT);
                                if (open == Open::F10) sim.Char(WXK_F10);
                                if (open == Open::MenuClick) {
                                  // "Data" is the bar's first title, just above the client area.
                                  sim.MouseMove(p.Client()->ClientToScreen(wxPoint(20, -12)));
                                  sim.MouseClick();
                                }
                                if (open == Open::List) {
                                  sim.MouseMove(p.choice->ClientToScreen(wxPoint(40, 10)));
                                  sim.MouseClick();
                                }
                                // Lets the menu or list open before the screenshot and the Escape.
                                guitest::Pump(15);
                                guitest::SaveScreenshot(shot);
                                sim.Char(WXK_ESCAPE);
                                // Lets the page handle the Escape before the next step is allowed
                                // to go on.
                                guitest::Pump(15);
                                pressed = true;
                              });
                            }),
        [&] {
          // The second step waits until the deferred input has run.
          if (!pressed) return false;
          guitest::Pump(10);
          // The page must still be shown even when Escape cancelled it, since the OnCancel
          // override only counts.
          shownAfter = page.IsShown();
          // Escape did not end the run, so the step ends it here; the result 9 is not checked.
          page.EndDialog(9);
          return true;
        },
    });
    page.DoModal();
    EXPECT_TRUE(script.Finished()) << c.name;
    EXPECT_EQ(page.cancels, c.cancels) << c.name;
    EXPECT_TRUE(shownAfter) << c.name;
  }
}

}  // namespace
