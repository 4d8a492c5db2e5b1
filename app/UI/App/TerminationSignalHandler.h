#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM end the program cleanly. The signal handler itself only writes a
// byte to a pipe; the main loop reads it back (a byte left unread would wake the loop
// on every pass), answers every open dialog as cancelled (a modal dialog would otherwise
// refuse to let the program quit), lets each document save itself (those that do), closes
// the documents without asking and ends the main loop with status 0. A second signal ends the program at once, whatever it is
// doing. One handler per process, made on the main thread before the main loop runs.
class TerminationSignalHandler : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignalHandler(QObject* parent = nullptr);
    ~TerminationSignalHandler() override;

    // Installs the handlers of SIGINT and SIGTERM; false when that was not possible.
    bool install();

    // What the first signal does, on the main thread.
    static void terminate();

signals:
    // A signal arrived; sent before terminate() runs.
    void terminationRequested();

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};
