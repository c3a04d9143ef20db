// Replaces the allocation and lock functions of this program so that the probe can count them on an armed thread.
// Everything forwards to glibc; only the counting is added. A dlopen'ed plug-in binds to these definitions because
// the executable comes first in the global lookup scope.

#include "AudioThreadProbe.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#if ZUZOV_PROBE_HOOKS
    #include <dlfcn.h>
    #include <execinfo.h>
    #include <pthread.h>

extern "C"
{
// glibc's own entry points to its allocator. Forwarding to them needs no dlsym, which may itself
// allocate and so call back into these hooks.
void* __libc_malloc (std::size_t) noexcept;
void __libc_free (void*) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void* __libc_valloc (std::size_t) noexcept;
void* __libc_pvalloc (std::size_t) noexcept;
}
#endif

namespace probe
{
namespace
{
// Ranges beyond the 16th are dropped by setOwnCode, and a function more than 48 frames up the
// stack is not seen.
constexpr int maxRanges = 16;
constexpr int maxFrames = 48;

/** Code ranges the probe looks for on the stack, set before any thread arms it. */
struct RangeSet
{
    std::array<CodeRange, maxRanges> ranges {};
    std::atomic<int> count { 0 };

    void set (const std::vector<CodeRange>& given)
    {
        int n = 0;

        for (const auto& r : given)
            if (n < maxRanges)
                ranges[(size_t) n++] = r;

        count.store (n, std::memory_order_release);
    }

    // Return addresses point just past their call instruction, so a range is (begin, end].
    bool holds (std::uintptr_t pc) const
    {
        const int n = count.load (std::memory_order_acquire);

        for (int r = 0; r < n; ++r)
            if (pc > ranges[(size_t) r].begin && pc <= ranges[(size_t) r].end)
                return true;

        return false;
    }
};

RangeSet ownCode;
RangeSet pluginCode;

// Plain thread-locals with constant initialisation: reading them never allocates.
thread_local bool armed = false;
// Set while an event is being counted, so that heap calls or locks made by the stack walk are
// neither counted nor start another walk.
thread_local bool inHook = false;
// One set per thread: take returns only what the calling thread has counted.
thread_local Counts counts;

struct OnStack
{
    bool own = false;
    bool plugin = false;
};

[[maybe_unused]] OnStack codeOnStack()
{
    OnStack found;
#if ZUZOV_PROBE_HOOKS
    void* frames[maxFrames];
    const int depth = backtrace (frames, maxFrames);

    for (int i = 0; i < depth && ! (found.own && found.plugin); ++i)
    {
        const auto pc = reinterpret_cast<std::uintptr_t> (frames[i]);
        found.own = found.own || ownCode.holds (pc);
        found.plugin = found.plugin || pluginCode.holds (pc);
    }
#endif
    return found;
}

[[maybe_unused]] void note (std::int64_t Counts::*total, std::int64_t Counts::*own, std::int64_t Counts::*plugin)
{
    if (! armed || inHook)
        return;

    inHook = true; // the unwinder may lock or allocate on first use
    ++(counts.*total);
    const auto found = codeOnStack();

    if (found.own)
        ++(counts.*own);

    if (found.plugin)
        ++(counts.*plugin);

    inHook = false;
}
} // namespace

bool available()
{
    return ZUZOV_PROBE_HOOKS != 0;
}

void setOwnCode (const std::vector<CodeRange>& ranges)
{
    ownCode.set (ranges);

#if ZUZOV_PROBE_HOOKS
    void* warmUp[4];
    backtrace (warmUp, 4); // loads the unwinder now rather than on an armed thread
#endif
}

void setPluginCode (const std::vector<CodeRange>& ranges)
{
    pluginCode.set (ranges);
}

void arm()
{
    armed = true;
}

void disarm()
{
    armed = false;
}

// Hands over the counts and resets them, so the next take starts from zero. It does not disarm.
Counts take()
{
    const auto result = counts;
    counts = {};
    return result;
}
} // namespace probe

