#include "vcl/WhileAnswering.h"

#include "vcl/Application.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"
#include "vcl/WindowDisabler.h"

#include <windows.h>

#include <exception>

namespace vcl {

namespace {

struct Job {
  void (*work)(void* context);
  void* context;
  std::exception_ptr failure;
};

// The thread's own first frame: nothing it raises may leave through the
// system's frames below it, so it is caught here and raised again by the
// caller.
DWORD WINAPI RunJob(void* data) noexcept {
  Job& job = *static_cast<Job*>(data);
  try {
    job.work(job.context);
  } catch (...) {
    job.failure = std::current_exception();
  }
  return 0;
}

} // namespace

bool RunWhileAnswering(void (*work)(void* context), void* context) {
  const WindowDisabler disabled;
  Job job{work, context, nullptr};
  const KernelHandle thread(CreateThread(nullptr, 0, RunJob, &job, 0, nullptr));
  if (!thread.Valid()) {
    RaiseLastOSError();
  }
  HANDLE const handle = thread.Get();
  bool answering = true;
  while (answering) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) {
      break; // done, or no waiting with messages possible: then only waiting
    }
    answering = Application.ProcessMessages();
  }
  WaitForSingleObject(handle, INFINITE);
  if (job.failure) {
    std::rethrow_exception(job.failure);
  }
  return answering;
}

} // namespace vcl
