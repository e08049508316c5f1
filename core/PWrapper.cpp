/*
 * Decodes an XML file into one string, scans that whole text once with QXmlStreamReader into a
 * stored list of parts, and then builds a tree of TDOM nodes from those parts. The order of calls
 * is TXmlParser::LoadFromFile, StartScan (which runs scanAll), then Scan in a loop;
 * TDOMDocument::loadFromFile drives that order and keeps a stack of open elements to check the
 * nesting and the end tags. Each node owns its children through its TDOMNodeList, and each element
 * owns its attributes through its TDOMNamedNodeMap. Deleting a node frees its whole subtree.
 */
#include "core/PWrapper.h"

#include "core/Glob.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <vector>

// ---- The scanner ------------------------------------------------------------------------------

namespace {

// XML white space is exactly these four characters; any other Unicode space counts as ordinary
// text.
bool isXmlSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The encoding named by the byte-order mark or the XML declaration; UTF-8 when neither names one.
QString detectEncoding(const QByteArray& bytes, qsizetype& bomLength) {
  bomLength = 0;
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bomLength = 3;
    return QStringLiteral("UTF-8");
  }
  // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the four-byte checks
  // must come before the two-byte ones.
  if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))) {
    bomLength = 4;
    return QStringLiteral("UTF-32LE");
  }
  if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) {
    bomLength = 4;
    return QStringLiteral("UTF-32BE");
  }
  if (bytes.startsWith("\xFF\xFE")) {
    bomLength = 2;
    return QStringLiteral("UTF-16LE");
  }
  if (bytes.startsWith("\xFE\xFF")) {
    bomLength = 2;
    return QStringLiteral("UTF-16BE");
  }
  if (bytes.startsWith("<?xml")) {
    const qsizetype end = bytes.indexOf("?>");
    // The declaration is read as Latin-1 up to "?>", or over its first 200 bytes when it is not
    // closed. For example, <?xml version="1.0" encoding='windows-1252'?> yields "windows-1252".
    const QString decl = QString::fromLatin1(bytes.left(end < 0 ? 200 : end));
    static const QRegularExpression enc(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = enc.match(decl);
    if (m.hasMatch())
      return m.captured(1);
  }
  return QStringLiteral("UTF-8");
}

// Packs every run of blanks, tabs, carriage returns and line feeds to one blank and trims the
// text at both ends.
QString PackXmlWhiteSpace(const QString& text) {
  QString out;
  out.reserve(text.size());
  // A pending blank is set only once some text has been written, so leading white space is
  // dropped. It is written only before the next visible character, so trailing white space is
  // dropped too: "  a \n b  " gives "a b".
  bool pending = false;
  for (QChar c : text) {
    if (isXmlSpace(c)) {
      pending = !out.isEmpty();
      continue;
    }
    if (pending)
      out += u' ';
    pending = false;
    out += c;
  }
  return out;
}

// The text with the predefined entities and character references decoded; false for any other
// reference (an entity of a document type), which only the reader can replace.
bool decodeReferences(QStringView text, QString& out) {
  // The five predefined entities and the numeric references are decoded: "a&amp;b&#x41;" gives
  // "a&bA".
  out.clear();
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != u'&') {
      out += c;
      continue;
    }
    const qsizetype semi = text.indexOf(u';', i);
    // An '&' with no ';' after it makes the whole text undecodable.
    if (semi < 0)
      return false;
    const QStringView ref = text.mid(i + 1, semi - i - 1);
    if (ref == u"lt")
      out += u'<';
    else if (ref == u"gt")
      out += u'>';
    else if (ref == u"amp")
      out += u'&';
    else if (ref == u"quot")
      out += u'"';
    else if (ref == u"apos")
      out += u'\'';
    else if (ref.startsWith(u'#')) {
      bool ok = false;
      // Only a lowercase "#x" selects hex. "#X41" goes to the decimal path and fails, while "#65"
      // gives 'A'.
      const uint code = ref.startsWith(u"#x") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
      if (!ok)
        return false;
      const char32_t cp = code;
      out += QString::fromUcs4(&cp, 1);
    } else {
      return false;
    }
    // The loop's increment then moves past the ';'.
    i = semi;
  }
  return true;
}

