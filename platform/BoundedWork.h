// Work on storage that may have stopped answering: a read of a file on a file system whose server
// or driver hangs, or of a loop device over such a file. The work runs on a thread of its own and
// the caller waits for its answer for a bounded time, then goes on without it. Such a thread
// cannot be stopped or joined while it waits inside the kernel, so it holds only what it was
// given (never a reference into the caller) and ends when the storage answers or the program
// exits.
//
// Work is known by a key. While the work of a key has not ended, starting work under that key
// joins it instead of starting another thread, so storage that hangs holds one thread however
// often it is asked about. Its answer counts only within the time it was given from its first
// start: a caller that joins work started long ago and still hanging gets no answer at once.
// Keys name what the work is ("first bytes:/home/me/disk.img:0"); work under one key always gives
// the same type.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace bounded_work {

// What the thread and its callers share; the answer is kept as a shared pointer to the T the work
// gave.
struct WorkState;

// Starts work under key, or joins the work already running under it; `within` counts from the
// work's first start.
std::shared_ptr<WorkState> StartOrJoin(const std::string& key, std::chrono::milliseconds within,
                                       std::function<std::shared_ptr<void>()> work);

// The answer, once the work has ended within its time; waits for it until then at most. Nothing
// when the time is up first.
std::shared_ptr<void> WaitForAnswer(WorkState& state);

}  // namespace bounded_work

template <class T>
class BoundedWork {
 public:
  // Starts (or joins) work under key, giving it `within` to answer.
  static BoundedWork Start(const std::string& key, std::chrono::milliseconds within,
                           std::function<T()> work) {
    return BoundedWork(
        bounded_work::StartOrJoin(key, within, [work = std::move(work)]() -> std::shared_ptr<void> {
          return std::make_shared<T>(work());
        }));
  }

  // The work's answer, waiting for it until its time is up; nothing when it did not answer in
  // time.
  std::optional<T> Answer() const {
    const std::shared_ptr<void> answer = bounded_work::WaitForAnswer(*m_State);
    if (!answer) return std::nullopt;
    return *std::static_pointer_cast<T>(answer);
  }

 private:
  explicit BoundedWork(std::shared_ptr<bounded_work::WorkState> state)
      : m_State(std::move(state)) {}
  std::shared_ptr<bounded_work::WorkState> m_State;
};

// Runs work under key and waits for it at most `within`.
template <class T>
std::optional<T> RunWithin(const std::string& key, std::chrono::milliseconds within,
                           std::function<T()> work) {
  return BoundedWork<T>::Start(key, within, std::move(work)).Answer();
}
