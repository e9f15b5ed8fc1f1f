// The worker pool. Workers are started when a call first needs them and then wait for tasks;
// every call that hands out tasks works on them itself too, so a call never waits for a worker
// to come free, and calls from many threads share the workers. A call's task list is claimed
// one task at a time under the pool's lock; tasks are large (bands of a destination region),
// so the lock is taken seldom. At exit (or unload) the workers are woken, leave their loop and
// are joined. On Windows the pool stays to the end of the process, which ends its workers
// itself: a DLL keeps itself loaded once it has workers (a thread cannot be joined while the
// loader's lock is held, as it is during an unload), and by the time a DLL hears of the exit
// Windows has already ended them.
#include "pool/pool.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "frame/frame.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr int32_t kMaxWorkers = 255;

// One call's tasks.
struct Job {
    PoolTask task;
    void* context;
    int32_t count;
    int32_t next;      // first task not yet claimed
    int32_t finished;  // tasks that have returned
    int32_t helpers;   // workers at work on the job
    int32_t maxHelpers;
    std::atomic<int32_t>* countdown;
    Job* after;  // next job in the pool's list
};

thread_local bool t_inTask = false;
thread_local bool t_serial = false;
thread_local std::atomic<int32_t>* t_countdown = nullptr;

class Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (int32_t i = 0; i < started_; ++i) pthread_join(threads_[i], nullptr);
    }

    void run(Job& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        grow(job.maxHelpers);
        job.after = jobs_;
        jobs_ = &job;
        lock.unlock();
        work_.notify_all();
        lock.lock();
        work(job, lock);
        done_.wait(lock, [&] { return job.finished == job.count && job.helpers == 0; });
        Job** link = &jobs_;
        while (*link != &job) link = &(*link)->after;
        *link = job.after;
    }

private:
    // Starts workers until there are `wanted` (as far as the system lets it); under the lock.
    void grow(int32_t wanted) {
        if (wanted > kMaxWorkers) wanted = kMaxWorkers;
        while (started_ < wanted) {
#if defined(_WIN32)
            if (started_ == 0) {
                HMODULE self = nullptr;
                GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR>(&kroRunTasks), &self);
            }
#endif
            if (pthread_create(&threads_[started_], nullptr, &Pool::workerMain, this) != 0) break;
            ++started_;
        }
    }

    // Claims and runs the job's tasks until none is left; under the lock, which it drops
    // while a task runs.
    void work(Job& job, std::unique_lock<std::mutex>& lock) {
        while (job.next < job.count) {
            const int32_t index = job.next++;
            lock.unlock();
            const bool wasInTask = t_inTask;
            t_inTask = true;
            t_countdown = job.countdown;
            job.task(job.context, index);
            t_countdown = nullptr;
            t_inTask = wasInTask;
            lock.lock();
            ++job.finished;
        }
    }

    // A job with an unclaimed task and room for one more worker, or null.
    Job* openJob() const {
        for (Job* job = jobs_; job; job = job->after)
            if (job->next < job->count && job->helpers < job->maxHelpers) return job;
        return nullptr;
    }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || openJob() != nullptr; });
            if (stopping_) return;
            Job* job = openJob();
            ++job->helpers;
            work(*job, lock);
            --job->helpers;
            // The caller waits for its last task and its last helper.
            if (job->finished == job->count && job->helpers == 0) done_.notify_all();
        }
    }

    static void* workerMain(void* self) {
        t_inTask = true;
        static_cast<Pool*>(self)->workerLoop();
        return nullptr;
    }

    std::mutex mutex_;
    std::condition_variable work_, done_;
    Job* jobs_ = nullptr;
    bool stopping_ = false;
    pthread_t threads_[kMaxWorkers];
    int32_t started_ = 0;
};

Pool& pool() {
#if defined(_WIN32)
    static Pool* instance = new Pool;
    return *instance;
#else
    static Pool instance;
    return instance;
#endif
}

}  // namespace

int32_t kroCallThreads() { return t_inTask || t_serial ? 1 : kroThreadSetting(); }

PoolSerialScope::PoolSerialScope(bool serial) : previous_(t_serial) { t_serial = t_serial || serial; }

PoolSerialScope::~PoolSerialScope() { t_serial = previous_; }

std::atomic<int32_t>* kroTaskAllocationCountdown() { return t_countdown; }

void kroRunTasks(int32_t count, int32_t threads, PoolTask task, void* context) {
    if (count < 1) return;
    if (threads < 2 || count < 2 || t_inTask) {
        for (int32_t i = 0; i < count; ++i) task(context, i);
        return;
    }
    // The test hook's countdown of the calling thread goes over to the tasks and back. Every
    // task gets it, also when it is 0, so that no task needs a context of its own: a worker
    // thread never makes one, and so never meets a context it cannot allocate (which would end
    // the process, as a thread's context is where a failure would be reported).
    int32_t& own = kroFailAllocationCountdown(kroThreadContext());
    std::atomic<int32_t> shared{own};
    const int32_t helpers = (threads < count ? threads : count) - 1;
    Job job{task, context, count, 0, 0, 0, helpers, &shared, nullptr};
    own = 0;
    pool().run(job);
    own = shared.load();
}
