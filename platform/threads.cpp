// Threads and mutexes: thin wrappers of pthreads with default attributes.
#include <pthread.h>

#include "platform/platform.h"

// Puts a pthread handle or mutex in a heap record, so that callers hold only an opaque pointer, to
// be given back through vrnWaitForThread or vrnDeleteMutex.
struct VRN_THREAD
{
    pthread_t id;
};

struct VRN_MUTEX
{
    pthread_mutex_t mutex;
};

VRN_THREAD* vrnCreateThread(void* (*entry)(void*), void* arg)
{
    VRN_THREAD* t = new VRN_THREAD;
    if (pthread_create(&t->id, nullptr, entry, arg) != 0)
    {
        delete t;
        return nullptr;
    }
    return t;
}

void* vrnWaitForThread(VRN_THREAD* thread)
{
    if (!thread)
        return nullptr;
    void* result = nullptr;
    // The join blocks until the thread ends; the record is deleted right after it, so a thread can
    // be waited for only once.
    pthread_join(thread->id, &result);
    delete thread;
    return result;
}

VRN_MUTEX* vrnCreateMutex()
{
    VRN_MUTEX* m = new VRN_MUTEX;
    pthread_mutex_init(&m->mutex, nullptr);
    return m;
}

void vrnDeleteMutex(VRN_MUTEX* mutex)
{
    if (!mutex)
        return;
    pthread_mutex_destroy(&mutex->mutex);
    delete mutex;
}

int vrnMutexLock(VRN_MUTEX* mutex)
{
    return pthread_mutex_lock(&mutex->mutex);
}

int vrnMutexUnlock(VRN_MUTEX* mutex)
{
    return pthread_mutex_unlock(&mutex->mutex);
}
