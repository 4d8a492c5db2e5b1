#pragma once

#include "QueryTabRunner.h"
#include "VTRange.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QueryTabResultsViewController;
class VTDatabaseResultSetHelper;
class VTError;
class VTQueryStatusLine;
class VTTextView;

// What a run shows in a query tab's widgets, shared by the query tabs: the buttons while it
// runs, the once-a-second progress, the outcome in the status line, the error marks in the
// editor and the results tab at the end. The tabs add their own steps around these (menu
// titles, tab marks, the document) and keep the run itself in a QueryTabRunner.
// Main thread only.
class QueryRunDisplay : public QObject
{
    Q_OBJECT
public:
    static constexpr int UpdateResultsInterval = 1000;
    // Run, history and favourites come back this long after a run ended.
    static constexpr int ButtonsReenableDelay = 500;
    static constexpr int ErrorUnderlineStyle = 15;

    // The tab's widgets; the display holds them weakly.
    template<template<typename> class Pointer>
    struct PartsOf
    {
        Pointer<VTTextView> editor;
        Pointer<QAbstractButton> executeButton;
        Pointer<QAbstractButton> serverAndDatabasePopupButton;
        Pointer<QAbstractButton> historyButton;
        Pointer<QAbstractButton> favoriteButton;
        Pointer<QAction> favoriteAddCurrentMenuItem;
        Pointer<VTQueryStatusLine> statusLine;
        Pointer<QueryTabResultsViewController> results;
    };
    template<typename T>
    using Raw = T*;
    using Parts = PartsOf<Raw>;

    // The execute button's titles.
    struct Titles
    {
        QString runAll;
        QString runCurrent;
        QString runSelected;
        QString cancel;
    };

    // `tick` is the owner's progress tick, called every second while a run goes on, and
    // at once when a grid's first rows have been read.
    QueryRunDisplay(Parts parts, Titles titles, std::function<void()> tick, QObject* parent = nullptr);
    ~QueryRunDisplay() override;

    // What pressing Run does now.
    enum class RunRequest { Start, Cancel, Refused };
    // Closes the completion list; without a connection shows the "No connection selected"
    // alert, with Run disabled logs and ignores the press, and while running asks for a
    // cancel (Run doubles as Cancel).
    [[nodiscard]] RunRequest requestRun(bool hasConnection, bool running);

    // The editor's text and selection with the execution style in force, for a run.
    [[nodiscard]] QueryStatementChoice::EditorSnapshot editorSnapshot() const;

    // A run starts: the other buttons off, the old error marks, status and results gone,
    // the results area on the run's records, the progress tick on.
    void begin(const std::shared_ptr<QueryTabRunner::Run>& run);
    // One progress tick of `run` (the status line only while `running`); skipped while the
    // previous tick still works.
    void tick(const std::shared_ptr<QueryTabRunner::Run>& run, bool running);
    // The run ended: the tick stops, the error's ranges are marked (while the editor still
    // holds the text that ran), the status line tells the outcome, and the buttons come
    // back a moment later unless `isCurrent` says a later run is under way (or the owner
    // is gone). Answers whether the run failed.
    bool finish(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error,
                const std::function<bool()>& isCurrent);
    // The results tab when the run has a grid, else the messages tab.
    void selectResultsTab(const std::shared_ptr<QueryTabRunner::Run>& run);
    void stop();

    // "Cancel" while running; the selection's title (unchanged while the completion list
    // shows); else the current-statement or all title by the execution style.
    void updateExecuteButtonTitle(bool running);
    // Selects, shows and focuses `range` of the editor; false for a range outside the text.
    bool highlightRange(VTRange range);

    [[nodiscard]] bool isTickInProgress() const { return m_uiUpdateSemaphore.available() == 0; }
    [[nodiscard]] const std::shared_ptr<VTDatabaseResultSetHelper>& resultSetHelper() const { return m_resultSetHelper; }
    [[nodiscard]] double elapsedSeconds() const;

private:
    PartsOf<QPointer> m_parts;
    Titles m_titles;
    std::function<void()> m_tick;
    QTimer* m_timer = nullptr;
    QSemaphore m_uiUpdateSemaphore{1};
    QElapsedTimer m_startTime;
    std::shared_ptr<VTDatabaseResultSetHelper> m_resultSetHelper;
};
