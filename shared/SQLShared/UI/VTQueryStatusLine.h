#pragma once

#include <QWidget>

class QLabel;

// The status line under a query editor: the progress of a run while it goes on and its
// outcome when it ends, the outcome of a failed run behind a warning icon.
class VTQueryStatusLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WarningIconSize = 10;

    explicit VTQueryStatusLine(QWidget* parent = nullptr);

    // "Finished with 3 records. 0.012 seconds." and its three siblings: one statement
    // or any other number, with or without an error. `elapsed` is the time as text.
    [[nodiscard]] static QString finishedText(quint64 statements, quint64 records, const QString& elapsed, bool error);
    // "3 records. 2 seconds." for one statement, otherwise
    // "Executing query 1 of 3. 3 records. 2 seconds.".
    [[nodiscard]] static QString progressText(quint64 statements, quint64 currentStatement, quint64 records,
                                              const QString& elapsed);

    // "Cancelled at query 2 of 3. 3 records. 2.000 seconds.", or "Cancelled. 3 records.
    // 2.000 seconds." for one statement or before any began.
    [[nodiscard]] static QString cancelledText(quint64 statements, quint64 currentStatement, quint64 records,
                                               const QString& elapsed);

    void showFinished(quint64 statements, quint64 records, const QString& elapsed, bool error);
    void showCancelled(quint64 statements, quint64 currentStatement, quint64 records, const QString& elapsed);
    void showProgress(quint64 statements, quint64 currentStatement, quint64 records, const QString& elapsed);
    void clear();

    // The text shown (without the icon's two spaces) and whether the warning icon shows.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool showsWarning() const;

private:
    void display(const QString& text, bool warning);

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
