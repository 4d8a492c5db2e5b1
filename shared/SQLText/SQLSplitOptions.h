#pragma once

#include <atomic>

// Stops a running statement split at its next token. Atomic so that another
// thread may cancel.
class SQLSplitOptions
{
public:
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void setCancelled(bool value) { m_cancelled.store(value, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};
