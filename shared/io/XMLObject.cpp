/*
 * Turns XML bytes into nested QVariant maps and lists, then looks up, edits and writes that tree.
 * parse() fills m_rootArray, while the static makers build it straight from values. Key lookups
 * and edits find their entry through entryIndex(), and path lookups repeat the key lookup one
 * level down at each step. Qt containers are values, so a lookup hands out a copy and an edit
 * reaches the tree only by being written back. string() walks the tree recursively to produce XML,
 * escaping the stored plain text on the way out.
 */
#include "XMLObject.h"

#include "VTFormat.h"

#include <QXmlStreamReader>

namespace {

// Leaves CharactersKey out, so an element without text can be told from one whose text is empty.
QVariantMap newElement(const QVariantMap& attributes, const QVariantList& elements)
{
    return QVariantMap{{XMLObject::AttributesKey, attributes}, {XMLObject::ElementsKey, elements}};
}

// Lists as "(a, b)" like %@, maps as "{key = value; }" with their keys in order.
QString describeTree(const QVariant& value)
{
    // The type must match exactly: only QVariantMap and QVariantList are walked into, and any
    // other value goes to VTFormat::describe() whole.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        QString text = QStringLiteral("{");
        for (auto it = map.begin(); it != map.end(); ++it)
            text += vtFormat("%@ = %@; ", it.key(), describeTree(it.value()));
        return text + QLatin1Char('}');
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << describeTree(item);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    return VTFormat::describe(value);
}

// Converts to text before escaping, because stringByReplacingQuotes() hands back anything but a
// QString untouched. A number used as an attribute value is therefore written as its text.
QString escaped(const QVariant& value)
{
    return XMLObject::stringByReplacingQuotes(value.toString()).toString();
}

} // namespace

XMLObject::XMLObject(const QByteArray& data)
    : m_data(data)
{
}

// The braces make a list holding the map as its single item.
XMLObject::XMLObject(const QVariantMap& entry)
    : m_rootArray{entry}
{
}

// Parentheses copy the list. Braces here could pick the initializer-list constructor and wrap the
// whole list as one nested item.
XMLObject::XMLObject(const QVariantList& entries)
    : m_rootArray(entries)
{
}

bool XMLObject::parse(VTError* error)
{
    QXmlStreamReader reader(m_data);
    // Names are kept as written, prefixes included, and namespace declarations stay
    // attributes: what is written back declares what it uses.
    reader.setNamespaceProcessing(false);
    // m_data is kept after reading, so a second call starts over from the same bytes and drops any
    // edits. Without the clear, its entries would follow the earlier ones.
    m_rootArray.clear();
    // The open elements, outermost first; each is written into its parent's list when it
    // closes, so that the lists can be plain values.
    struct Open
    {
        QString tag;
        QVariantMap element;
        QVariantList children;
    };
    QList<Open> open;
    const auto appendEntry = [&](const QVariantMap& entry) {
        if (open.isEmpty())
            m_rootArray.append(entry);
        else
            open.last().children.append(entry);
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QVariantMap attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            // The child list stays empty here; the real one gathers in children and is put in at
            // the end tag.
            open.append(Open{reader.qualifiedName().toString(), newElement(attributes, {}), {}});
            break;
        }
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // Text outside any element has no owner and is dropped; open.last() needs a non-empty
            // list.
            if (!open.isEmpty()) {
                QVariantMap& element = open.last().element;
                // Text can arrive in several pieces, split by children or comments, so each is
                // added to what is there. With "x", a child b and then "y" inside a, the text of a
                // becomes "xy", and where b stood between them is not recorded.
                element.insert(CharactersKey, element.value(CharactersKey).toString() + reader.text().toString());
            }
            break;
        case QXmlStreamReader::EndElement: {
            // Taken off the stack before appendEntry() runs, so that open.last() is then the
            // parent. For b inside a: closing b leaves a open and b joins its children; closing a
            // leaves nothing open and a goes to m_rootArray.
            Open closing = open.takeLast();
            closing.element.insert(ElementsKey, closing.children);
            appendEntry(QVariantMap{{closing.tag, closing.element}});
            break;
        }
        // Comments, processing instructions and the document type are not stored, so string()
        // cannot write them back.
        default:
            break;
        }
    }
    // Elements still open when the reader stopped keep what was read of them.
    while (!open.isEmpty()) {
        // Innermost first, as with end tags: if input stops inside b within a, b joins the
        // children of a before a itself is stored.
        Open closing = open.takeLast();
        closing.element.insert(ElementsKey, closing.children);
        appendEntry(QVariantMap{{closing.tag, closing.element}});
    }
    if (reader.hasError()) {
        VTError::assign(error, VTError(ErrorDomain, qint64(reader.error()),
                                       vtFormat("%@ (line %lld, column %lld)", reader.errorString(),
                                                static_cast<long long>(reader.lineNumber()),
                                                static_cast<long long>(reader.columnNumber()))));
        return false;
    }
    return true;
}

