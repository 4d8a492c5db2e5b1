#pragma once
// Seeing and answering the dialogs that code under test opens, modal ones included: a
// watcher looks every few milliseconds (also while a dialog runs its own event loop) for
// dialogs that were not up when it started, notes each one and answers it as told.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace TestSupport {

class DialogWatcher : public QObject
{
public:
    // What to do with a new dialog: by default it is cancelled at once.
    using Answer = std::function<void(QDialog* dialog)>;

    explicit DialogWatcher(Answer answer = cancel)
        : m_answer(std::move(answer))
    {
        for (QDialog* dialog : visibleDialogs())
            m_known << dialog;
        m_timer.setInterval(15);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

    // The class names ("QFileDialog", "QMessageBox", ...), object names and titles of the
    // dialogs seen, in order.
    [[nodiscard]] const QStringList& seen() const { return m_seen; }
    [[nodiscard]] bool sawAny() const { return !m_seen.isEmpty(); }
    // Whether a dialog whose description holds `text` was seen (any dialog for "").
    [[nodiscard]] bool saw(const QString& text) const
    {
        for (const QString& seen : m_seen)
            if (seen.contains(text))
                return true;
        return false;
    }
    // Stops answering; dialogs seen from now on stay up.
    void setAnswer(Answer answer) { m_answer = std::move(answer); }

    // Every dialog now shown, top-level or on a window.
    static QList<QDialog*> visibleDialogs()
    {
        QList<QDialog*> dialogs;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible())
                dialogs << dialog;
        }
        return dialogs;
    }

    // The dialogs now shown that wait for an answer: progress sheets end by themselves.
    static QList<QDialog*> openDialogs()
    {
        QList<QDialog*> dialogs;
        for (QDialog* dialog : visibleDialogs())
            if (!isProgress(dialog))
                dialogs << dialog;
        return dialogs;
    }

    static bool isProgress(const QDialog* dialog) { return dialog->inherits("ProgressWindowController"); }

    static void cancel(QDialog* dialog)
    {
        if (isProgress(dialog))
            return;
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton()) {
            box->escapeButton()->click();
            return;
        }
        dialog->reject();
    }

    // An answer for file dialogs: `path` is typed into the name field and accepted (an
    // empty path cancels); any other dialog is cancelled.
    static Answer chooseFile(const QString& path)
    {
        return [path](QDialog* dialog) {
            auto* panel = qobject_cast<QFileDialog*>(dialog);
            if (!panel || path.isEmpty()) {
                cancel(dialog);
                return;
            }
            if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            panel->selectFile(path);
            // The dialog's own accept, which reads the typed name.
            static_cast<QDialog*>(panel)->accept();
        };
    }

    // Class, object name and title; for a message box its text too.
    static QString describe(const QDialog* dialog)
    {
        // Every class from the dialog's own up to QDialog: a panel is a QFileDialog too.
        QStringList classes;
        for (const QMetaObject* kind = dialog->metaObject(); kind && kind != &QDialog::staticMetaObject;
             kind = kind->superClass())
            classes << QString::fromLatin1(kind->className());
        QString text = QStringLiteral("%1 %2 \"%3\"")
                           .arg(classes.join(QLatin1Char('/')), dialog->objectName(), dialog->windowTitle());
        if (const auto* box = qobject_cast<const QMessageBox*>(dialog))
            text += QStringLiteral(": ") + box->text();
        return text;
    }

    // Looks now, besides every few milliseconds.
    void poll() { look(); }

private:
    // Compared through guarded pointers: a new dialog may take the place of a gone one.
    [[nodiscard]] bool isKnown(const QDialog* dialog) const
    {
        for (const QPointer<QDialog>& known : m_known)
            if (known == dialog)
                return true;
        return false;
    }

    void look()
    {
        for (QDialog* dialog : visibleDialogs()) {
            if (isKnown(dialog))
                continue;
            m_known << dialog;
            m_seen << describe(dialog);
            if (m_answer) {
                const QPointer<QDialog> guard(dialog);
                // Answered once it has settled in its own loop.
                QTimer::singleShot(30, this, [this, guard] {
                    if (guard && guard->isVisible() && m_answer)
                        m_answer(guard);
                });
            }
        }
    }

    Answer m_answer;
    QList<QPointer<QDialog>> m_known;
    QStringList m_seen;
    QTimer m_timer;
};

} // namespace TestSupport
