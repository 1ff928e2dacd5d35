/*
 * Lets any thread ask a modal question while dialogs are only built and shown on the UI thread. On
 * the UI thread UiQuestionBridge::Ask shows the dialog directly. From another thread it registers
 * a shared Pending record, queues the dialog with CallAfter and waits on the record's condition
 * variable, polling the current prompt cancel token. Shutdown abandons every registered record and
 * refuses new questions until Restart. DialogPrompts wraps the message, question, bad-sector and
 * fatal boxes as factories for the bridge, each with its own fallback answer.
 */
#include "dialogs/wx/DialogPrompts.h"

#include <algorithm>
#include <chrono>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "prompts/PromptCancel.h"
#include "dialogs/wx/BoxOwner.h"
#include "dialogs/wx/ViewMsgBox.h"
#include "dialogs/wx/ViewQuestionMsg.h"

// Shared by the waiting worker, the queued UI task and Shutdown; mutex guards every field. done is
// only set while abandoned is false, so an answer arriving after abandonment is dropped.
struct UiQuestionBridge::Pending {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  int answer = 0;
  int fallback = 0;
  wxDialog* open = nullptr;  // touched on the UI thread only
};

namespace {

// Closes the box a pending question opened, if it is still open (UI thread).
void CloseOpenBox(wxDialog* dialog, int result) {
  if (dialog && dialog->IsModal()) dialog->EndModal(result);
}

}  // namespace

int UiQuestionBridge::AskOnUiThread(const std::function<std::unique_ptr<wxDialog>()>& make,
                                    int fallback, const std::shared_ptr<Pending>& pending) {
  std::unique_ptr<wxDialog> dialog = make();
  // A factory that gives no dialog yields the fallback without showing anything.
  if (!dialog) return fallback;
  if (pending) {
    std::lock_guard lock(pending->mutex);
    // abandoned is checked and open published under one lock. A cancel before this skips the box,
    // and a cancel after it finds open set and closes the box through the queued close.
    if (pending->abandoned) return fallback;
    pending->open = dialog.get();
  }
  // The record's lock is not held during the modal loop, so the worker can lock it to abandon the
  // question while the box is up.
  const int result = dialog->ShowModal();
  if (pending) {
    std::lock_guard lock(pending->mutex);
    pending->open = nullptr;
  }
  return result;
}

int UiQuestionBridge::Ask(const std::function<std::unique_ptr<wxDialog>()>& make, int fallback) {
  if (!wxTheApp) return fallback;
  if (wxThread::IsMain()) {
    // On the UI thread there is no other thread to show the box, so it is shown here directly.
    if (IsShutDown()) return fallback;
    return AskOnUiThread(make, fallback, nullptr);
  }

  auto pending = std::make_shared<Pending>();
  pending->fallback = fallback;
  {
    std::lock_guard lock(m_Mutex);
    if (m_ShutDown) return fallback;
    m_Pending.push_back(pending);
  }
  // Takes pending by reference and runs at the end of every path after the push, removing the
  // record so Shutdown no longer sees it.
  auto forget = [this, &pending] {
    std::lock_guard lock(m_Mutex);
    m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), pending), m_Pending.end());
  };

  // The box is built and shown on the UI thread; the worker only waits.
  wxTheApp->CallAfter([make, fallback, pending] {
    {
      std::lock_guard lock(pending->mutex);
      // A question abandoned before this task ran never builds its dialog.
      if (pending->abandoned) return;
    }
    const int result = AskOnUiThread(make, fallback, pending);
    std::lock_guard lock(pending->mutex);
    if (!pending->abandoned) {
      pending->answer = result;
      pending->done = true;
    }
    // Notifies even when abandoned; the waiter's predicate is already true then.
    pending->answered.notify_all();
  });

  const std::shared_ptr<PromptCancelToken> token = CurrentPromptCancel();
  std::unique_lock lock(pending->mutex);
  for (;;) {
    // The cancel token is polled: a page cancels without knowing which question is open.
    if (pending->answered.wait_for(lock, std::chrono::milliseconds(20),
                                   [&] { return pending->done || pending->abandoned; })) {
      break;
    }
    // Polled every 20 ms, so a cancel is noticed within about one wait period.
    if (token && token->IsCancelled()) {
      pending->abandoned = true;
      break;
    }
  }
  // Shutdown may set abandoned after done; the worker then returns the fallback rather than the
  // answer.
  const bool answered = pending->done && !pending->abandoned;
  const int answer = answered ? pending->answer : fallback;
  // Marking the record abandoned makes a UI task not yet run skip the dialog and a running one
  // drop its result.
  if (!answered) pending->abandoned = true;
  // Released before the call is queued: the UI thread takes the toolkit's queue lock before this
  // one, so holding it here as well would order the two locks both ways.
  lock.unlock();
  if (!answered) {
    // A box already on screen is closed; one not yet shown will not be.
    if (wxTheApp) {
      // Reads open under the record's lock on the UI thread. A box not yet shown is null here, and
      // AskOnUiThread then sees abandoned and returns without showing it.
      wxTheApp->CallAfter([pending] {
        wxDialog* open = nullptr;
        {
          std::lock_guard inner(pending->mutex);
          open = pending->open;
        }
        CloseOpenBox(open, pending->fallback);
      });
    }
  }
  forget();
  return answer;
}

