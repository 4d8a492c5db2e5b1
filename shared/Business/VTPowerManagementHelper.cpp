/*
 * Counts running queries and holds one power assertion while the count is above zero. Both changes
 * are handed to the main thread, where the counter, the assertion's identifier and its result code
 * are touched without a lock. Every increase must be matched by one later decrease.
 */
#include "VTPowerManagementHelper.h"

#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTLogHelper.h"
#include "VTPowerAssertionBackend.h"
#include "VTScreenSaverPowerAssertionBackend.h"

#include <QCoreApplication>

VTPowerManagementHelper& VTPowerManagementHelper::sharedInstance()
{
    static VTPowerManagementHelper instance(std::make_unique<VTScreenSaverPowerAssertionBackend>());
    return instance;
}

VTPowerManagementHelper::VTPowerManagementHelper(std::unique_ptr<VTPowerAssertionBackend> backend)
    : m_backend(std::move(backend))
{
    // The shared helper is often first asked for on a query's queue; its changes are
    // queued to this object, so it must live where they run.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

VTPowerManagementHelper::~VTPowerManagementHelper() = default;

void VTPowerManagementHelper::increase()
{
    VTDispatch::main(
        [this] {
            ++m_counter;
            // Only the step from 0 to 1 takes the assertion: two overlapping queries count 1, 2,
            // 1, 0, with one creation and one release.
            if (m_counter != 1)
                return;
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Disabling system sleep until query finishes."));
            m_disableIdleSuccess = m_backend->createAssertion(AssertionType, AssertionLevelOn, AssertionName, &m_assertionID);
        },
        this);
}

void VTPowerManagementHelper::decrease()
{
    VTDispatch::main(
        [this] {
            // The counter is unsigned, so going below zero would wrap to a huge value.
            VT_ASSERT(m_counter > 0, "Counter is in invalid state.");
            --m_counter;
            if (m_counter != 0)
                return;
            VTLogHelper::sharedInstance().logMessage(
                QStringLiteral("Re-enable system sleep. (All queries have finished)."));
            // After a failed creation there is no valid identifier to give back.
            if (m_disableIdleSuccess == 0)
                m_backend->releaseAssertion(m_assertionID);
        },
        this);
}