std::optional<XMLObject> XMLObject::xmlObjectWithData(const QByteArray& data, VTError* error)
{
    XMLObject object(data);
    // A failed parse discards the partial tree here; a caller who wants it has to call parse()
    // directly.
    if (!object.parse(error))
        return std::nullopt;
    return object;
}

XMLObject XMLObject::xmlObjectWithXMLObject(const XMLObject& object)
{
    // Takes over the entries but not the bytes held for parse().
    return xmlObjectWithArray(object.rootArray());
}

XMLObject XMLObject::xmlObjectWithDictionary(const QVariantMap& entry)
{
    return XMLObject(entry);
}

XMLObject XMLObject::xmlObjectWithArray(const QVariantList& entries)
{
    return XMLObject(entries);
}

XMLObject XMLObject::xmlObjectWithXMLObjects(const QList<XMLObject>& objects, const QString& value,
                                             const QVariantMap& attributes, const QString& key)
{
    QVariantList elements;
    // This append overload adds the entries one by one, not the list as a single item: objects
    // with two and one entries give three children.
    for (const XMLObject& object : objects)
        elements.append(object.rootArray());
    QVariantMap element = newElement(attributes, elements);
    // CharactersKey is set in every case, so valueForKey() finds a text even for an element made
    // without one. An empty element read by parse() has no such key, and the two therefore compare
    // unequal.
    element.insert(CharactersKey, value.isNull() ? QString(QLatin1String("")) : value);
    return XMLObject(QVariantMap{{key, element}});
}

XMLObject XMLObject::xmlObjectWithValue(const QString& value, const QVariantMap& attributes, const QString& key)
{
    return xmlObjectWithXMLObjects({}, value, attributes, key);
}

XMLObject XMLObject::xmlObjectWithAttributes(const QVariantMap& attributes, const QString& key)
{
    return xmlObjectWithXMLObjects({}, QString(QLatin1String("")), attributes, key);
}

XMLObject XMLObject::xmlObjectForKey(const QString& key)
{
    return xmlObjectWithXMLObjects({}, QString(QLatin1String("")), {}, key);
}

qsizetype XMLObject::entryIndex(const QString& key, qsizetype index) const
{
    for (qsizetype i = 0; i < m_rootArray.size(); ++i) {
        const bool hasTag = m_rootArray.at(i).toMap().contains(key);
        // An explicit position settles the search at once, with no move to a later match. With
        // entries a, b, a and the key a, VTNotFound gives 0, index 2 gives 2, and index 1 gives
        // -1.
        if (index == i)
            return hasTag ? i : -1;
        if (index == VTNotFound && hasTag)
            return i;
    }
    return -1;
}

std::optional<QVariantMap> XMLObject::xmlElementDictionaryForKey(const QString& key, qsizetype index) const
{
    const qsizetype i = entryIndex(key, index);
    if (i < 0)
        return std::nullopt;
    return m_rootArray.at(i).toMap().value(key).toMap();
}

std::optional<XMLObject> XMLObject::objectForKey(const QString& key, qsizetype index) const
{
    const std::optional<QVariantMap> element = xmlElementDictionaryForKey(key, index);
    if (!element)
        return std::nullopt;
    // An element without children gives an empty object, not none, so none means that no element
    // was found.
    return XMLObject(element->value(ElementsKey).toList());
}

std::optional<XMLObject> XMLObject::objectAtIndex(qsizetype index) const
{
    const QStringList tags = allTags();
    return objectForKey(tags.isEmpty() ? QString() : tags.first(), index);
}

std::optional<QString> XMLObject::valueForKey(const QString& key, qsizetype index) const
{
    const std::optional<QVariantMap> element = xmlElementDictionaryForKey(key, index);
    if (!element || !element->contains(CharactersKey))
        return std::nullopt;
    return element->value(CharactersKey).toString();
}

std::optional<QString> XMLObject::valueAtIndex(qsizetype index) const
{
    const QStringList tags = allTags();
    return valueForKey(tags.isEmpty() ? QString() : tags.first(), index);
}

std::optional<QVariantMap> XMLObject::attributesForKey(const QString& key, qsizetype index) const
{
    const std::optional<QVariantMap> element = xmlElementDictionaryForKey(key, index);
    if (!element)
        return std::nullopt;
    return element->value(AttributesKey).toMap();
}

std::optional<QVariantMap> XMLObject::attributesAtIndex(qsizetype index) const
{
    const QStringList tags = allTags();
    return attributesForKey(tags.isEmpty() ? QString() : tags.first(), index);
}

std::optional<XMLObject> XMLObject::objectForKeys(const QStringList& keys) const
{
    if (keys.isEmpty())
        return std::nullopt;
    // Follows the first match at each level and never backtracks: if the first of two a entries
    // has no b, the path a, b finds nothing even when the second has one.
    const std::optional<XMLObject> first = objectForKey(keys.first());
    if (keys.size() == 1 || !first)
        return first;
    return first->objectForKeys(keys.mid(1));
}

