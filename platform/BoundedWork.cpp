#include "platform/BoundedWork.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace bounded_work {

struct WorkState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::shared_ptr<void> answer;
  std::chrono::steady_clock::time_point deadline;
};

namespace {

// The work still running, by key. Never destroyed: a thread that hangs until the program ends
// may still come back to it while the program's statics are torn down.
struct Running {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<WorkState>, std::less<>> byKey;
};

Running& RunningWork() {
  static Running* running = new Running;
  return *running;
}

}  // namespace

std::shared_ptr<WorkState> StartOrJoin(const std::string& key, std::chrono::milliseconds within,
                                       std::function<std::shared_ptr<void>()> work) {
  Running& running = RunningWork();
  std::lock_guard lock(running.mutex);
  if (auto it = running.byKey.find(key); it != running.byKey.end()) return it->second;
  auto state = std::make_shared<WorkState>();
  state->deadline = std::chrono::steady_clock::now() + within;
  running.byKey.emplace(key, state);
  std::thread([state, key, work = std::move(work)] {
    std::shared_ptr<void> answer = work();
    {
      Running& done = RunningWork();
      std::lock_guard keys(done.mutex);
      if (auto it = done.byKey.find(key); it != done.byKey.end() && it->second == state)
        done.byKey.erase(it);
    }
    std::lock_guard lock(state->mutex);
    state->answer = std::move(answer);
    state->done = true;
    state->ended.notify_all();
  }).detach();
  return state;
}

std::shared_ptr<void> WaitForAnswer(WorkState& state) {
  std::unique_lock lock(state.mutex);
  // Past the work's time only an answer already there counts: the caller is not held longer.
  if (!state.ended.wait_until(lock, state.deadline, [&state] { return state.done; })) return {};
  return state.answer;
}

}  // namespace bounded_work
