#pragma once

#include <memory>

class DatabaseConnectionDetails;

// What an entry kind may hand out for a drag: the dragged object's connection.
class DatabaseTreeDragDropEntry
{
public:
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& dbConnectionDetails() const { return m_details; }
    // Keeps a copy, so the drag is not changed by later edits of the connection.
    void setDbConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);

private:
    std::shared_ptr<DatabaseConnectionDetails> m_details;
};
