/*
 * Weighs row count and elapsed time to decide when a snapshot of the growing rows goes to the
 * callback, and finally moves the rows out.
 */
#include "VTResultRowsFeed.h"

VTResultRowsFeed::VTResultRowsFeed(Publish publish)
    : m_publish(std::move(publish))
{
    m_clock.start();
}

void VTResultRowsFeed::publishIfDue(qsizetype count)
{
    if (count == 0)
        return;
    const qint64 now = m_clock.elapsed();
    // Five rows at 60 ms make a first piece; the next waits until 310 ms.
    const bool due = m_published == 0 ? count >= FirstPieceRows || now >= FirstPieceWait
                                      : now - m_lastPublished >= PieceInterval;
    if (!due)
        return;
    m_lastPublished = now;
    ++m_published;
    if (m_publish)
        m_publish(std::make_shared<const VTResultRows>(m_rows), m_published == 1);
}

std::shared_ptr<const VTResultRows> VTResultRowsFeed::finish()
{
    m_publish = nullptr;
    return std::make_shared<const VTResultRows>(std::move(m_rows));
}
