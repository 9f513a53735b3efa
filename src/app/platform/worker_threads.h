#pragma once

class QThread;

// The threads of network lookups, which may outlive the window that started them: a
// card closed mid-lookup leaves its thread to end and free itself. When the
// application's event loop ends, every HTTP exchange of the process is cancelled and
// these threads are waited for, a bounded time, so that none still runs while the
// program takes itself down; what they report afterwards reaches nobody.

// Call on the interface thread before starting the thread. The thread must end by
// itself once its work is done: its quit() connected directly, not through the
// interface thread's event loop, which no longer runs at the end.
void track_worker_thread(QThread *thread);

// What the end of the event loop does, callable on its own: cancels every exchange and
// waits up to wait_ms in all for the tracked threads. True when none runs any more.
bool stop_worker_threads(int wait_ms = 5000);
