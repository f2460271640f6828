#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

// Allocates blocks of 2 MiB and more on their own mappings, aligned to and
// advised for large pages: a full-screen picture then costs a handful of
// TLB entries instead of one per row, which is what an update's scattered
// row copies pay for once the picture is cold. Smaller blocks come from the
// ordinary heap.
template <typename T>
class KLargePageAllocator {
 public:
  using value_type = T;
  static constexpr size_t kLargePage = size_t{2} << 20;

  KLargePageAllocator() = default;
  template <typename U>
  explicit KLargePageAllocator(const KLargePageAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (!Mapped(bytes)) return static_cast<T*>(::operator new(bytes));
    const size_t length = Rounded(bytes);
    // One large page longer, so that the block can start on a boundary.
    void* raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + length + kLargePage;
    if (end > aligned + length) {
      munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    }
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }
  void deallocate(T* block, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (!Mapped(bytes)) {
      ::operator delete(block);
      return;
    }
    munmap(block, Rounded(bytes));
  }
  template <typename U>
  bool operator==(const KLargePageAllocator<U>&) const {
    return true;
  }

 private:
  static bool Mapped(size_t bytes) { return bytes >= kLargePage; }
  static size_t Rounded(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }
};
