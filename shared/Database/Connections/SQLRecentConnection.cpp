/*
 * Implements the copying of saved connection records and the process-wide list of connection
 * kinds. Copy construction goes through assignment, and assignment through the tunnel setter, so
 * two records never share one tunnel object. The virtual operations raise here, so each kind's
 * record class has to supply them. The kinds sit in one vector behind one mutex, and readers work
 * on a snapshot taken under that lock.
 */
#include "SQLRecentConnection.h"

#include "SQLRecentConnectionClass.h"
#include "VTException.h"
#include "VTResourceLoader.h"
#include "VTSSHTunnelModel.h"

#include <QUuid>

#include <algorithm>
#include <mutex>

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so a kind can register even while other static objects are still being
// constructed. Hold registryMutex() for as long as the returned reference is used.
std::vector<std::shared_ptr<const SQLRecentConnectionClass>>& registry()
{
    static std::vector<std::shared_ptr<const SQLRecentConnectionClass>> kinds;
    return kinds;
}

QIcon applicationIcon(int side)
{
    const QIcon appIcon = VTResourceLoader::icon(QStringLiteral("AppIcon"));
    if (appIcon.isNull())
        return {};
    // The new icon carries just this one pixmap, not the other sizes the source may have.
    QIcon sized;
    sized.addPixmap(appIcon.pixmap(side, side));
    return sized;
}

} // namespace

SQLRecentConnection::SQLRecentConnection() = default;
SQLRecentConnection::~SQLRecentConnection() = default;

SQLRecentConnection::SQLRecentConnection(const SQLRecentConnection& other)
{
    *this = other;
}

SQLRecentConnection& SQLRecentConnection::operator=(const SQLRecentConnection& other)
{
    if (this == &other)
        return *this;
    m_connectionId = other.m_connectionId;
    m_alias = other.m_alias;
    m_serverHost = other.m_serverHost;
    m_serverPort = other.m_serverPort;
    m_username = other.m_username;
    m_password = other.m_password;
    m_rememberPassword = other.m_rememberPassword;
    m_connectionDate = other.m_connectionDate;
    m_connectionSessionParameters = other.m_connectionSessionParameters;
    // Assigning the pointer itself would let a change to one record's tunnel show up in the other.
    setSshTunnelDetails(other.m_sshTunnelDetails);
    return *this;
}

void SQLRecentConnection::setSshTunnelDetails(const std::shared_ptr<VTSSHTunnelModel>& details)
{
    m_sshTunnelDetails = details ? std::make_shared<VTSSHTunnelModel>(*details) : nullptr;
}

std::shared_ptr<SQLRecentConnection> SQLRecentConnection::copy() const
{
    VTException::mustOverride(QStringLiteral("copy"));
}

const SQLRecentConnectionClass& SQLRecentConnection::recentConnectionClass() const
{
    VTException::mustOverride(QStringLiteral("recentConnectionClass"));
}

QString SQLRecentConnection::hostDisplay() const
{
    VTException::mustOverride(QStringLiteral("hostDisplay"));
}

std::shared_ptr<DatabaseConnectionDetails> SQLRecentConnection::createDatabaseConnectionDetails() const
{
    VTException::mustOverride(QStringLiteral("createDatabaseConnectionDetails"));
}

QString SQLRecentConnection::createConnectionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QIcon SQLRecentConnection::icon32()
{
    return applicationIcon(32);
}

QIcon SQLRecentConnection::iconLarge()
{
    return applicationIcon(256);
}

void SQLRecentConnection::removeAllRecentConnections()
{
    // Always the kinds below the base, whoever asks: a kind's own operation deletes its
    // records only, so nothing here can come back round.
    for (const auto& kind : ClassGetSubclasses(nullptr))
        kind->removeAllRecentConnections();
}

void SQLRecentConnection::registerConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> kind)
{
    std::lock_guard lock(registryMutex());
    auto& kinds = registry();
    // A null kind is ignored. Kinds are compared by address, so two objects of the same class both
    // stay registered.
    if (kind && std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        kinds.push_back(std::move(kind));
}

void SQLRecentConnection::unregisterConnectionClass(const SQLRecentConnectionClass* kind)
{
    std::lock_guard lock(registryMutex());
    // An unknown pointer removes nothing. If the registry held the last reference, the kind is
    // destroyed with the mutex locked, so its destructor must not call the registry.
    std::erase_if(registry(), [kind](const auto& k) { return k.get() == kind; });
}

std::vector<std::shared_ptr<const SQLRecentConnectionClass>> SQLRecentConnection::registeredConnectionClasses()
{
    std::lock_guard lock(registryMutex());
    // The copy is made before the lock is released, and its shared pointers keep the kinds alive
    // even if one is unregistered meanwhile.
    return registry();
}
