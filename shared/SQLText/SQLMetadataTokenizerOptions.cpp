/*
 * Copies the options field by field, written out because the atomic flag has no copy operations
 * and so rules out the implicit ones. The cancelled flag is copied as a value: a copy of cancelled
 * options starts cancelled, and later changes to one object do not reach the other. A new field
 * must be added to both functions, or copies would silently miss it.
 */
#include "SQLMetadataTokenizerOptions.h"

SQLMetadataTokenizerOptions::SQLMetadataTokenizerOptions(const SQLMetadataTokenizerOptions& other)
    : m_hashMarksAreComments(other.m_hashMarksAreComments)
    , m_allowNestedMultilineComments(other.m_allowNestedMultilineComments)
    , m_includeMSSQLVariables(other.m_includeMSSQLVariables)
    , m_backslashEscapesInStrings(other.m_backslashEscapesInStrings)
    , m_squareBracketsQuoteIdentifiers(other.m_squareBracketsQuoteIdentifiers)
    , m_backquotesQuoteIdentifiers(other.m_backquotesQuoteIdentifiers)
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
    m_squareBracketsQuoteIdentifiers = other.m_squareBracketsQuoteIdentifiers;
    m_backquotesQuoteIdentifiers = other.m_backquotesQuoteIdentifiers;
    setCancelled(other.isCancelled());
    m_stopPreParserAtIndex = other.m_stopPreParserAtIndex;
    return *this;
}