std::optional<QString> XMLObject::valueForKeys(const QStringList& keys) const
{
    if (keys.isEmpty())
        return std::nullopt;
    // A single key leaves an empty path, for which objectForKeys() returns none; the search at the
    // top level below covers that case.
    const std::optional<XMLObject> parent = objectForKeys(keys.mid(0, keys.size() - 1));
    return (parent ? *parent : *this).valueForKey(keys.last());
}

std::optional<QVariantMap> XMLObject::attributesForKeys(const QStringList& keys) const
{
    if (keys.isEmpty())
        return std::nullopt;
    const std::optional<XMLObject> parent = objectForKeys(keys.mid(0, keys.size() - 1));
    return (parent ? *parent : *this).attributesForKey(keys.last());
}

// Not a bound for an index: with entries b, a, a the count for a is 2, but its positions are 1 and
// 2.
qsizetype XMLObject::countForKey(const QString& key) const
{
    qsizetype count = 0;
    for (const QVariant& entry : m_rootArray)
        if (entry.toMap().contains(key))
            ++count;
    return count;
}

QStringList XMLObject::allTags() const
{
    QStringList tags;
    // Keys within one entry come sorted, which matters only for an entry built with several keys.
    for (const QVariant& entry : m_rootArray)
        for (const QString& tag : entry.toMap().keys())
            if (!tags.contains(tag))
                tags << tag;
    return tags;
}

template<typename Change>
bool XMLObject::changeElement(const QString& key, qsizetype index, Change change)
{
    const qsizetype i = entryIndex(key, index);
    if (i < 0)
        return false;
    // Entry and element are copies, so both levels have to be stored again, inner one first, for
    // the change to reach the tree.
    QVariantMap entry = m_rootArray.at(i).toMap();
    QVariantMap element = entry.value(key).toMap();
    change(element);
    entry.insert(key, element);
    m_rootArray[i] = entry;
    return true;
}

void XMLObject::setAttributes(const QVariantMap& attributes, const QString& key, qsizetype index)
{
    // Replaces the whole attribute map; names missing from the new one are gone.
    changeElement(key, index, [&](QVariantMap& element) { element.insert(AttributesKey, attributes); });
}

void XMLObject::setValue(const QString& value, const QString& key, qsizetype index)
{
    changeElement(key, index, [&](QVariantMap& element) { element.insert(CharactersKey, value); });
}

void XMLObject::setObject(const XMLObject& object, const QString& key, qsizetype index)
{
    changeElement(key, index, [&](QVariantMap& element) { element.insert(ElementsKey, object.rootArray()); });
}

void XMLObject::addObject(const XMLObject& object, const QString& key, qsizetype index)
{
    changeElement(key, index, [&](QVariantMap& element) {
        // The tree is still unchanged while this runs, so an object added to itself contributes a
        // snapshot of its old entries and no cycle arises.
        element.insert(ElementsKey, element.value(ElementsKey).toList() + object.rootArray());
    });
}

void XMLObject::removeObjectForKey(const QString& key, qsizetype index)
{
    const qsizetype i = entryIndex(key, index);
    if (i < 0)
        return;
    // Equality covers attributes, text and children: entries for the same tag that differ in one
    // attribute stay.
    const QVariant found = m_rootArray.at(i);
    m_rootArray.removeAll(found);
}

QString XMLObject::string() const
{
    QString text;
    for (const QVariant& entryValue : m_rootArray) {
        const QVariantMap entry = entryValue.toMap();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const QString& tag = it.key();
            const QVariantMap element = it.value().toMap();
            text += vtFormat("<%@", tag);
            // Attributes come out in key order, which can differ from the order in the parsed
            // bytes.
            const QVariantMap attributes = element.value(AttributesKey).toMap();
            for (auto attribute = attributes.begin(); attribute != attributes.end(); ++attribute)
                text += vtFormat(" %@=\"%@\"", attribute.key(), escaped(attribute.value()));
            text += QLatin1Char('>');
            // The text goes before the children, wherever it stood among them when parsed.
            if (element.contains(CharactersKey))
                text += escaped(element.value(CharactersKey));
            if (element.contains(ElementsKey))
                text += XMLObject(element.value(ElementsKey).toList()).string();
            text += vtFormat("</%@>", tag);
        }
    }
    return text;
}

QString XMLObject::xml() const
{
    // The declaration names no encoding, so XML readers assume UTF-8 unless a byte order mark says
    // otherwise.
    return vtFormat("<?xml version=\"1.0\"?>%@", string());
}

QString XMLObject::description() const
{
    return describeTree(QVariant(m_rootArray));
}

QVariant XMLObject::stringByReplacingQuotes(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    QString text = value.toString();
    // The ampersand goes first because the later replacements bring in ampersands of their own,
    // which would otherwise be escaped again.
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Comes after the angle brackets are replaced, or the brackets of the inserted line break
    // would be escaped too.
    text.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return text;
}
