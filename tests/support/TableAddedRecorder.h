/*
 * Subscribes on construction and unsubscribes on destruction, copying each posted table so that
 * last() does not depend on the poster's object.
 */
#pragma once

#include "VTDatabaseNotificationTable.h"
#include "VTNotificationCenter.h"

#include <optional>

// Keeps the payload of the last "table added" notification posted while it lives.
class TableAddedRecorder
{
public:
    TableAddedRecorder()
        : m_token(VTNotificationCenter::defaultCenter().addObserver(
              VTDatabaseNotificationTable::TableAddedNotificationName, [this](const VTNotification& note) {
                  m_last = *static_cast<const VTDatabaseNotificationTable*>(note.object);
              }))
    {
    }
    ~TableAddedRecorder() { VTNotificationCenter::defaultCenter().removeObserver(m_token); }

    // The observer captures this, so a copy would share the token while notifications still
    // reached the original.
    TableAddedRecorder(const TableAddedRecorder&) = delete;
    TableAddedRecorder& operator=(const TableAddedRecorder&) = delete;

    [[nodiscard]] const std::optional<VTDatabaseNotificationTable>& last() const { return m_last; }

private:
    // Declared before m_token so that it exists before the observer can write to it.
    std::optional<VTDatabaseNotificationTable> m_last;
    VTNotificationCenter::Token m_token;
};
