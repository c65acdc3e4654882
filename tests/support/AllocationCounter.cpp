#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizer runtimes define operator new and delete themselves; a second definition
// would not link, so counting is left out of those builds.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define KADRO_COUNT_ALLOCATIONS 0
 #endif
#endif
#if ! defined (KADRO_COUNT_ALLOCATIONS) && (defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__))
 #define KADRO_COUNT_ALLOCATIONS 0
#endif
#ifndef KADRO_COUNT_ALLOCATIONS
 #define KADRO_COUNT_ALLOCATIONS 1
#endif

namespace
{
    thread_local bool counting = false;
    thread_local long allocations = 0;
}

bool ScopedAllocationCount::isAvailable() noexcept
{
    return KADRO_COUNT_ALLOCATIONS != 0;
}

ScopedAllocationCount::ScopedAllocationCount() noexcept
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() noexcept
{
    counting = wasCounting;
}

long ScopedAllocationCount::count() const noexcept
{
    return allocations - startCount;
}

#if KADRO_COUNT_ALLOCATIONS

namespace
{
    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;

        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++allocations;

        const auto align = static_cast<std::size_t> (alignment);
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (void* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

// Without sized deallocation (clang's default) the library headers leave these out.
#if ! defined (__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

void* operator new (std::size_t size)                                           { return allocate (size); }
void* operator new[] (std::size_t size)                                         { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept           { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept         { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                       { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                     { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                         { std::free (p); }
void operator delete[] (void* p) noexcept                                       { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                            { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                          { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                       { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                     { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept          { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept        { std::free (p); }

#endif
