#pragma once
// The XML scanner and the small read-only document object model that the database plug-ins are
// kept in.
//
// TXmlParser reports a file as a sequence of parts (declaration, comments, processing
// instructions, the document type, start, empty and end tags, content and CDATA) in its
// normalising mode: content has its references decoded, is trimmed, has every run of blanks, tabs,
// carriage returns and line feeds packed to one blank, and is not reported when it is only white
// space; CDATA content comes exactly as written.
//
// TDOMDocument::loadFromFile builds a tree of TDOMNode objects from those parts. The tree is only
// read afterwards; node types are numbered as in the W3C DOM.
#include "core/ORVExcep.h"

#include <QList>
#include <QString>

// ---- The scanner ------------------------------------------------------------------------------

enum TPartType {
  ptNone,
  ptXmlProlog, // the XML declaration <?xml ...?>
  ptComment,   // <!-- ... -->
  ptPI,        // a processing instruction <?target data?>
  ptDtdc,      // the document type declaration <!DOCTYPE ...>
  ptStartTag,  // <name ...>
  ptEmptyTag,  // <name .../>
  ptEndTag,    // </name>
  ptContent,   // text between tags
  ptCData      // <![CDATA[ ... ]]>
};

// One attribute of a tag, as written in the file (references decoded).
struct TXmlAttr {
  QString Name;
  QString Value;
};

class TXmlParser {
public:
  TXmlParser() = default;
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;

  // Reads the whole file (shared reading) and decodes it by its byte-order mark or the encoding
  // of its XML declaration (UTF-8 when it names none). False when the file cannot be read.
  bool LoadFromFile(const QString& fileName);
  // Sets the position to the start of the loaded text.
  void StartScan();
  // Reads the next part; false when there is none (the end of the text, or a fault in it: see
  // ErrorText). The input ending inside an open element is an end, not a fault.
  bool Scan();

  TPartType CurPartType() const { return m_cur.Type; }
  // The tag name of a tag part, the target of a processing instruction.
  QString CurName() const { return m_cur.Name; }
  // The text of a content, CDATA or comment part, the data of a processing instruction, the
  // declaration of a document type part.
  QString CurContent() const { return m_cur.Content; }
  // The attributes of a start or empty tag, in file order.
  const QList<TXmlAttr>& CurAttr() const { return m_cur.Attr; }
  // Index of the first and the last character of the current part in DocText().
  int CurStart() const { return m_cur.Start; }
  int CurFinal() const { return m_cur.Final; }

  // The decoded text of the loaded file.
  const QString& DocText() const { return m_text; }
  QString FileName() const { return m_fileName; }
  // Why the scan stopped before the end: the reader's message with line and column; empty when
  // it reached the end.
  QString ErrorText() const { return m_error; }

private:
  struct TPart {
    TPartType Type = ptNone;
    QString Name;
    QString Content;
    QList<TXmlAttr> Attr;
    int Start = 0;
    int Final = -1;
  };
  void scanAll();

  QString m_fileName;
  QString m_text;
  QString m_error;
  QList<TPart> m_parts;
  int m_next = 0;
  TPart m_cur;
};

// ---- The document object model ----------------------------------------------------------------

class TDOMDocument;
class TDOMNode;
class TDOMNamedNodeMap;

// Misuse of the tree ("Wrong document error").
class TDOMException : public Exception {
public:
  explicit TDOMException(const QString& message) : Exception(message) {}
};

// The ordered children of one node; owns them.
class TDOMNodeList {
public:
  TDOMNodeList() = default;
  ~TDOMNodeList();
  TDOMNodeList(const TDOMNodeList&) = delete;
  TDOMNodeList& operator=(const TDOMNodeList&) = delete;
  int getLength() const { return int(m_items.size()); }
  // The node at index, nullptr when the index is out of range.
  TDOMNode* item(int index) const;
  void add(TDOMNode* node) { m_items.append(node); }
  // Moves every item to the end of out (the caller owns them then) and empties the list.
  template <class Out>
  void takeAll(Out& out) {
    out.insert(out.end(), m_items.cbegin(), m_items.cend());
    m_items.clear();
  }

private:
  QList<TDOMNode*> m_items;
};

// The attributes of an element, in the order they were set; owns them.
class TDOMNamedNodeMap {
public:
  explicit TDOMNamedNodeMap(TDOMDocument* ownerDocument) : m_ownerDocument(ownerDocument) {}
  ~TDOMNamedNodeMap();
  TDOMNamedNodeMap(const TDOMNamedNodeMap&) = delete;
  TDOMNamedNodeMap& operator=(const TDOMNamedNodeMap&) = delete;
  int getLength() const { return int(m_items.size()); }
  TDOMNode* item(int index) const;
  // Puts node in place of the node of the same name (exact comparison), which is deleted, or
  // appends it. Returns node. TDOMException for a node of another document.
  TDOMNode* setNamedItem(TDOMNode* node);

private:
  TDOMDocument* m_ownerDocument;
  QList<TDOMNode*> m_items;
};

