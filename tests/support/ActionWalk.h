#pragma once
// Walking every door of a window: each menu item, toolbar button and context-menu item is
// looked up in a table that says what it must reach (a dialog opened, a file written, a
// state changed) or why it is disabled, then triggered as a user triggers it. A door
// missing from the table, a table row no door used, and a door that reached nothing all
// fail the test. Dialogs the doors open are seen and answered (cancelled by default), also
// modal ones that run their own event loop, so that nothing waits for a user.

#include "DialogWatcher.h"
#include "EventPump.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>

namespace TestSupport {

// One thing a user can trigger.
struct ActionDoor
{
    QString key;
    std::function<void()> trigger;
    std::function<bool()> isEnabled;
    // Brings the door's enabled state up to date, as opening its menu does.
    std::function<void()> validate;
};

// What one door must do.
struct DoorExpectation
{
    QString key;
    // Not empty: the door must be disabled, for this reason.
    QString disabledReason;
    // Brings the window into the state the door is tried in.
    std::function<void()> before;
    // The feature was reached; asked until it answers true (or a bound only a hang reaches
    // has passed). The watcher has seen the dialogs the door opened.
    std::function<bool(const DialogWatcher& dialogs)> reached;
    // How the dialogs the door opens are answered (cancelled unless given).
    DialogWatcher::Answer answer = DialogWatcher::cancel;
    std::function<void()> after;
};

// A menu item's title as a user reads it: no mnemonic mark, no shortcut text.
inline QString plainTitle(const QString& text)
{
    QString title = text.section(QLatin1Char('\t'), 0, 0);
    title.remove(QLatin1Char('&'));
    return title;
}

// The doors of every item below `actions` (submenus are entered), keyed
// "<location>: <title> > <title>". `validate` runs before each item is looked at.
inline QList<ActionDoor> menuDoors(const QString& location, const QList<QAction*>& actions,
                                   const std::function<void()>& validate = {}, const QStringList& prefix = {})
{
    QList<ActionDoor> doors;
    for (QAction* action : actions) {
        // A widget placed in a toolbar (a spacer) is no door.
        if (action->isSeparator() || !action->isVisible() || qobject_cast<QWidgetAction*>(action))
            continue;
        const QStringList path = prefix + QStringList{plainTitle(action->text())};
        if (QMenu* menu = action->menu()) {
            const QPointer<QMenu> guard(menu);
            const auto validateSubmenu = [validate, guard] {
                if (validate)
                    validate();
                if (guard)
                    emit guard->aboutToShow();
            };
            validateSubmenu();
            doors += menuDoors(location, menu->actions(), validateSubmenu, path);
            continue;
        }
        const QPointer<QAction> guard(action);
        doors.append({location + QStringLiteral(": ") + path.join(QStringLiteral(" > ")),
                      [guard] {
                          if (guard)
                              guard->trigger();
                      },
                      [guard] { return guard && guard->isEnabled(); }, validate});
    }
    return doors;
}

inline ActionDoor buttonDoor(const QString& key, QAbstractButton* button)
{
    const QPointer<QAbstractButton> guard(button);
    return {key,
            [guard] {
                if (guard)
                    guard->click();
            },
            [guard] { return guard && guard->isEnabled() && guard->isVisible(); }, {}};
}

// A door that opens a dialog whose class, name, title or message holds `shown` (any
// dialog when empty).
inline DoorExpectation opensDialog(const QString& key, const QString& shown, std::function<void()> before = {})
{
    DoorExpectation row;
    row.key = key;
    row.before = std::move(before);
    row.reached = [shown](const DialogWatcher& dialogs) { return dialogs.saw(shown); };
    return row;
}

inline DoorExpectation disabledDoor(const QString& key, const QString& reason, std::function<void()> before = {})
{
    DoorExpectation row;
    row.key = key;
    row.disabledReason = reason;
    row.before = std::move(before);
    return row;
}

// A door whose feature is seen in a state `reached` reads.
inline DoorExpectation reachingDoor(const QString& key, std::function<void()> before, std::function<bool()> reached,
                                    std::function<void()> after = {})
{
    DoorExpectation row;
    row.key = key;
    row.before = std::move(before);
    row.reached = [reached = std::move(reached)](const DialogWatcher&) { return reached(); };
    row.after = std::move(after);
    return row;
}

// Changes the row of `key` in place.
inline void amend(QList<DoorExpectation>& table, const QString& key, const std::function<void(DoorExpectation&)>& change)
{
    for (DoorExpectation& row : table)
        if (row.key == key) {
            change(row);
            return;
        }
    ADD_FAILURE() << "no row " << key.toStdString();
}

class ActionWalk
{
public:
    explicit ActionWalk(QList<DoorExpectation> table)
    {
        for (DoorExpectation& row : table) {
            EXPECT_FALSE(m_table.contains(row.key)) << "twice in the table: " << row.key.toStdString();
            m_order << row.key;
            m_table.insert(row.key, std::move(row));
        }
    }

    // Tries each door in order.
    void walk(const QList<ActionDoor>& doors)
    {
        for (const ActionDoor& door : doors)
            walk(door);
    }

    void walk(const ActionDoor& door)
    {
        SCOPED_TRACE(door.key.toStdString());
        m_walked << door.key;
        const auto found = m_table.constFind(door.key);
        if (found == m_table.constEnd()) {
            ADD_FAILURE() << "a door the table does not list: " << door.key.toStdString();
            return;
        }
        const DoorExpectation& row = *found;
        if (row.before)
            row.before();
        if (door.validate)
            door.validate();
        if (!row.disabledReason.isEmpty()) {
            EXPECT_FALSE(door.isEnabled()) << "listed as disabled (" << row.disabledReason.toStdString() << ")";
            return;
        }
        ASSERT_TRUE(door.isEnabled()) << "disabled, but the table expects it to work";
        ASSERT_TRUE(row.reached) << "the table gives no check";
        DialogWatcher dialogs(row.answer);
        door.trigger();
        // A dialog that opened and ended within the trigger is seen here.
        dialogs.poll();
        const bool reached = pumpUntil([&] { return row.reached(dialogs); });
        EXPECT_TRUE(reached) << "reached nothing; dialogs seen: " << dialogs.seen().join(QStringLiteral("; ")).toStdString();
        if (row.after)
            row.after();
        // What the door left open is answered before the next one.
        dialogs.setAnswer(DialogWatcher::cancel);
        pumpUntil([] { return DialogWatcher::openDialogs().isEmpty(); });
        // What was closed is deleted, as the event loop does between two user actions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every row of the table was used by a door.
    void expectEveryRowWalked() const
    {
        for (const QString& key : m_order)
            EXPECT_TRUE(m_walked.contains(key)) << "no such door: " << key.toStdString();
    }

private:
    QHash<QString, DoorExpectation> m_table;
    QStringList m_order;
    QSet<QString> m_walked;
};

} // namespace TestSupport
