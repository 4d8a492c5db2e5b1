/*
 * Stores what describes one connection kind; the accessors then hand it out by const reference.
 */
#include "NewConnectionWindowRegistrationObject.h"

// The class pointer and factory arrive by value and are moved on, sparing a second copy.
NewConnectionWindowRegistrationObject::NewConnectionWindowRegistrationObject(
    std::shared_ptr<const SQLRecentConnectionClass> recentConnectionClass,
    ConnectionWindowFactory connectionWindowControllerClass, const QString& displayString)
    : m_recentConnectionClass(std::move(recentConnectionClass))
    , m_connectionWindowControllerClass(std::move(connectionWindowControllerClass))
    , m_displayString(displayString)
{
}