// The attributes of the tag text "<name a='1' b=\"2\">" as written between their quotes, with
// references decoded. False when the text cannot be taken apart that way.
bool rawAttributes(QStringView tag, QList<TXmlAttr>& attrs) {
  attrs.clear();
  // Index 0 is the '<'; the next loop skips the tag name, which ends at white space, '>' or '/'.
  qsizetype i = 1;
  auto skipSpace = [&]() {
    while (i < tag.size() && isXmlSpace(tag.at(i)))
      ++i;
  };
  while (i < tag.size() && !isXmlSpace(tag.at(i)) && tag.at(i) != u'>' && tag.at(i) != u'/')
    ++i;
  // Each pass reads one name = "value" pair and returns true at the closing '>' or '/'. Running
  // off the end of the text returns false. A value is skipped whole up to its matching quote, so a
  // '>' inside quotes does not end the tag.
  for (;;) {
    skipSpace();
    if (i >= tag.size())
      return false;
    if (tag.at(i) == u'>' || tag.at(i) == u'/')
      return true;
    const qsizetype nameStart = i;
    while (i < tag.size() && !isXmlSpace(tag.at(i)) && tag.at(i) != u'=')
      ++i;
    const QString name = tag.mid(nameStart, i - nameStart).toString();
    skipSpace();
    if (i >= tag.size() || tag.at(i) != u'=')
      return false;
    ++i;
    skipSpace();
    if (i >= tag.size() || (tag.at(i) != u'"' && tag.at(i) != u'\''))
      return false;
    const QChar quote = tag.at(i++);
    const qsizetype end = tag.indexOf(quote, i);
    if (end < 0)
      return false;
    QString value;
    if (!decodeReferences(tag.mid(i, end - i), value))
      return false;
    attrs << TXmlAttr{name, value};
    i = end + 1;
  }
}

} // namespace

// All state is reset first, so a file that cannot be opened leaves an empty parser with no parts.
bool TXmlParser::LoadFromFile(const QString& fileName) {
  m_fileName = fileName;
  m_text.clear();
  m_error.clear();
  m_parts.clear();
  m_next = 0;
  m_cur = TPart();
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = f.readAll();
  qsizetype bom = 0;
  const QString encoding = detectEncoding(bytes, bom);
  QStringDecoder decoder(encoding.toLatin1().constData(), QStringDecoder::Flag::Stateless);
  // An unknown encoding still returns true, but with an empty text and the error set. StartScan
  // then scans nothing, Scan yields no part, and the loader throws with this message.
  if (!decoder.isValid()) {
    m_error = QStringLiteral("Encoding %1 is unsupported").arg(encoding);
    return true;
  }
  // The mark's bytes are cut off, so DocText starts at the first character after the mark and
  // every part offset counts from there.
  m_text = decoder.decode(QByteArrayView(bytes).sliced(bom));
  return true;
}

void TXmlParser::StartScan() {
  m_next = 0;
  m_cur = TPart();
  // Scanning happens once per load, because LoadFromFile empties m_parts; later calls replay the
  // stored parts.
  if (m_parts.isEmpty() && m_error.isEmpty())
    scanAll();
}

bool TXmlParser::Scan() {
  if (m_next >= m_parts.size()) {
    // At the end, the current part goes back to its defaults (ptNone, Start 0, Final -1).
    m_cur = TPart();
    return false;
  }
  m_cur = m_parts.at(m_next++);
  return true;
}

