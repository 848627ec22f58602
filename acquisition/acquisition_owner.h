// The one owner of the acquisition thread: keeps at most one thread object, starts it, and joins
// and frees it once it has ended, on the owner's thread.
#pragma once

#include <functional>
#include <memory>

#include "acquisition/acquisition.h"
#include "acquisition/acquisition_view.h"

namespace tcs {

class AcquisitionOwner {
 public:
  // on_finished runs on the acquisition thread as its very last step, once the test has ended:
  // the notice that it ended. The owner typically posts from there to its own thread and calls
  // Reap. The threads run the bench's tests and store through its database.
  AcquisitionOwner(AcquisitionView* view, Bench& bench, std::function<void()> on_finished = {});
  // Asks a running thread to stop and joins it. Its last view changes must still be carried
  // out meanwhile: a view that needs the destroying thread for that is served first (the main
  // window waits for the notice before it lets its owner go).
  ~AcquisitionOwner();
  AcquisitionOwner(const AcquisitionOwner&) = delete;
  AcquisitionOwner& operator=(const AcquisitionOwner&) = delete;

  // The thread object for a new test, created suspended; a thread that has ended is joined and freed first. Null while a thread has not ended: a running test
  // is left alone.
  TsmThread_gz* Create();
  // Starts the object Create returned; false when there is none or it was started before.
  bool Resume();
  // Joins and frees a thread that has ended; true when no thread object is left.
  bool Reap();
  // The thread object, or null.
  TsmThread_gz* Current() const { return thread_.get(); }

 private:
  AcquisitionView* view_;
  Bench& bench_;
  std::function<void()> on_finished_;
  std::unique_ptr<TsmThread_gz> thread_;
};

}  // namespace tcs
