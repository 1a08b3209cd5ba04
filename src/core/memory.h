// Giving memory back to the system after a large, short-lived working set.
#pragma once

namespace quor::memory {

// Returns the free pages of the allocator's heaps to the system. The allocator keeps what a
// thread freed for that thread's next allocations; after a whole-history walk or after dropping
// tens of thousands of rows that would stay resident for the rest of the session. Costs a
// walk over the heaps: for after large jobs, not after every task.
void release_free_memory();

}  // namespace quor::memory
