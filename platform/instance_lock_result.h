// What taking the lock that marks the running copy of the game came to, on every system.
#pragma once

enum class InstanceLockResult { kTaken, kHeldByAnotherCopy, kUnavailable };
