#include "TerminationSignalHandler.h"

#include "SQLiteDocumentSaver.h"
#include "SQLiteFileSaver.h"
#include "VTDocument.h"
#include "VTDocumentController.h"
#include "VTLogHelper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalsReceived = 0;

// Async-signal-safe only: a write, or for the second signal the default action.
void onTerminationSignal(int signalNumber)
{
    if (signalsReceived != 0) {
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    signalsReceived = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignalHandler::TerminationSignalHandler(QObject* parent)
    : QObject(parent)
{
}

TerminationSignalHandler::~TerminationSignalHandler()
{
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TerminationSignalHandler::install()
{
    if (m_notifier || signalPipe[0] >= 0)
        return false;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalHandler::readSignals);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

void TerminationSignalHandler::readSignals()
{
    char bytes[16];
    bool received = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0)
        received = true;
    if (!received)
        return;
    // One termination is enough; later signals are the handler's to deal with.
    m_notifier->setEnabled(false);
    emit terminationRequested();
    terminate();
}

void TerminationSignalHandler::terminate()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Termination requested: closing the dialogs and quitting."));
    // Ends every running loop, nested ones included, and keeps new ones from starting:
    // first, so that a dialog's answer below cannot start another (the alert of a file
    // that did not open, once closed, brings up the Open dialog).
    QCoreApplication::exit(0);
    // Each modal loop ends as if its dialog had been cancelled; its caller goes on with
    // that answer once the loop returns.
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    for (const QPointer<QDialog>& dialog : std::as_const(dialogs))
        if (dialog && dialog->isVisible())
            dialog->reject();
    // Without asking: a document that saves itself saves its changes, then every document
    // closes and its private working copy goes. All of them by one deadline: whoever sent
    // the signal may kill the program a few seconds later.
    SQLiteFileSaver::setBusyDeadline(QDeadlineTimer(SQLiteDocumentSaver::DefaultFinalBusyWaitMs, Qt::PreciseTimer));
    for (VTDocument* document : VTDocumentController::sharedDocumentController().documents())
        document->saveBeforeTermination();
    SQLiteFileSaver::setBusyDeadline(QDeadlineTimer::Forever);
    for (VTDocument* document : VTDocumentController::sharedDocumentController().documents())
        document->close();
}
