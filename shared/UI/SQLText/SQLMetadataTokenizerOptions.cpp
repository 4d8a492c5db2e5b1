/*
 * Copies the tokenizer options field by field, reading the cancel flag through its accessor. A
 * field added to the class has to be added to both the constructor and the assignment, or copies
 * will lack it.
 */
#include "SQLMetadataTokenizerOptions.h"

SQLMetadataTokenizerOptions::SQLMetadataTokenizerOptions(const SQLMetadataTokenizerOptions& other)
    : m_hashMarksAreComments(other.m_hashMarksAreComments)
    , m_allowNestedMultilineComments(other.m_allowNestedMultilineComments)
    , m_includeMSSQLVariables(other.m_includeMSSQLVariables)
    , m_backslashEscapesInStrings(other.m_backslashEscapesInStrings)
    , m_cancelled(other.isCancelled())
    , m_stopPreParserAtIndex(other.m_stopPreParserAtIndex)
{
}

SQLMetadataTokenizerOptions& SQLMetadataTokenizerOptions::operator=(const SQLMetadataTokenizerOptions& other)
{
    m_hashMarksAreComments = other.m_hashMarksAreComments;
    m_allowNestedMultilineComments = other.m_allowNestedMultilineComments;
    m_includeMSSQLVariables = other.m_includeMSSQLVariables;
    m_backslashEscapesInStrings = other.m_backslashEscapesInStrings;
    // The copy takes the flag as it stands now; cancelling the source later does not cancel this
    // object.
    setCancelled(other.isCancelled());
    m_stopPreParserAtIndex = other.m_stopPreParserAtIndex;
    return *this;
}