class TDOMNode {
public:
  enum { ELEMENT_NODE = 1, ATTRIBUTE_NODE = 2, TEXT_NODE = 3, CDATA_SECTION_NODE = 4, COMMENT_NODE = 8,
         DOCUMENT_NODE = 9 };

  virtual ~TDOMNode();
  TDOMNode(const TDOMNode&) = delete;
  TDOMNode& operator=(const TDOMNode&) = delete;

  TDOMDocument* getOwnerDocument() const { return ownerDocument; }
  QString getNodeName() const { return nodeName; }
  QString getNodeValue() const { return nodeValue; }
  void setNodeValue(const QString& value) { nodeValue = value; }
  int getNodeType() const { return nodeType; }
  TDOMNode* getParentNode() const { return parentNode; }
  TDOMNodeList* getChildNodes() const { return childNodes; }
  TDOMNode* getFirstChild() const { return childNodes->item(0); }
  bool hasChildNodes() const { return childNodes->getLength() > 0; }
  // The attribute map of an element, nullptr for every other node.
  TDOMNamedNodeMap* getAttributes() const { return nodeType == ELEMENT_NODE ? attributes : nullptr; }
  // Appends node to the children and becomes its parent; returns node. TDOMException for a node
  // of another document.
  TDOMNode* appendChild(TDOMNode* node);

protected:
  TDOMNode(TDOMDocument* ownerDocument, int nodeType, const QString& nodeName);

  TDOMDocument* ownerDocument;
  TDOMNamedNodeMap* attributes = nullptr;
  QString nodeName;
  QString nodeValue;
  int nodeType;
  TDOMNode* parentNode = nullptr;
  TDOMNodeList* childNodes;
};

class TDOMAttr : public TDOMNode {
public:
  // The attribute's value is its node value.
  QString getValue() const { return nodeValue; }
  bool getSpecified() const { return specified; }

private:
  friend class TDOMDocument;
  TDOMAttr(TDOMDocument* ownerDocument, const QString& name, const QString& value);
  bool specified;
};

class TDOMElement : public TDOMNode {
public:
  QString getTagName() const { return nodeName; }
  // Sets the attribute on the element's map (see TDOMNamedNodeMap::setNamedItem); returns it.
  TDOMAttr* setAttributeNode(TDOMAttr* attribute);

private:
  friend class TDOMDocument;
  TDOMElement(TDOMDocument* ownerDocument, const QString& tagName);
};

class TDOMCharacterData : public TDOMNode {
public:
  QString getData() const { return data; }

protected:
  TDOMCharacterData(TDOMDocument* ownerDocument, int nodeType, const QString& data);
  QString data;
};

class TDOMText : public TDOMCharacterData {
protected:
  friend class TDOMDocument;
  TDOMText(TDOMDocument* ownerDocument, const QString& data, int nodeType = TEXT_NODE)
      : TDOMCharacterData(ownerDocument, nodeType, data) {}
};

class TDOMCDATASection : public TDOMText {
private:
  friend class TDOMDocument;
  TDOMCDATASection(TDOMDocument* ownerDocument, const QString& data)
      : TDOMText(ownerDocument, data, CDATA_SECTION_NODE) {}
};

class TDOMComment : public TDOMCharacterData {
private:
  friend class TDOMDocument;
  TDOMComment(TDOMDocument* ownerDocument, const QString& data)
      : TDOMCharacterData(ownerDocument, COMMENT_NODE, data) {}
};

// The deepest nesting of elements a document is read with; a plug-in needs a handful of levels.
inline constexpr int MaxXmlDepth = 256;

class TDOMDocument : public TDOMNode {
public:
  // An empty document over parser (borrowed; it must outlive loadFromFile).
  explicit TDOMDocument(TXmlParser* parser);

  TDOMElement* createElement(const QString& tagName);
  TDOMText* createTextNode(const QString& data);
  TDOMComment* createComment(const QString& data);
  TDOMCDATASection* createCDATASection(const QString& data);
  // An attribute with an empty value; give it its value with setNodeValue.
  TDOMAttr* createAttribute(const QString& name);

  // Reads the file into the tree. Throws Exception "File <path> not found", the invalid end tag
  // text, a parsing error text for a file the scanner cannot read to its end, or one for elements
  // nested deeper than MaxXmlDepth.
  void loadFromFile(const QString& fileName);

private:
  TXmlParser* parser;
};
