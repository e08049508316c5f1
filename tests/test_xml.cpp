/*
 * Tests the XML scanner, the document loader built on it and the plugin element search. Small
 * helpers write bytes to a temporary file and load them, either keeping the parser and tree
 * together or turning a load failure into its message text. Scanner tests call StartScan once and
 * then Scan repeatedly, reading each part's type, name, content, attributes and offsets. Document
 * tests check the tree's shape, its error texts, the depth limit and the prompts raised for
 * processing instructions. Because those tests count prompts, SetUp clears them first.
 */
#include "core/Dbplugin.h"
#include "core/PWrapper.h"
#include "support/TestSupport.h"

#include <QFile>
#include <memory>

namespace {

// A failed open is only recorded as a test failure. The path is still returned, so the later load
// fails with its own error. The QFile closes when it leaves scope, so the bytes are on disk before
// the caller reads them.
QString WriteFile(const QString& name, const QByteArray& bytes) {
  const QString path = NewTmpDir(QStringLiteral("xml")) + u'/' + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// A parser and a document loaded from text; the document is deleted before the parser.
struct TLoaded {
  // The parser is declared before the document, which holds a raw pointer to it. Members are
  // destroyed in reverse order, so the document always goes first.
  std::unique_ptr<TXmlParser> parser = std::make_unique<TXmlParser>();
  std::unique_ptr<TDOMDocument> doc = std::make_unique<TDOMDocument>(parser.get());
};

// Anything loadFromFile throws passes straight to the test. The result is heap-held so node
// pointers taken from it stay valid while the test uses them.
std::unique_ptr<TLoaded> Load(const QByteArray& xml) {
  auto l = std::make_unique<TLoaded>();
  l->doc->loadFromFile(WriteFile(QStringLiteral("doc.xml"), xml));
  return l;
}

// Returns the thrown Exception's message, or an empty string when the file loads. Parser and
// document are both freed before returning.
QString LoadError(const QString& path) {
  TXmlParser parser;
  TDOMDocument doc(&parser);
  try {
    doc.loadFromFile(path);
  } catch (const Exception& e) {
    return e.Message;
  }
  return QString();
}

QString Data(TDOMNode* n) {
  return n ? static_cast<TDOMCharacterData*>(n)->getData() : QStringLiteral("<none>");
}

// Null passes through, so chained calls such as Child(Child(x, 0), 0) need no checks in between.
TDOMNode* Child(TDOMNode* n, int i) { return n ? n->getChildNodes()->item(i) : nullptr; }

class XmlTest : public ::testing::Test {
protected:
  // Prompts() is shared across tests, and tests assert exact prompt counts.
  void SetUp() override { Prompts().Clear(); }
};

// ---- The scanner ----------------------------------------------------------------------------

TEST_F(XmlTest, ScannerReportsEveryPartKindInNormalisingMode) {
  // Covers every part kind. Text runs like "\n   one\n\t two  &lt;three&gt;  \n" are expected back
  // trimmed, with runs of white space collapsed and entities decoded: "one two <three>".
  const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                         "<!-- head -->\n"
                         "<!DOCTYPE root>\n"
                         "<root a=\"1 &amp; 2\" b='x&#65;&#x42;' c=\"l1\n\tl2 &quot;&apos;\">\n"
                         "   one\n\t two  &lt;three&gt;  \n"
                         "  <![CDATA[ keep\n  <this> ]]>\n"
                         "  <empty z=\"\"/>\n"
                         "  <?target some data?>\n"
                         "  <inner>   </inner>\n"
                         "</root>\n";
  TXmlParser p;
  ASSERT_TRUE(p.LoadFromFile(WriteFile(QStringLiteral("parts.xml"), xml)));
  p.StartScan();
  struct TExpected {
    TPartType type;
    QString name;
    QString content;
  };
  // The DOCTYPE is reported as its whole text, while the comment is reported without its
  // delimiters.
  const QList<TExpected> expected = {
      {ptXmlProlog, {}, {}},
      {ptComment, {}, QStringLiteral(" head ")},
      {ptDtdc, {}, QStringLiteral("<!DOCTYPE root>")},
      {ptStartTag, QStringLiteral("root"), {}},
      {ptContent, {}, QStringLiteral("one two <three>")},
      {ptCData, {}, QStringLiteral(" keep\n  <this> ")},
      {ptEmptyTag, QStringLiteral("empty"), {}},
      {ptPI, QStringLiteral("target"), QStringLiteral("some data")},
      {ptStartTag, QStringLiteral("inner"), {}},
      {ptEndTag, QStringLiteral("inner"), {}},
      {ptEndTag, QStringLiteral("root"), {}},
  };
  for (const TExpected& e : expected) {
    ASSERT_TRUE(p.Scan()) << "missing part " << e.type;
    EXPECT_EQ(p.CurPartType(), e.type);
    EXPECT_EQ(p.CurName(), e.name) << e.type;
    // Only these kinds carry content worth comparing; tags are checked by name and attributes.
    if (e.type == ptContent || e.type == ptCData || e.type == ptComment || e.type == ptPI) {
      EXPECT_EQ(p.CurContent(), e.content) << e.type;
    }
    if (e.type == ptStartTag && e.name == QStringLiteral("root")) {
      ASSERT_EQ(p.CurAttr().size(), 3);
      EXPECT_EQ(p.CurAttr()[0].Name, QStringLiteral("a"));
      EXPECT_EQ(p.CurAttr()[0].Value, QStringLiteral("1 & 2"));
      EXPECT_EQ(p.CurAttr()[1].Name, QStringLiteral("b"));
      EXPECT_EQ(p.CurAttr()[1].Value, QStringLiteral("xAB"));
      // Attribute c keeps its newline and tab, and only the entities are decoded. Attribute values
      // are therefore not space-normalised the way text content is.
      EXPECT_EQ(p.CurAttr()[2].Value, QStringLiteral("l1\n\tl2 \"'"));
    }
    // CurStart and CurFinal are inclusive offsets into DocText. For "<!-- head -->", 13 characters
    // long, CurFinal is CurStart + 12, so the length passed to mid is 13.
    const QString whole = p.DocText().mid(p.CurStart(), p.CurFinal() - p.CurStart() + 1);
    if (e.type == ptComment) {
      EXPECT_EQ(whole, QStringLiteral("<!-- head -->"));
    }
    if (e.type == ptEmptyTag) {
      EXPECT_EQ(whole, QStringLiteral("<empty z=\"\"/>"));
    }
  }
  // After the last end tag, Scan returns false with no error text. That is how a clean end differs
  // from a failure.
  EXPECT_FALSE(p.Scan());
  EXPECT_TRUE(p.ErrorText().isEmpty());

  // Without a declaration there is no prolog part; a second StartScan starts over.
  TXmlParser q;
  ASSERT_TRUE(q.LoadFromFile(WriteFile(QStringLiteral("bare.xml"), "<a>x</a>")));
  q.StartScan();
  ASSERT_TRUE(q.Scan());
  EXPECT_EQ(q.CurPartType(), ptStartTag);
  // A second StartScan rewinds to the first part.
  q.StartScan();
  ASSERT_TRUE(q.Scan());
  EXPECT_EQ(q.CurPartType(), ptStartTag);
  // A missing file makes LoadFromFile return false; it does not throw.
  EXPECT_FALSE(TXmlParser().LoadFromFile(TestTmpDir() + QStringLiteral("/no/such.xml")));
}

TEST_F(XmlTest, ScannerDecodesByDeclaredEncoding) {
  // With the declared encoding, the single bytes \xE9 and \xEF decode to é and ï.
  const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"caf\xE9\">na\xEFve</a>";
  auto l = Load(latin1);
  TDOMNode* a = Child(l->doc.get(), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getAttributes()->item(0)->getNodeValue(), QStringLiteral("café"));
  EXPECT_EQ(Data(Child(a, 0)), QStringLiteral("naïve"));
  // No declaration here. A UTF-8 byte order mark precedes the three-byte UTF-8 euro sign.
  auto u = Load("\xEF\xBB\xBF<a>\xE2\x82\xAC</a>");
  EXPECT_EQ(Data(Child(Child(u->doc.get(), 0), 0)), QStringLiteral("€"));
}

// ---- The document -----------------------------------------------------------------------------

TEST_F(XmlTest, DocumentTreeFollowsTheFile) {
  // Nesting, packed text, CDATA, white space only, empty tags and their siblings.
  auto l = Load("<?xml version=\"1.0\"?>\n"
                "<!-- before the root -->\n"
                "<a>\n"
                "  <b>x</b>\n"
                "  <words>\n      one\n      two\n  </words>\n"
                "  <raw><![CDATA[\n      one\n      two\n  ]]></raw>\n"
                "  <blank>  \n\t  </blank>\n"
                "  <e first=\"1\" second=\"2\"/>\n"
                "  <after><!-- <inside> & --></after>\n"
                "</a>\n");
  TDOMDocument* doc = l->doc.get();
  // The numbers are the DOM node type codes: 9 document, 8 comment, 1 element, 3 text, 4 CDATA, 2
  // attribute.
  EXPECT_EQ(doc->getNodeType(), 9);
  EXPECT_EQ(doc->getOwnerDocument(), doc);
  ASSERT_EQ(doc->getChildNodes()->getLength(), 2);
  TDOMNode* comment = Child(doc, 0);
  EXPECT_EQ(comment->getNodeType(), 8);
  // Comment data in the tree keeps its delimiters, unlike the scanner's comment content.
  EXPECT_EQ(Data(comment), QStringLiteral("<!-- before the root -->"));
  TDOMNode* a = Child(doc, 1);
  EXPECT_EQ(a->getNodeName(), QStringLiteral("a"));
  EXPECT_EQ(a->getNodeType(), 1);
  EXPECT_EQ(a->getParentNode(), doc);
  // Six children: b, words, raw, blank, e and after. The white space between them produces no text
  // nodes.
  ASSERT_EQ(a->getChildNodes()->getLength(), 6);

  TDOMNode* b = Child(a, 0);
  ASSERT_EQ(b->getChildNodes()->getLength(), 1);
  EXPECT_EQ(b->getFirstChild()->getNodeType(), 3);
  EXPECT_EQ(Data(b->getFirstChild()), QStringLiteral("x"));

  // The indented lines inside words are packed into "one two".
  EXPECT_EQ(Data(Child(a, 1)->getFirstChild()), QStringLiteral("one two"));
  TDOMNode* raw = Child(a, 2)->getFirstChild();
  EXPECT_EQ(raw->getNodeType(), 4);
  // CDATA text is kept exactly, including the newlines and indentation.
  EXPECT_EQ(Data(raw), QStringLiteral("\n      one\n      two\n  "));
  // Content that is only white space leaves the element with no children.
  EXPECT_FALSE(Child(a, 3)->hasChildNodes());

  TDOMNode* e = Child(a, 4);
  EXPECT_EQ(e->getNodeName(), QStringLiteral("e"));
  EXPECT_FALSE(e->hasChildNodes());
  TDOMNamedNodeMap* attrs = e->getAttributes();
  ASSERT_EQ(attrs->getLength(), 2);
  EXPECT_EQ(attrs->item(0)->getNodeName(), QStringLiteral("first"));
  EXPECT_EQ(attrs->item(0)->getNodeValue(), QStringLiteral("1"));
  EXPECT_EQ(attrs->item(0)->getNodeType(), 2);
  EXPECT_EQ(attrs->item(1)->getNodeName(), QStringLiteral("second"));
  // An index past the end gives null.
  EXPECT_EQ(attrs->item(2), nullptr);
  EXPECT_EQ(Child(a, 5)->getNodeName(), QStringLiteral("after"));
  EXPECT_EQ(Data(Child(a, 5)->getFirstChild()), QStringLiteral("<!-- <inside> & -->"));
  // The XML declaration raises no prompt, while real processing instructions do.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "the XML declaration is no processing instruction";
}

TEST_F(XmlTest, LoaderFailuresCarryTheirTexts) {
  const QString missing = TestTmpDir() + QStringLiteral("/nowhere/kvxGone.xml");
  EXPECT_EQ(LoadError(missing), QStringLiteral("File ") + missing + QStringLiteral(" not found"));

  const QString mismatched = WriteFile(QStringLiteral("mismatch.xml"), "<a>\n  <b>text\n</a>\n");
  // A mismatched end tag names both tags in the message.
  EXPECT_EQ(LoadError(mismatched), QStringLiteral("XML Parsing error in ") + mismatched +
                                       QStringLiteral(". Invalid end tag. Expected a </b>, but found a </a>. This "
                                                      "file will not be loaded as plugin"));

  // The value x=1 is unquoted. Only the message's frame is checked, because its middle describes
  // the fault.
  const QString broken = WriteFile(QStringLiteral("broken.xml"), "<a><b x=1></b></a>");
  const QString text = LoadError(broken);
  EXPECT_TRUE(text.startsWith(QStringLiteral("XML Parsing error in ") + broken + QStringLiteral(". "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(". This file will not be loaded as plugin"))) << text.toStdString();

  // A file that ends inside open elements keeps what was read, without an error.
  auto l = Load("<a><b>one</b><c>two");
  TDOMNode* a = Child(l->doc.get(), 0);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getChildNodes()->getLength(), 2);
  EXPECT_EQ(Data(Child(a, 0)->getFirstChild()), QStringLiteral("one"));
  EXPECT_EQ(Data(Child(a, 1)->getFirstChild()), QStringLiteral("two"));
}

TEST_F(XmlTest, EveryProcessingInstructionShowsItsBox) {
  auto l = Load("<?xml version=\"1.0\"?><a><?one x?><b/><?two?></a>");
  // Each processing instruction raises one plain box. None of them becomes a node, so a keeps only
  // b.
  ASSERT_EQ(Prompts().Asked().size(), 2);
  for (const TScriptedPrompter::TAsked& asked : Prompts().Asked()) {
    EXPECT_EQ(asked.Text, QStringLiteral("Got a PI"));
    EXPECT_EQ(asked.Caption, QStringLiteral("Korvel"));
    EXPECT_EQ(asked.Kind, TBoxKind::Plain);
  }
  EXPECT_EQ(Child(l->doc.get(), 0)->getChildNodes()->getLength(), 1);
}

TEST_F(XmlTest, NodesStayInTheirDocument) {
  TXmlParser parser;
  TDOMDocument doc(&parser);
  // Two documents share one parser, yet each node belongs to the document that created it.
  TDOMDocument other(&parser);
  TDOMElement* root = doc.createElement(QStringLiteral("root"));
  EXPECT_EQ(doc.appendChild(root), root);
  EXPECT_EQ(root->getParentNode(), &doc);
  EXPECT_EQ(root->getTagName(), QStringLiteral("root"));

  // Root refuses these nodes, so they stay unattached; the unique_ptrs free them when the test
  // ends.
  std::unique_ptr<TDOMElement> stranger(other.createElement(QStringLiteral("x")));
  std::unique_ptr<TDOMAttr> strangeAttr(other.createAttribute(QStringLiteral("x")));
  try {
    root->appendChild(stranger.get());
    ADD_FAILURE() << "appendChild took a node of another document";
  } catch (const TDOMException& e) {
    EXPECT_EQ(e.Message, QStringLiteral("Wrong document error"));
  }
  EXPECT_THROW(root->setAttributeNode(strangeAttr.get()), TDOMException);
  EXPECT_THROW(root->getAttributes()->setNamedItem(strangeAttr.get()), TDOMException);
  EXPECT_FALSE(root->hasChildNodes());

  // Attributes start empty and unspecified; a second one of the same name takes the first's place.
  TDOMAttr* first = doc.createAttribute(QStringLiteral("k"));
  EXPECT_EQ(first->getNodeValue(), QString());
  EXPECT_FALSE(first->getSpecified());
  first->setNodeValue(QStringLiteral("1"));
  root->setAttributeNode(first);
  TDOMAttr* other2 = doc.createAttribute(QStringLiteral("m"));
  root->setAttributeNode(other2);
  TDOMAttr* second = doc.createAttribute(QStringLiteral("k"));
  second->setNodeValue(QStringLiteral("2"));
  // The second "k" takes the first one's slot, index 0, rather than being appended. So the map
  // reads k, m.
  root->setAttributeNode(second);
  ASSERT_EQ(root->getAttributes()->getLength(), 2);
  EXPECT_EQ(root->getAttributes()->item(0), second);
  EXPECT_EQ(root->getAttributes()->item(1), other2);

  TDOMText* text = doc.createTextNode(QStringLiteral("t"));
  root->appendChild(text);
  root->appendChild(doc.createCDATASection(QStringLiteral("c")));
  root->appendChild(doc.createComment(QStringLiteral("<!--m-->")));
  // A text node has no attribute map. In this tree its node name and node value are both empty.
  EXPECT_EQ(text->getAttributes(), nullptr);
  EXPECT_EQ(text->getNodeName(), QString());
  EXPECT_EQ(text->getNodeValue(), QString());
  EXPECT_EQ(root->getChildNodes()->getLength(), 3);
  // Indexes outside 0 to length-1, including negative ones, give null.
  EXPECT_EQ(root->getChildNodes()->item(3), nullptr);
  EXPECT_EQ(root->getChildNodes()->item(-1), nullptr);
  EXPECT_EQ(root->getFirstChild(), text);
}


TEST_F(XmlTest, NestingDeeperThanTheLimitIsRefused) {
  auto nested = [](int depth) {
    QByteArray xml;
    for (int i = 0; i < depth; ++i)
      xml += "<e>";
    xml += "x";
    for (int i = 0; i < depth; ++i)
      xml += "</e>";
    return xml;
  };
  // The limit itself is read; one level more, and 200 000 more, are refused with the reason.
  auto l = Load(nested(MaxXmlDepth));
  TDOMNode* n = l->doc.get();
  // The walk goes down MaxXmlDepth levels of e. n ends at the innermost e, whose only child is the
  // text "x".
  for (int i = 0; i < MaxXmlDepth && n; ++i)
    n = Child(n, 0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Data(Child(n, 0)), QStringLiteral("x"));
  // Both one level past the limit and 200 000 levels give the same message.
  for (int depth : {MaxXmlDepth + 1, 200000}) {
    const QString path = WriteFile(QStringLiteral("deep.xml"), nested(depth));
    EXPECT_EQ(LoadError(path), QStringLiteral("XML Parsing error in ") + path +
                                   QStringLiteral(". The elements are nested deeper than 256 levels. This file will "
                                                  "not be loaded as plugin"))
        << depth;
  }
}

TEST_F(XmlTest, ADeepTreeIsSearchedAndFreedWithoutRecursion) {
  // Built by hand, past any limit of the loader: freeing it and searching it must not use the call
  // stack per level (200 000 frames overflow it).
  TXmlParser parser;
  auto doc = std::make_unique<TDOMDocument>(&parser);
  TDOMNode* n = doc.get();
  // appendChild returns the node it added, so n moves one level down on each pass.
  for (int i = 0; i < 200000; ++i)
    n = n->appendChild(doc->createElement(QStringLiteral("e")));
  n->appendChild(doc->createElement(QStringLiteral("needle")));
  // With true, the search reaches the needle at depth 200 001. With false, the same needle is not
  // found.
  TDOMElement* found = TDBPlugin::findElement(doc.get(), QStringLiteral("needle"), true);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getParentNode(), n);
  EXPECT_EQ(TDBPlugin::findElement(doc.get(), QStringLiteral("hay"), true), nullptr);
  EXPECT_EQ(TDBPlugin::findElement(doc.get(), QStringLiteral("needle"), false), nullptr);
  // The document is freed while the parser it points to is still alive.
  doc.reset();

  // The search keeps its order: an element before its children, its children before its next
  // sibling.
  auto l = Load("<r><a><t>in a</t></a><t>after a</t></r>");
  // The first match in document order wins, which is the t nested inside a, not the shallower t
  // after it.
  TDOMElement* t = TDBPlugin::findElement(l->doc.get(), QStringLiteral("t"), true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Data(t->getFirstChild()), QStringLiteral("in a"));
}

} // namespace
