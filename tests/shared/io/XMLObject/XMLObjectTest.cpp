// The XML object tree: parsing into entries, lookups by tag, index and path, edits, and
// writing back with each text escaped once.

#include "XMLObject.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Reads a document that is expected to be well-formed. A failure is recorded with the parser's
// message, and an empty object is returned so that the calling test can go on.
XMLObject parsed(const char* xml)
{
    VTError error;
    std::optional<XMLObject> object = XMLObject::xmlObjectWithData(QByteArray(xml), &error);
    EXPECT_TRUE(object.has_value()) << error.localizedDescription().toStdString();
    return object.value_or(XMLObject());
}

// The children of library are entry 0 (book 1), entry 1 (the magazine) and entry 2 (book 2). The
// tests below rely on this order. There is no white space between the tags, so library and the
// books have no text of their own.
const char* const Library = "<library>"
                            "<book id=\"1\" lang=\"en\"><title>Emma</title><author>Austen</author></book>"
                            "<magazine id=\"m\">Monthly</magazine>"
                            "<book id=\"2\"><title>Faust</title></book>"
                            "</library>";

} // namespace

TEST(XMLObjectTest, AnElementIsWrittenBackWithItsAttributeTextAndClosingTag)
{
    const XMLObject object = parsed("<a x=\"1\">hi</a>");
    // value() throws when the element is absent, which ends the test as a failure instead of
    // reading an empty optional.
    const QVariantMap element = object.xmlElementDictionaryForKey(QStringLiteral("a")).value();
    EXPECT_EQ(element.value(XMLObject::AttributesKey).toMap(), QVariantMap({{QStringLiteral("x"), QStringLiteral("1")}}));
    EXPECT_EQ(element.value(XMLObject::CharactersKey).toString(), QStringLiteral("hi"));
    // A leaf still has its list of children, an empty one, unlike the text entry, which can be
    // absent.
    EXPECT_EQ(element.value(XMLObject::ElementsKey).toList(), QVariantList());
    EXPECT_EQ(object.string(), QStringLiteral("<a x=\"1\">hi</a>"));
    // xml() is string() with the XML declaration in front.
    EXPECT_EQ(object.xml(), QStringLiteral("<?xml version=\"1.0\"?><a x=\"1\">hi</a>"));
    EXPECT_EQ(object.description(),
              QStringLiteral("({a = {__attributes__ = {x = 1; }; __characters__ = hi; __elements__ = (); }; })"));

    // An empty element gets both tags; an element without text has no text entry.
    const XMLObject empty = parsed("<r><e/></r>");
    EXPECT_EQ(empty.string(), QStringLiteral("<r><e></e></r>"));
    // The object found under r stands for the content of r, so e is looked up directly in it.
    EXPECT_FALSE(empty.objectForKey(QStringLiteral("r"))->xmlElementDictionaryForKey(QStringLiteral("e"))->contains(
        XMLObject::CharactersKey));
}