// Reads the whole text into the list of parts up front: an empty-element tag is told from a start
// tag by its closing "/>" (the reader reports both as a start and an end), and consecutive pieces
// of character data are reported as one content part.
void TXmlParser::scanAll() {
  QXmlStreamReader r(m_text);
  // Without namespace processing, prefixed names stay as written, for example "ns:item".
  r.setNamespaceProcessing(false);
  QStringList open;       // names of the open elements
  qsizetype prevEnd = 0;  // where the text after the last token begins
  bool skipEnd = false;   // the next end element closes an empty-element tag
  TPart text;             // content being gathered
  bool inText = false;

  // A token is taken to start at the first '<' at or after the end of the previous token; if there
  // is none, it starts at prevEnd itself.
  auto markupStart = [&](qsizetype from) {
    qsizetype i = m_text.indexOf(u'<', from);
    return i < 0 ? from : i;
  };
  // Gathered text that packs down to nothing, such as the line breaks between two tags, produces
  // no part.
  auto flushText = [&]() {
    if (!inText)
      return;
    inText = false;
    const QString packed = PackXmlWhiteSpace(text.Content);
    if (packed.isEmpty())
      return;
    text.Content = packed;
    m_parts << text;
  };

  while (!r.atEnd()) {
    const QXmlStreamReader::TokenType t = r.readNext();
    qsizetype end = r.characterOffset();
    // After character data the reader has already taken the '<' that ends it.
    if (t == QXmlStreamReader::Characters && !r.isCDATA() && end > prevEnd && m_text.at(end - 1) == u'<')
      --end;
    if (t == QXmlStreamReader::Characters && !r.isCDATA()) {
      // Pieces of character data that the reader returns one after another are joined into a
      // single content part. The part starts where the previous token ended, and its Final moves
      // with each piece.
      if (!inText) {
        text = TPart();
        text.Type = ptContent;
        text.Start = int(prevEnd);
        inText = true;
      }
      text.Content += r.text();
      text.Final = int(end - 1);
      prevEnd = end;
      continue;
    }
    // Invalid does not flush here, because the premature-end branch may still add the remaining
    // text to the pending content first.
    if (t != QXmlStreamReader::Invalid)
      flushText();
    TPart p;
    p.Final = int(end - 1);
    switch (t) {
    case QXmlStreamReader::StartDocument:
      // The reader reports StartDocument even without a declaration, so a prolog part is made only
      // when a version was read.
      if (!r.documentVersion().isEmpty()) {
        p.Type = ptXmlProlog;
        p.Start = int(markupStart(prevEnd));
        m_parts << p;
      }
      break;
    case QXmlStreamReader::Comment:
      p.Type = ptComment;
      p.Content = r.text().toString();
      // The start of a comment is found by searching back from its end for "<!--".
      p.Start = int(m_text.lastIndexOf(QStringLiteral("<!--"), end - 1));
      m_parts << p;
      break;
    case QXmlStreamReader::ProcessingInstruction:
      p.Type = ptPI;
      p.Name = r.processingInstructionTarget().toString();
      p.Content = r.processingInstructionData().toString();
      p.Start = int(markupStart(prevEnd));
      m_parts << p;
      break;
    case QXmlStreamReader::DTD:
      p.Type = ptDtdc;
      p.Content = r.text().toString().trimmed();
      p.Start = int(markupStart(prevEnd));
      m_parts << p;
      break;
    case QXmlStreamReader::StartElement: {
      p.Name = r.qualifiedName().toString();
      p.Start = int(markupStart(prevEnd));
      // Attribute values as written: the reader would turn their line breaks and tabs into blanks.
      const QXmlStreamAttributes attrs = r.attributes();
      QList<TXmlAttr> raw;
      // Raw values are used only when the tag text splits cleanly into the same number of
      // attributes and each name matches in order; otherwise the reader's value is kept. For
      // example, a="x\ty" keeps its tab, where the reader would give "x y".
      const bool asWritten = rawAttributes(QStringView(m_text).mid(p.Start, end - p.Start), raw) &&
                             raw.size() == attrs.size();
      for (qsizetype i = 0; i < attrs.size(); ++i) {
        const QString name = attrs.at(i).qualifiedName().toString();
        const bool same = asWritten && raw.at(i).Name == name;
        p.Attr << TXmlAttr{name, same ? raw.at(i).Value : attrs.at(i).value().toString()};
      }
      // For <b/> the reader still reports an end element next. skipEnd swallows that end, and the
      // element never enters the open list.
      const bool empty = end >= 2 && m_text.mid(end - 2, 2) == QStringLiteral("/>");
      p.Type = empty ? ptEmptyTag : ptStartTag;
      if (empty)
        skipEnd = true;
      else
        open << p.Name;
      m_parts << p;
      break;
    }
    case QXmlStreamReader::EndElement:
      if (skipEnd) {
        skipEnd = false;
        break;
      }
      p.Type = ptEndTag;
      p.Name = r.qualifiedName().toString();
      p.Start = int(markupStart(prevEnd));
      // The open list keeps the names of the open elements, so that the Invalid branch can tell a
      // mismatched end tag from other faults.
      if (!open.isEmpty())
        open.removeLast();
      m_parts << p;
      break;
    // Only CDATA reaches this case, because other character data continued above.
    case QXmlStreamReader::Characters: // a CDATA section
      p.Type = ptCData;
      p.Content = r.text().toString();
      p.Start = int(markupStart(prevEnd));
      m_parts << p;
      break;
    case QXmlStreamReader::Invalid: {
      // m_error stays empty here, so the loader treats the file as complete. For example,
      // "<a>text" gives a start tag a and the content "text". Trailing text that holds a '<' (a
      // partial tag) is dropped.
      if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        // The text ends inside an open element: what was read stands; trailing text is content.
        const QString rest = m_text.mid(prevEnd);
        if (!rest.contains(u'<')) {
          if (!inText) {
            text = TPart();
            text.Type = ptContent;
            text.Start = int(prevEnd);
            inText = true;
          }
          text.Content += rest;
          text.Final = int(m_text.size() - 1);
        }
        flushText();
        break;
      }
      flushText();
      // An end tag that does not close the open element is reported as it stands; the reader
      // stops there.
      static const QRegularExpression endTag(QStringLiteral("\\A\\s*</\\s*([^\\s>/]+)\\s*>"));
      // For example, with "a" open, "</b>" becomes an end-tag part named b. The loader then throws
      // its "Invalid end tag" message in place of the reader's message. Start skips any blanks
      // before the '<'.
      const QRegularExpressionMatch m = endTag.match(QStringView(m_text).mid(prevEnd));
      if (m.hasMatch() && !open.isEmpty() && m.captured(1) != open.last()) {
        p.Type = ptEndTag;
        p.Name = m.captured(1);
        p.Start = int(prevEnd + m.capturedStart(0) + (m.captured(0).indexOf(u'<')));
        p.Final = int(prevEnd + m.capturedEnd(0) - 1);
        m_parts << p;
        break;
      }
      // Every other fault records the reader's message with its position, and the loop stops after
      // this token.
      m_error = QStringLiteral("%1 (line %2, column %3)")
                    .arg(r.errorString())
                    .arg(r.lineNumber())
                    .arg(r.columnNumber());
      break;
    }
    default:
      break;
    }
    prevEnd = end;
    if (t == QXmlStreamReader::Invalid)
      break;
  }
  // Content that is still being gathered when the reader reaches the end becomes the last part.
  flushText();
}

