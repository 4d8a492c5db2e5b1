#pragma once

#include "VTError.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class QueryTabHistory;
class VTQueryLoader;
class VTQueryLoaderDelegate;
class VTTextView;

// Fills a query tab's editor through a query loader, and optionally has the text run
// at once. From the start of a load until its answer the editor is not editable and the
// tab counts as busy; a load that fails, or answers no text, gives the editor back
// editable and ends the busy state as well, so that a failed load never leaves a dead
// tab. The loader may answer on any thread; the answer is handled on the main thread,
// and the answer of a loader replaced by a newer one is dropped.
class QueryTabQueryLoading : public QObject
{
    Q_OBJECT
public:
    // Puts a loaded text into the editor; the tab's own text setter, so that the
    // statement at the caret follows.
    using QuerySetter = std::function<void(const QString& query)>;

    // `history`, when given, is told that the run following a load-and-run is not the
    // user's; it must outlive this object.
    QueryTabQueryLoading(VTTextView* editor, QuerySetter setQuery, QueryTabHistory* history = nullptr,
                         QObject* parent = nullptr);
    ~QueryTabQueryLoading() override;

    // Starts `loader`. A loader that is not static needs connection details
    // (asserted). Main thread.
    void setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader, bool executeOnQueryLoaded,
                        const std::shared_ptr<DatabaseConnectionDetails>& details);

    [[nodiscard]] bool isLoading() const { return m_loader != nullptr; }
    [[nodiscard]] bool executeOnQueryLoaded() const { return m_executeOnQueryLoaded; }
    [[nodiscard]] std::shared_ptr<VTQueryLoader> queryLoader() const { return m_loader; }

signals:
    // The load began: the editor is not editable; the tab shows itself busy. Without a
    // run to follow, the tab closes its results.
    void loadingStarted(bool executeOnQueryLoaded);
    // The load ended, however: the editor is editable again; the tab is no longer busy.
    void loadingFinished();
    // The text is in the editor; with `executeNow` the tab opens its results and runs it.
    void queryLoaded(bool executeNow);
    // The loader failed (`error`), or answered no text (an empty error).
    void loadingFailed(const VTError& error);

private:
    class LoaderDelegate;

    void loadedQuery(quint64 generation, const QString& query);
    void failedToLoadQuery(quint64 generation, const VTError& error);
    void endLoading();

    QPointer<VTTextView> m_editor;
    QuerySetter m_setQuery;
    QueryTabHistory* m_history = nullptr;
    std::shared_ptr<VTQueryLoader> m_loader;
    std::shared_ptr<LoaderDelegate> m_delegate;
    quint64 m_generation = 0;
    bool m_executeOnQueryLoaded = false;
};