TEST(XMLObjectTest, TextsAreEscapedOnceWhenWritten)
{
    // Value and expectation are variants, so that numbers and null can be tried beside texts.
    struct Case
    {
        const char* name;
        QVariant value;
        QVariant expected;
    };
    // The input counts as plain characters, so an ampersand is escaped even where it seems to
    // start an entity. The ampersand has to be replaced before the other characters: done last, it
    // would turn the &lt; made from < into &amp;lt;. In the same way the break tag has to be put
    // in after the angle brackets are escaped, or it would be escaped itself.
    const Case cases[] = {
        {"ampersand and quotes", QStringLiteral("Tom & \"Jerry\""), QStringLiteral("Tom &amp; &quot;Jerry&quot;")},
        {"angle brackets", QStringLiteral("<b>"), QStringLiteral("&lt;b&gt;")},
        {"an entity already written", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {"line feed", QStringLiteral("one\ntwo"), QStringLiteral("one<br />two")},
        {"apostrophe stays", QStringLiteral("it's"), QStringLiteral("it's")},
        {"not a text", QVariant(42), QVariant(42)},
        {"no value", QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XMLObject::stringByReplacingQuotes(c.value), c.expected);
    }

    // Parsed entities are plain characters in the tree and written escaped again, once.
    const XMLObject object = parsed("<t q=\"a&amp;b&quot;\">x &amp; &quot;y&quot; &lt;z&gt;</t>");
    // The tree holds the decoded characters; escaping again on writing gives back the source text,
    // as the check of string() shows.
    EXPECT_EQ(object.valueForKey(QStringLiteral("t")), QStringLiteral("x & \"y\" <z>"));
    EXPECT_EQ(object.attributesForKey(QStringLiteral("t"))->value(QStringLiteral("q")).toString(),
              QStringLiteral("a&b\""));
    EXPECT_EQ(object.string(), QStringLiteral("<t q=\"a&amp;b&quot;\">x &amp; &quot;y&quot; &lt;z&gt;</t>"));
    EXPECT_EQ(XMLObject::xmlObjectWithValue(QStringLiteral("a\nb"), {}, QStringLiteral("n")).string(),
              QStringLiteral("<n>a<br />b</n>"));
}

TEST(XMLObjectTest, LookupsFollowTagsIndexesAndPaths)
{
    const XMLObject root = parsed(Library);
    // The root has the single entry library; this object holds the entries inside it.
    const XMLObject library = root.objectForKey(QStringLiteral("library")).value();
    EXPECT_EQ(library.countForKey(QStringLiteral("book")), 2);
    EXPECT_EQ(library.countForKey(QStringLiteral("magazine")), 1);
    EXPECT_EQ(library.countForKey(QStringLiteral("missing")), 0);
    // A tag is listed once, at its first appearance, although there are two books.
    EXPECT_EQ(library.allTags(), QStringList({QStringLiteral("book"), QStringLiteral("magazine")}));

    struct Case
    {
        const char* name;
        QString key;
        qsizetype index;
        // The id attribute of the element expected, or nullopt when the lookup has to find
        // nothing.
        std::optional<QString> id;
    };
    // An index counts all entries of the level, not just those with the tag, and the entry found
    // there must also carry the tag. Index 2 therefore gives the second book, while index 1 gives
    // no book because the magazine is there. VTNotFound means the first entry with the tag; -1
    // does not, it is simply out of range.
    const Case cases[] = {
        {"first with the tag", QStringLiteral("book"), VTNotFound, QStringLiteral("1")},
        {"entry 0", QStringLiteral("book"), 0, QStringLiteral("1")},
        {"entry 2 counts every entry", QStringLiteral("book"), 2, QStringLiteral("2")},
        {"entry 1 has another tag", QStringLiteral("book"), 1, std::nullopt},
        {"entry 1 by its own tag", QStringLiteral("magazine"), 1, QStringLiteral("m")},
        {"past the end", QStringLiteral("book"), 3, std::nullopt},
        {"negative", QStringLiteral("book"), -1, std::nullopt},
        {"absent tag", QStringLiteral("missing"), VTNotFound, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QVariantMap> attributes = library.attributesForKey(c.key, c.index);
        // Stops the test on a mismatch, so that the id is not dereferenced below when there is
        // none.
        ASSERT_EQ(attributes.has_value(), c.id.has_value());
        if (attributes) {
            EXPECT_EQ(attributes->value(QStringLiteral("id")).toString(), *c.id);
        }
        // Finding an object follows the same rule as finding its attributes.
        EXPECT_EQ(library.objectForKey(c.key, c.index).has_value(), c.id.has_value());
    }

    // Values: absent tags and elements without text give none.
    EXPECT_EQ(library.valueForKey(QStringLiteral("magazine")), QStringLiteral("Monthly"));
    EXPECT_EQ(library.valueForKey(QStringLiteral("missing")), std::nullopt);
    // This book has child elements but no text of its own, and the texts of the children are not
    // gathered.
    EXPECT_EQ(library.valueForKey(QStringLiteral("book")), std::nullopt);
    EXPECT_EQ(library.objectForKey(QStringLiteral("book"), 2)->valueForKey(QStringLiteral("title")),
              QStringLiteral("Faust"));

    // Paths.
    EXPECT_EQ(root.valueForKeys({QStringLiteral("library"), QStringLiteral("book"), QStringLiteral("title")}),
              QStringLiteral("Emma"));
    // Without indexes, a path goes through the first match at each step, here the book with id 1,
    // which has the lang attribute.
    EXPECT_EQ(root.attributesForKeys({QStringLiteral("library"), QStringLiteral("book")})->value(QStringLiteral("lang")),
              QStringLiteral("en"));
    EXPECT_FALSE(root.objectForKeys({}).has_value());
    // Unlike valueForKeys below, objectForKeys gives nothing when a step of the path fails.
    EXPECT_FALSE(root.objectForKeys({QStringLiteral("library"), QStringLiteral("missing")}).has_value());
    EXPECT_EQ(root.objectForKeys({QStringLiteral("library"), QStringLiteral("book")})->valueForKey(QStringLiteral("author")),
              QStringLiteral("Austen"));
    // A path whose first tags lead nowhere looks its last tag up at the top level.
    EXPECT_EQ(library.valueForKeys({QStringLiteral("missing"), QStringLiteral("magazine")}), QStringLiteral("Monthly"));
    // With a single tag, the path is a plain lookup at this level.
    EXPECT_EQ(library.valueForKeys({QStringLiteral("magazine")}), QStringLiteral("Monthly"));
    EXPECT_EQ(root.valueForKeys({}), std::nullopt);

    // By index, through the first tag.
    EXPECT_EQ(library.attributesAtIndex(2)->value(QStringLiteral("id")).toString(), QStringLiteral("2"));
    // The tag searched for is that of entry 0, book. Index 2 is a book as well and is found; index
    // 1 is the magazine and does not match.
    EXPECT_FALSE(library.valueAtIndex(1).has_value()) << "entry 1 is no book";
    EXPECT_TRUE(library.objectAtIndex(0).has_value());
}

TEST(XMLObjectTest, EditsChangeTheElementFound)
{
    XMLObject library = parsed(Library).objectForKey(QStringLiteral("library")).value();
    // Without an index the first element with the tag is edited.
    library.setValue(QStringLiteral("Weekly"), QStringLiteral("magazine"));
    EXPECT_EQ(library.valueForKey(QStringLiteral("magazine")), QStringLiteral("Weekly"));
    library.setAttributes({{QStringLiteral("id"), QStringLiteral("b2")}}, QStringLiteral("book"), 2);
    EXPECT_EQ(library.attributesForKey(QStringLiteral("book"), 2)->value(QStringLiteral("id")).toString(),
              QStringLiteral("b2"));
    // The edit at index 2 has left the other book alone.
    EXPECT_EQ(library.attributesForKey(QStringLiteral("book"))->value(QStringLiteral("id")).toString(),
              QStringLiteral("1"));

    // Edits of an element that is not there change nothing.
    const XMLObject before = library;
    // Entry 1 exists but is the magazine, so tag and index together find nothing to edit.
    library.setValue(QStringLiteral("x"), QStringLiteral("book"), 1);
    library.setValue(QStringLiteral("x"), QStringLiteral("missing"));
    library.addObject(XMLObject::xmlObjectForKey(QStringLiteral("x")), QStringLiteral("missing"));
    library.removeObjectForKey(QStringLiteral("missing"));
    // Compares the whole tree, so a change at any level would show.
    EXPECT_TRUE(library == before);

    // Added objects follow the element's children, in the order they came.
    library.addObject(XMLObject::xmlObjectWithValue(QStringLiteral("1815"), {}, QStringLiteral("year")),
                      QStringLiteral("book"));
    // The attribute is given as a number and is written as text, n="3".
    library.addObject(XMLObject::xmlObjectWithAttributes({{QStringLiteral("n"), 3}}, QStringLiteral("copies")),
                      QStringLiteral("book"));
    // Title and author come from the source; year and copies were added, in this order.
    EXPECT_EQ(library.objectForKey(QStringLiteral("book"))->allTags(),
              QStringList({QStringLiteral("title"), QStringLiteral("author"), QStringLiteral("year"),
                           QStringLiteral("copies")}));
    EXPECT_EQ(library.objectForKey(QStringLiteral("book"))->string(),
              QStringLiteral("<title>Emma</title><author>Austen</author><year>1815</year><copies n=\"3\"></copies>"));

    // Replaces the content of the book, not the book itself: entry 2 is still found under its tag,
    // and its old title is gone.
    library.setObject(XMLObject::xmlObjectForKey(QStringLiteral("only")), QStringLiteral("book"), 2);
    EXPECT_EQ(library.objectForKey(QStringLiteral("book"), 2)->string(), QStringLiteral("<only></only>"));

    // Removing takes the entry and every entry equal to it.
    library.addObject(XMLObject(), QStringLiteral("magazine"));
    // Builds the order magazine, book, magazine from two equal entries. Removing by tag finds the
    // first one, and the equal one at index 2 goes with it, which leaves just the book.
    XMLObject twins(QVariantList{library.rootArray().at(1), library.rootArray().at(0), library.rootArray().at(1)});
    twins.removeObjectForKey(QStringLiteral("magazine"));
    EXPECT_EQ(twins.countForKey(QStringLiteral("magazine")), 0);
    EXPECT_EQ(twins.countForKey(QStringLiteral("book")), 1);
}

TEST(XMLObjectTest, ObjectsBuiltInCodeNest)
{
    const XMLObject title = XMLObject::xmlObjectWithValue(QStringLiteral("Emma"), {}, QStringLiteral("title"));
    // A null text is written like an empty one, with both tags and nothing between them.
    const XMLObject year = XMLObject::xmlObjectWithValue(QString(), {}, QStringLiteral("year"));
    // The arguments are the children, the element's own text, its attributes and its tag.
    const XMLObject book = XMLObject::xmlObjectWithXMLObjects({title, year}, QString(),
                                                              {{QStringLiteral("id"), QStringLiteral("1")}},
                                                              QStringLiteral("book"));
    EXPECT_EQ(book.string(), QStringLiteral("<book id=\"1\"><title>Emma</title><year></year></book>"));
    // A parsed element without text gives no value at all, as the book in the lookup test shows;
    // one built in code gives an empty text.
    EXPECT_EQ(book.valueForKey(QStringLiteral("book")), QString(QLatin1String("")))
        << "a built element has the empty text";
    EXPECT_TRUE(XMLObject::xmlObjectWithXMLObject(book) == book);
    // An entry of the root array is itself a dictionary for one element, and an equal object can
    // be made from it.
    EXPECT_TRUE(XMLObject::xmlObjectWithDictionary(book.rootArray().first().toMap()) == book);

    // What is written parses back into the same tree (text only in leaves, no line feeds).
    const std::optional<XMLObject> again = XMLObject::xmlObjectWithData(book.string().toUtf8(), nullptr);
    ASSERT_TRUE(again.has_value());
    // The written forms are compared, because the built book has an empty text where a parsed one
    // has none.
    EXPECT_EQ(again->string(), book.string());
    EXPECT_EQ(again->valueForKeys({QStringLiteral("book"), QStringLiteral("title")}), QStringLiteral("Emma"));
}

TEST(XMLObjectTest, MalformedInputGivesNoObjectAndAnError)
{
    // In turn: no root element, a closing tag that does not match, an attribute value without
    // quotes, an entity never declared, a second root element, text without any element, and an
    // end before the closing tag.
    const char* const cases[] = {
        "",
        "<a><b></a>",
        "<a x=1/>",
        "<a>&undeclared;</a>",
        "<a></a><b></b>",
        "not xml at all",
        "<a>unfinished",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        // A fresh error for each input, so that one set earlier cannot satisfy the checks.
        VTError error;
        EXPECT_FALSE(XMLObject::xmlObjectWithData(QByteArray(xml), &error).has_value());
        EXPECT_TRUE(error.isSet());
        EXPECT_EQ(error.domain(), XMLObject::ErrorDomain);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    // Prefixed names and their declarations are kept as written, so they read again.
    const XMLObject prefixed = parsed("<p:a xmlns:p=\"urn:x\" p:k=\"v\"><p:b/></p:a>");
    // Attributes are kept in a map and written in key order, so p:k comes before xmlns:p although
    // the source has them the other way round.
    EXPECT_EQ(prefixed.string(), QStringLiteral("<p:a p:k=\"v\" xmlns:p=\"urn:x\"><p:b></p:b></p:a>"));
    // This depends on the xmlns:p declaration being written, since a namespace-aware reader
    // rejects a prefix that is not declared.
    EXPECT_TRUE(XMLObject::xmlObjectWithData(prefixed.string().toUtf8(), nullptr).has_value());

    // Nothing outside the bytes is ever read.
    VTError error;
    // The entity names a file outside the document. Both refusing the input and leaving the entity
    // unexpanded pass; text taken from the file does not.
    const std::optional<XMLObject> external = XMLObject::xmlObjectWithData(
        QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"), &error);
    if (external) {
        EXPECT_FALSE(external->valueForKey(QStringLiteral("a")).value_or(QString()).contains(QStringLiteral("root")));
    }
}

// Many random mutations of a small document: reading never fails other than with an
// error, and whatever reads is written back as XML that reads again.
TEST(XMLObjectTest, MutatedDocumentsReadOrFailCleanly)
{
    // A fixed seed repeats the same mutations on each run with the same standard library. The
    // distributions may give other numbers with another library.
    std::mt19937 random(20240612);
    // Contains a declaration, both kinds of attribute quotes, entities, a CDATA section, a comment
    // and an empty element, so that mutations can hit each of these.
    const QByteArray seed("<?xml version=\"1.0\"?><library a=\"1\" b='x&amp;y'><book id=\"7\">Emma &lt;1815&gt;"
                          "<note><![CDATA[a < b]]></note></book><!-- c --><e/></library>");
    // Markup characters, letters and white space, a control character XML 1.0 forbids, the two
    // bytes of one UTF-8 character, which are broken when used singly, and a byte that never
    // occurs in UTF-8.
    static const char pieces[] = "<>/=\"'&;!?[]- abAB\n\t\x01\xc3\xa9\xff";
    int read = 0;
    for (int i = 0; i < 5000; ++i) {
        QByteArray bytes = seed;
        // One to four mutations; the number is drawn once, when the loop starts.
        for (int n = std::uniform_int_distribution<int>(1, 4)(random); n > 0; --n) {
            // The upper bound is included, so the position can be one past the last byte.
            // Inserting there appends.
            const int at = std::uniform_int_distribution<int>(0, int(bytes.size()))(random);
            // sizeof counts the closing zero and the upper bound is included, hence minus 2: a
            // string of two characters has size 3 and valid indexes 0 to 1.
            const char piece = pieces[std::uniform_int_distribution<int>(0, int(sizeof pieces) - 2)(random)];
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                bytes.insert(at, piece);
                break;
            case 1:
                // One past the end there is no byte to overwrite, so this mutation is left out.
                if (at < bytes.size())
                    bytes[at] = piece;
                break;
            default:
                // Takes out one to six bytes; remove() stops at the end of the data, and at the
                // end itself it changes nothing.
                bytes.remove(at, std::uniform_int_distribution<int>(1, 6)(random));
                break;
            }
        }
        VTError error;
        const std::optional<XMLObject> object = XMLObject::xmlObjectWithData(bytes, &error);
        if (!object) {
            // A refused document has to come with an error; that is an accepted result, and the
            // next round begins.
            ASSERT_TRUE(error.isSet());
            continue;
        }
        ++read;
        VTError again;
        // Whatever was read has to be written as a document that reads again. On failure the
        // message shows the mutated bytes, what was written and the second error.
        ASSERT_TRUE(XMLObject::xmlObjectWithData(object->xml().toUtf8(), &again).has_value())
            << bytes.toStdString() << " -> " << object->xml().toStdString() << ": "
            << again.localizedDescription().toStdString();
    }
    // Without a lower bound, a reader that refuses everything would pass. The bound asks for more
    // than 100 of the 5000 rounds, or 2 percent.
    EXPECT_GT(read, 100) << "some mutations keep the document well-formed";
}