void UiQuestionBridge::Shutdown() {
  // The list is copied under m_Mutex and each record is locked afterwards, so the bridge lock and
  // a record lock are never held together.
  std::vector<std::shared_ptr<Pending>> pending;
  {
    std::lock_guard lock(m_Mutex);
    m_ShutDown = true;
    pending = m_Pending;
  }
  for (const auto& p : pending) {
    std::lock_guard lock(p->mutex);
    p->abandoned = true;
    p->answered.notify_all();
  }
}

void UiQuestionBridge::Restart() {
  std::lock_guard lock(m_Mutex);
  m_ShutDown = false;
}

bool UiQuestionBridge::IsShutDown() const {
  std::lock_guard lock(m_Mutex);
  return m_ShutDown;
}

int UiQuestionBridge::PendingCount() const {
  std::lock_guard lock(m_Mutex);
  return static_cast<int>(m_Pending.size());
}

DialogPrompts::DialogPrompts(std::function<std::unique_ptr<wxDialog>()> badSectorDialog)
    : m_BadSectorDialog(std::move(badSectorDialog)) {}

void DialogPrompts::ViewMsgBox(std::string_view text) {
  const wxString message = wxString::FromUTF8(text.data(), text.size());
  // The answer is discarded; 2 is the fallback when the box cannot be asked.
  m_Bridge.Ask(
      [message] {
        auto box = std::make_unique<::ViewMsgBox>(BoxOwner());
        box->m_Message = message;
        return std::unique_ptr<wxDialog>(std::move(box));
      },
      2);
}

int DialogPrompts::ViewQuestionMsg(std::string_view text) {
  const wxString message = wxString::FromUTF8(text.data(), text.size());
  // Taken on the calling thread, because inside the factory, which runs on the UI thread, IsMain
  // would always be true. A question from a worker passes true for the box's stayOnTop.
  const bool fromWorker = !wxThread::IsMain();
  return m_Bridge.Ask(
      [message, fromWorker] {
        auto box = std::make_unique<::ViewQuestionMsg>(BoxOwner(), fromWorker);
        box->m_Message = message;
        return std::unique_ptr<wxDialog>(std::move(box));
      },
      2);
}

int DialogPrompts::AskBadSector() {
  // Without a bad-sector factory the answer is 1 and nothing is shown; a failed ask gives -1.
  if (!m_BadSectorDialog) return 1;
  return m_Bridge.Ask(m_BadSectorDialog, -1);
}

void DialogPrompts::FatalBox(std::string_view caption, std::string_view text) {
  const wxString title = wxString::FromUTF8(caption.data(), caption.size());
  const wxString message = wxString::FromUTF8(text.data(), text.size());
  m_Bridge.Ask(
      [title, message] {
        return std::unique_ptr<wxDialog>(new wxMessageDialog(
            BoxOwner(), message, title, wxOK | wxICON_ERROR | wxSTAY_ON_TOP | wxCENTRE));
      },
      1);
}

DialogPrompts& InstallDialogPrompts(std::unique_ptr<wxDialog> (*badSectorDialog)()) {
  // One instance for the program. Each call replaces its factory and restarts a bridge shut down
  // earlier before installing it.
  static DialogPrompts prompts{nullptr};
  prompts.SetBadSectorDialog(badSectorDialog);
  prompts.Bridge().Restart();
  SetUserPrompts(&prompts);
  return prompts;
}

void ShutdownDialogPrompts() {
  UserPrompts* installed = &Prompts();
  // Only DialogPrompts has a bridge to shut down; other installed prompts are left as they are.
  if (auto* prompts = dynamic_cast<DialogPrompts*>(installed)) prompts->Bridge().Shutdown();
}
