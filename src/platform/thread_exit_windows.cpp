// Destructors of thread_local objects must run while the thread's storage
// still exists. With this toolchain both live on thread-exit keys of the
// threads library, run in the order the keys were made: the key of the
// emulated thread storage is normally made first, so the storage is freed
// first and every destructor then works on freed memory (a worker thread
// that computed a digest crashed on exit). Registering one empty destructor
// before anything touches thread storage makes the destructor key first.
//
// Linked into every executable as an object, like the narrow conversions.

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);

namespace {

void nothingToDestroy(void*) {}

char registeredObject;

const bool destructorKeyMadeFirst = [] {
    return __cxa_thread_atexit(nothingToDestroy, &registeredObject, nullptr) == 0;
}();

}  // namespace