#if ZUZOV_PROBE_HOOKS

namespace
{
void noteHeap()
{
    probe::note (&probe::Counts::heapCalls, &probe::Counts::ownHeapCalls, &probe::Counts::pluginHeapCalls);
}

void noteLock()
{
    probe::note (&probe::Counts::locks, &probe::Counts::ownLocks, &probe::Counts::pluginLocks);
}

// The real lock functions, looked up once; dlsym takes only the loader's internal locks.
template <typename Fn>
Fn realFunction (std::atomic<void*>& slot, const char* name)
{
    // Relaxed order is enough: threads that race here look up the same address and store the same
    // value.
    void* fn = slot.load (std::memory_order_relaxed);

    if (fn == nullptr)
    {
        // RTLD_NEXT skips the definition in this program and finds the library's; a plain lookup
        // would return the hook itself and recurse.
        fn = dlsym (RTLD_NEXT, name);
        slot.store (fn, std::memory_order_relaxed);
    }

    return reinterpret_cast<Fn> (fn);
}

std::atomic<void*> realMutexLock { nullptr };
std::atomic<void*> realMutexTryLock { nullptr };
std::atomic<void*> realReadLock { nullptr };
std::atomic<void*> realWriteLock { nullptr };

bool validAlignment (std::size_t alignment)
{
    // Accepts powers of two that are multiples of the pointer size. With 8-byte pointers 16
    // passes, 24 fails since 24 & 23 = 16, and 4 fails the last test.
    return alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment % sizeof (void*) == 0;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    noteHeap();
    return __libc_malloc (size);
}

void free (void* ptr) noexcept
{
    // Freeing null does no heap work, so it is not counted.
    if (ptr != nullptr)
        noteHeap();

    __libc_free (ptr);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteHeap();
    return __libc_calloc (count, size);
}

void* realloc (void* ptr, std::size_t size) noexcept
{
    // Counts as one heap call, even when the block has to move.
    noteHeap();
    return __libc_realloc (ptr, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteHeap();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteHeap();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    // A refused alignment returns before noteHeap, as nothing was asked of the heap.
    if (! validAlignment (alignment))
        return EINVAL;

    noteHeap();
    void* ptr = __libc_memalign (alignment, size);

    // On failure the error is the return value and *out keeps its old content.
    if (ptr == nullptr)
        return ENOMEM;

    *out = ptr;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    noteHeap();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    noteHeap();
    return __libc_pvalloc (size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    // Noted before the lock is taken, so the stack walk does not lengthen the time it is held.
    // Unlocking has no hook, so a lock and unlock pair counts once.
    noteLock();
    return realFunction<int (*) (pthread_mutex_t*)> (realMutexLock, "pthread_mutex_lock") (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    // An attempt counts whether or not it gets the mutex.
    noteLock();
    return realFunction<int (*) (pthread_mutex_t*)> (realMutexTryLock, "pthread_mutex_trylock") (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return realFunction<int (*) (pthread_rwlock_t*)> (realReadLock, "pthread_rwlock_rdlock") (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    noteLock();
    return realFunction<int (*) (pthread_rwlock_t*)> (realWriteLock, "pthread_rwlock_wrlock") (lock);
}
} // extern "C"

void* operator new (std::size_t size)
{
    // Goes through the malloc above, which does the counting, so one new is one heap call. Size 0
    // becomes 1 because malloc may return null for 0, which would look like a failure here.
    if (void* ptr = malloc (size == 0 ? 1 : size))
        return ptr;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* ptr) noexcept
{
    // Memory from the operators above comes from malloc, so free is its match; the sized forms
    // below ignore the size for the same reason.
    free (ptr);
}

void operator delete[] (void* ptr) noexcept
{
    free (ptr);
}

void operator delete (void* ptr, std::size_t) noexcept
{
    free (ptr);
}

void operator delete[] (void* ptr, std::size_t) noexcept
{
    free (ptr);
}

#endif