// ---- The document object model ----------------------------------------------------------------

namespace {
const QString WrongDocument = QStringLiteral("Wrong document error");
}

TDOMNodeList::~TDOMNodeList() {
  qDeleteAll(m_items);
}

// Indexes out of range give nullptr instead of failing, so getFirstChild of a childless node
// returns nullptr.
TDOMNode* TDOMNodeList::item(int index) const {
  return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

TDOMNamedNodeMap::~TDOMNamedNodeMap() {
  qDeleteAll(m_items);
}

TDOMNode* TDOMNamedNodeMap::item(int index) const {
  return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

TDOMNode* TDOMNamedNodeMap::setNamedItem(TDOMNode* node) {
  // A null node or a node of another document throws before the map changes.
  if (!node || node->getOwnerDocument() != m_ownerDocument)
    throw TDOMException(WrongDocument);
  for (qsizetype i = 0; i < m_items.size(); ++i) {
    if (m_items.at(i)->getNodeName() == node->getNodeName()) {
      TDOMNode* old = m_items.at(i);
      m_items[i] = node;
      // Setting the same node again keeps it; deleting it here would leave the list pointing at
      // freed memory.
      if (old != node)
        delete old;
      return node;
    }
  }
  m_items.append(node);
  return node;
}

// Every node gets its own child list; only elements also get an attribute map.
TDOMNode::TDOMNode(TDOMDocument* ownerDocument, int nodeType, const QString& nodeName)
    : ownerDocument(ownerDocument), nodeName(nodeName), nodeType(nodeType), childNodes(new TDOMNodeList) {}

TDOMNode::~TDOMNode() {
  // The descendants are freed from a work list, leaves first, so that the depth of a tree never
  // becomes the depth of the call stack.
  std::vector<TDOMNode*> pending;
  childNodes->takeAll(pending);
  while (!pending.empty()) {
    TDOMNode* node = pending.back();
    pending.pop_back();
    node->childNodes->takeAll(pending);
    delete node; // childless now
  }
  // Every descendant has already been taken out of childNodes, so deleting the list frees no node
  // a second time.
  delete childNodes;
  delete attributes;
}

TDOMNode* TDOMNode::appendChild(TDOMNode* node) {
  if (!node || node->getOwnerDocument() != ownerDocument)
    throw TDOMException(WrongDocument);
  // The list now owns node and deletes it with this node.
  childNodes->add(node);
  node->parentNode = this;
  return node;
}

TDOMAttr::TDOMAttr(TDOMDocument* ownerDocument, const QString& name, const QString& value)
    : TDOMNode(ownerDocument, ATTRIBUTE_NODE, name), specified(!value.trimmed().isEmpty()) {
  nodeValue = value;
}

TDOMElement::TDOMElement(TDOMDocument* ownerDocument, const QString& tagName)
    : TDOMNode(ownerDocument, ELEMENT_NODE, tagName) {
  attributes = new TDOMNamedNodeMap(ownerDocument);
}

TDOMAttr* TDOMElement::setAttributeNode(TDOMAttr* attribute) {
  if (!attribute || attribute->getOwnerDocument() != ownerDocument)
    throw TDOMException(WrongDocument);
  attributes->setNamedItem(attribute);
  return attribute;
}

TDOMCharacterData::TDOMCharacterData(TDOMDocument* ownerDocument, int nodeType, const QString& data)
    : TDOMNode(ownerDocument, nodeType, QString()), data(data) {}

// The document is its own owner, so the nodes it creates pass the owner checks of appendChild and
// setNamedItem.
TDOMDocument::TDOMDocument(TXmlParser* parser) : TDOMNode(this, DOCUMENT_NODE, QString()), parser(parser) {}

TDOMElement* TDOMDocument::createElement(const QString& tagName) {
  return new TDOMElement(this, tagName);
}

TDOMText* TDOMDocument::createTextNode(const QString& data) {
  return new TDOMText(this, data);
}

TDOMComment* TDOMDocument::createComment(const QString& data) {
  return new TDOMComment(this, data);
}

TDOMCDATASection* TDOMDocument::createCDATASection(const QString& data) {
  return new TDOMCDATASection(this, data);
}

TDOMAttr* TDOMDocument::createAttribute(const QString& name) {
  return new TDOMAttr(this, name, QString());
}

void TDOMDocument::loadFromFile(const QString& fileName) {
  if (!QFileInfo(fileName).isFile())
    throw Exception(QStringLiteral("File ") + fileName + QStringLiteral(" not found"));
  // A file that exists but cannot be opened gets the same "not found" message.
  if (!parser->LoadFromFile(fileName))
    throw Exception(QStringLiteral("File ") + fileName + QStringLiteral(" not found"));
  parser->StartScan();
  QList<TDOMElement*> stack;
  TDOMNode* current = nullptr;
  // Nodes met before the first start tag are added under the document itself.
  auto parentForNew = [&]() -> TDOMNode* { return current ? current : static_cast<TDOMNode*>(this); };

  while (parser->Scan()) {
    switch (parser->CurPartType()) {
    case ptXmlProlog:
      break;
    case ptComment: {
      // A comment node holds the whole markup from "<!--" to "-->", taken from DocText by the
      // part's offsets, not only the comment's text.
      const QString markup =
          parser->DocText().mid(parser->CurStart(), parser->CurFinal() - parser->CurStart() + 1);
      parentForNew()->appendChild(createComment(markup));
      break;
    }
    case ptPI:
      // A processing instruction shows a message and adds no node.
      ShowMessage(QStringLiteral("Got a PI"));
      break;
    case ptStartTag:
    case ptEmptyTag: {
      TDOMElement* e = createElement(parser->CurName());
      // Attributes are set in file order, and a later attribute with the same name replaces an
      // earlier one.
      for (const TXmlAttr& a : parser->CurAttr()) {
        TDOMAttr* attr = createAttribute(a.Name);
        attr->setNodeValue(a.Value);
        e->setAttributeNode(attr);
      }
      parentForNew()->appendChild(e);
      if (parser->CurPartType() == ptStartTag) {
        // Only start tags count toward the depth, and the check comes after the element is already
        // attached. The first start tag met while MaxXmlDepth elements are open throws.
        if (stack.size() >= MaxXmlDepth)
          throw Exception(QStringLiteral("XML Parsing error in ") + fileName +
                          QStringLiteral(". The elements are nested deeper than %1 levels. This file will not be "
                                         "loaded as plugin")
                              .arg(MaxXmlDepth));
        stack << e;
        current = e;
      }
      break;
    }
    case ptEndTag: {
      const QString expected = stack.isEmpty() ? QString() : stack.last()->getNodeName();
      // An end tag must match the innermost open element. A stray end tag with nothing open
      // reports an empty expected name, as "</>".
      if (stack.isEmpty() || expected != parser->CurName())
        throw Exception(QStringLiteral("XML Parsing error in ") + fileName +
                        QStringLiteral(". Invalid end tag. Expected a </") + expected +
                        QStringLiteral(">, but found a </") + parser->CurName() +
                        QStringLiteral(">. This file will not be loaded as plugin"));
      stack.removeLast();
      // current moves back to the enclosing element; when the stack empties, it stays on the
      // element that was just closed.
      if (!stack.isEmpty())
        current = stack.last();
      break;
    }
    case ptContent:
      // Text outside every element is dropped.
      if (current)
        current->appendChild(createTextNode(parser->CurContent()));
      break;
    case ptCData:
      if (current)
        current->appendChild(createCDATASection(parser->CurContent()));
      break;
    default:
      break;
    }
  }
  // The nodes built before the fault stay in the document, but the call still throws.
  if (!parser->ErrorText().isEmpty())
    throw Exception(QStringLiteral("XML Parsing error in ") + fileName + QStringLiteral(". ") +
                    parser->ErrorText() + QStringLiteral(". This file will not be loaded as plugin"));
}
