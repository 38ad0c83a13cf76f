// The XML document component: a journal XML text parsed by libxml2 and read
// through read-only node handles, the way the journal walk visits it.
//
// Parsing keeps white space (line breaks between elements arrive as "#text"
// nodes), opens no network connection, loads no external entity or DTD and
// refuses a document that carries a DTD at all: the journal format has none,
// and without one no entity can expand into text.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"

struct _xmlNode;
struct _xmlDoc;

class IXMLNodeList;

// One element, attribute or other node of a loaded document. A handle: valid
// while its document stays active, cheap to copy.
class IXMLNode {
 public:
  IXMLNode() = default;

  // Qualified name of an element or attribute; "#text" for a text node,
  // "#cdata-section", "#comment", a processing instruction's target.
  WideString NodeName() const;
  // An attribute's value, a text node's text or a text element's text;
  // Null when that text is empty. Any other element raises Exception.
  Variant NodeValue() const;
  // NodeValue as wide text; empty for Null.
  WideString Text() const;
  // An element whose only child is a text (or CDATA) node.
  bool IsTextElement() const;
  bool HasChildNodes() const;
  // In document order; empty for anything but an element.
  IXMLNodeList AttributeNodes() const;
  IXMLNodeList ChildNodes() const;

 private:
  friend class IXMLNodeList;
  friend class TXMLDocument;
  explicit IXMLNode(_xmlNode* node) : node_(node) {}
  _xmlNode* node_ = nullptr;  // an xmlAttr shares the head of xmlNode
};

class IXMLNodeList {
 public:
  int Count() const { return static_cast<int>(nodes_.size()); }
  // Position outside 0..Count-1 raises ERangeError.
  IXMLNode Nodes(int index) const;
  IXMLNode Get(int index) const { return Nodes(index); }
  IXMLNode First() const { return Nodes(0); }

 private:
  friend class IXMLNode;
  std::vector<_xmlNode*> nodes_;
};

class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // The text to parse when no file name is set: lines joined with CR LF,
  // bytes as they are (the prolog names their encoding).
  void SetXML(std::vector<AnsiString> lines);
  const std::vector<AnsiString>& XML() const { return lines_; }

  // A name equal to the current one changes nothing. A new name closes a
  // document loaded from a file, or drops the text lines when none is loaded.
  void SetFileName(const AnsiString& path);
  const AnsiString& FileName() const { return file_name_; }

  // true parses the file (when a name is set) or the text lines, unless a
  // document is loaded already; a failure raises EXmlParseError and leaves the
  // component inactive. false frees the document and every node handle.
  void SetActive(bool active);
  bool Active() const { return doc_ != nullptr; }

  // Raises Exception when the component is not active.
  IXMLNode DocumentElement() const;

 private:
  std::vector<AnsiString> lines_;
  AnsiString file_name_;
  bool loaded_from_file_ = false;
  _xmlDoc* doc_ = nullptr;
};
