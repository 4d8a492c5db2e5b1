#pragma once

#include "VTError.h"
#include "VTRange.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// An XML document held as a tree of plain maps and lists, for engines and plug-ins that
// read or write small XML texts.
//
// The tree is a list of entries. An entry is a map with exactly one key, the tag name,
// whose value is an element: a map of the attributes (AttributesKey), the ordered child
// entries (ElementsKey) and the element's text (CharactersKey, absent until text is
// seen; whitespace between children is text too).
//
// Lookups take a tag and an index. The index counts every top-level entry, not only
// those with the tag: with VTNotFound the first entry with the tag is taken, with any
// other value the entry at that position, and only when it has the tag.
//
// Parsing never loads anything outside the given bytes (no external entities).
// An object is used by one thread at a time.
class XMLObject
{
public:
    static inline const QString AttributesKey = QStringLiteral("__attributes__");
    static inline const QString ElementsKey = QStringLiteral("__elements__");
    static inline const QString CharactersKey = QStringLiteral("__characters__");
    // The domain of parse errors; the code is the reader's error kind.
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.xmlobject");

    XMLObject() = default;
    // Keeps the bytes for parse(); nothing is read yet.
    explicit XMLObject(const QByteArray& data);
    // One entry.
    explicit XMLObject(const QVariantMap& entry);
    // The entries, in order.
    explicit XMLObject(const QVariantList& entries);

    // Reads the bytes given at construction into the tree; NO with the reader's error
    // for malformed XML (what was read up to the error stays in the tree).
    bool parse(VTError* error);

    // The object parsed from `data`; none, with the error, when it is not well-formed.
    [[nodiscard]] static std::optional<XMLObject> xmlObjectWithData(const QByteArray& data, VTError* error);
    [[nodiscard]] static XMLObject xmlObjectWithXMLObject(const XMLObject& object);
    [[nodiscard]] static XMLObject xmlObjectWithDictionary(const QVariantMap& entry);
    [[nodiscard]] static XMLObject xmlObjectWithArray(const QVariantList& entries);
    // One element `key` whose children are the entries of all `objects` in order, with
    // the text `value` (the empty text for a null one) and the attributes.
    [[nodiscard]] static XMLObject xmlObjectWithXMLObjects(const QList<XMLObject>& objects, const QString& value,
                                                           const QVariantMap& attributes, const QString& key);
    [[nodiscard]] static XMLObject xmlObjectWithValue(const QString& value, const QVariantMap& attributes,
                                                      const QString& key);
    [[nodiscard]] static XMLObject xmlObjectWithAttributes(const QVariantMap& attributes, const QString& key);
    [[nodiscard]] static XMLObject xmlObjectForKey(const QString& key);

    [[nodiscard]] const QVariantList& rootArray() const { return m_rootArray; }

    // Lookups -------------------------------------------------------------------------

    [[nodiscard]] std::optional<QVariantMap> xmlElementDictionaryForKey(const QString& key,
                                                                        qsizetype index = VTNotFound) const;
    // The children of the element found, as an object of their own.
    [[nodiscard]] std::optional<XMLObject> objectForKey(const QString& key, qsizetype index = VTNotFound) const;
    // objectForKey with the first of allTags().
    [[nodiscard]] std::optional<XMLObject> objectAtIndex(qsizetype index) const;
    // The element's text; none when there is no such element or it has no text.
    [[nodiscard]] std::optional<QString> valueForKey(const QString& key, qsizetype index = VTNotFound) const;
    [[nodiscard]] std::optional<QString> valueAtIndex(qsizetype index) const;
    [[nodiscard]] std::optional<QVariantMap> attributesForKey(const QString& key, qsizetype index = VTNotFound) const;
    [[nodiscard]] std::optional<QVariantMap> attributesAtIndex(qsizetype index) const;

    // Paths of tags, each looked up in the children of the one before. An empty path
    // finds nothing.
    [[nodiscard]] std::optional<XMLObject> objectForKeys(const QStringList& keys) const;
    // The last tag is looked up in the object the others lead to, or at the top level
    // when they lead nowhere.
    [[nodiscard]] std::optional<QString> valueForKeys(const QStringList& keys) const;
    [[nodiscard]] std::optional<QVariantMap> attributesForKeys(const QStringList& keys) const;

    // How many top-level entries have the tag.
    [[nodiscard]] qsizetype countForKey(const QString& key) const;
    // The distinct tags of the top-level entries, in the order they first appear.
    [[nodiscard]] QStringList allTags() const;

    // Edits (nothing happens when the element is not found) -----------------------------

    void setAttributes(const QVariantMap& attributes, const QString& key, qsizetype index = VTNotFound);
    void setValue(const QString& value, const QString& key, qsizetype index = VTNotFound);
    // The element's children become the entries of `object`.
    void setObject(const XMLObject& object, const QString& key, qsizetype index = VTNotFound);
    // The entries of `object` follow the element's children.
    void addObject(const XMLObject& object, const QString& key, qsizetype index = VTNotFound);
    // Removes the entry found, and every other top-level entry equal to it.
    void removeObjectForKey(const QString& key, qsizetype index = VTNotFound);

    // Output --------------------------------------------------------------------------

    // Every entry as an element with an opening and a closing tag, attribute values and
    // texts escaped once.
    [[nodiscard]] QString string() const;
    // string() after an XML declaration.
    [[nodiscard]] QString xml() const;
    // The tree as text for logs: lists as "(a, b)", maps as "{key = value; }".
    [[nodiscard]] QString description() const;

    // A text with "&" written "&amp;" first, then '"' "&quot;", "<" "&lt;", ">" "&gt;" and
    // each line feed "<br />"; any other value as it is.
    [[nodiscard]] static QVariant stringByReplacingQuotes(const QVariant& value);

    friend bool operator==(const XMLObject& a, const XMLObject& b) { return a.m_rootArray == b.m_rootArray; }

private:
    // The position in rootArray of the entry the walk finds, or -1.
    [[nodiscard]] qsizetype entryIndex(const QString& key, qsizetype index) const;
    // Applies `change` to the element found; NO when there is none.
    template<typename Change>
    bool changeElement(const QString& key, qsizetype index, Change change);

    QByteArray m_data;
    QVariantList m_rootArray;
};
