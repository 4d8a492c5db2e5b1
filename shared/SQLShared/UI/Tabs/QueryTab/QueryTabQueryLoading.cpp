#include "QueryTabQueryLoading.h"

#include "QueryTabHistory.h"
#include "StaticQueryLoader.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTLogHelper.h"
#include "VTQueryLoader.h"
#include "VTQueryLoaderDelegate.h"
#include "VTTextView.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The usage event names the loader's class as written in the source.
QString className(const VTQueryLoader& loader)
{
    const char* mangled = typeid(loader).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

} // namespace

// The loader's delegate for one load: carries the answer to the main thread, tagged with
// the load it belongs to. The loader holds it weakly; the service keeps it while the load
// is the current one.
class QueryTabQueryLoading::LoaderDelegate : public VTQueryLoaderDelegate
{
public:
    LoaderDelegate(QueryTabQueryLoading* owner, quint64 generation) : m_owner(owner), m_generation(generation) {}

    void queryLoader(VTQueryLoader&, const QString& loadedQuery) override
    {
        deliver([loadedQuery](QueryTabQueryLoading& owner, quint64 generation) { owner.loadedQuery(generation, loadedQuery); });
    }

    void queryLoader(VTQueryLoader&, const VTError& error) override
    {
        deliver([error](QueryTabQueryLoading& owner, quint64 generation) { owner.failedToLoadQuery(generation, error); });
    }

private:
    template<typename Answer>
    void deliver(Answer answer) const
    {
        VTDispatch::main([owner = m_owner, generation = m_generation, answer = std::move(answer)] {
            if (owner)
                answer(*owner, generation);
        });
    }

    // Read on the loader's thread: a QPointer copied there is only handed on, and
    // dereferenced on the main thread.
    const QPointer<QueryTabQueryLoading> m_owner;
    const quint64 m_generation;
};

QueryTabQueryLoading::QueryTabQueryLoading(VTTextView* editor, QuerySetter setQuery, QueryTabHistory* history,
                                           QObject* parent)
    : QObject(parent)
    , m_editor(editor)
    , m_setQuery(std::move(setQuery))
    , m_history(history)
{
}

QueryTabQueryLoading::~QueryTabQueryLoading() = default;

void QueryTabQueryLoading::setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader, bool executeOnQueryLoaded,
                                          const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    VT_ASSERT_MAIN_THREAD();
    if (!loader)
        return;
    const bool isStatic = dynamic_cast<StaticQueryLoader*>(loader.get()) != nullptr;
    VT_ASSERT(isStatic || details, "DatabaseConnectionDetails cannot be nil if the specified query loader is not static.");
    VTLogHelper::sharedInstance().logEvent(QStringLiteral("QueryTabViewController"),
                                           QVariantMap{{QStringLiteral("SetQueryLoader-Class"), className(*loader)}});
    m_loader = loader;
    m_delegate = std::make_shared<LoaderDelegate>(this, ++m_generation);
    m_executeOnQueryLoaded = executeOnQueryLoaded;
    if (m_editor)
        m_editor->setReadOnly(true);
    emit loadingStarted(executeOnQueryLoaded);
    loader->setDelegate(m_delegate);
    loader->beginLoadingQuery(details);
}

void QueryTabQueryLoading::loadedQuery(quint64 generation, const QString& query)
{
    if (generation != m_generation || !m_loader)
        return;
    if (query.isNull()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Failed to load query."));
        failedToLoadQuery(generation, VTError());
        return;
    }
    const bool executeNow = m_executeOnQueryLoaded;
    // Set while the editor is still read-only: a loaded text replaces the old one
    // outright, not as an undoable edit.
    if (m_setQuery)
        m_setQuery(query);
    endLoading();
    if (executeNow && m_history)
        m_history->setExecuteOnQueryLoaded(true);
    emit queryLoaded(executeNow);
}

void QueryTabQueryLoading::failedToLoadQuery(quint64 generation, const VTError& error)
{
    if (generation != m_generation || !m_loader)
        return;
    if (!error.localizedDescription().isEmpty())
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Error loading query: %@"), error.localizedDescription());
    endLoading();
    emit loadingFailed(error);
}

void QueryTabQueryLoading::endLoading()
{
    m_loader.reset();
    m_delegate.reset();
    if (m_editor)
        m_editor->setReadOnly(false);
    emit loadingFinished();
}
