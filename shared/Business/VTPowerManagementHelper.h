#pragma once

#include <QObject>

#include <memory>

class VTPowerAssertionBackend;

// Keeps the display and the system awake while any query runs anywhere in the
// process: the first running query takes one assertion, the last to finish gives it
// back. increase() and decrease() may be called from any thread; every change is
// applied on the main thread in the order of the calls.
class VTPowerManagementHelper : public QObject
{
    Q_OBJECT
public:
    static inline const QString AssertionType = QStringLiteral("NoDisplaySleepAssertion");
    static constexpr quint32 AssertionLevelOn = 255;
    static inline const QString AssertionName = QStringLiteral("com.veltrano.tabulo.queryexecution");

    // The process-wide helper over the session's screen-saver service.
    static VTPowerManagementHelper& sharedInstance();

    explicit VTPowerManagementHelper(std::unique_ptr<VTPowerAssertionBackend> backend);
    ~VTPowerManagementHelper() override;

    void increase();
    void decrease();

    // Read on the main thread.
    [[nodiscard]] quint64 counter() const { return m_counter; }
    [[nodiscard]] quint32 assertionID() const { return m_assertionID; }
    [[nodiscard]] qint32 disableIdleSuccess() const { return m_disableIdleSuccess; }

private:
    std::unique_ptr<VTPowerAssertionBackend> m_backend;
    quint64 m_counter = 0;
    quint32 m_assertionID = 0;
    qint32 m_disableIdleSuccess = -1;
};
