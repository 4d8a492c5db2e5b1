/*
 * Supplies the fallback icon by forwarding to SQLRecentConnection's static iconLarge.
 */
#include "SQLRecentConnectionClass.h"

#include "SQLRecentConnection.h"

QIcon SQLRecentConnectionClass::iconLarge() const
{
    return SQLRecentConnection::iconLarge();
}
