// The XML document component: a journal XML text parsed by libxml2 into a
// compact tree of our own and read through read-only node handles, the way
// the journal walk visits it.
//
// Parsing keeps white space (line breaks between elements arrive as "#text"
// nodes), opens no network connection, loads no external entity or DTD and
// refuses a document that carries a DTD at all: the journal format has none,
// and without one no entity can expand into text.
//
// The tree holds every node in one array in document order and every name
// and value, as UTF-8, in one text, so that a journal of megabytes costs a few
// large blocks rather than millions of small ones, and freeing it is cheap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"

namespace xml {

enum class NodeType : std::uint8_t { element, attribute, text, cdata, comment, processing_instruction };

struct Node {
  std::uint32_t name = 0;        // index into Tree::names
  std::uint32_t value = 0;       // offset into Tree::text: an attribute's value, a text, comment or PI's data
  std::uint32_t value_size = 0;  // in bytes
  std::uint32_t attributes = 0;  // an element's attribute count; they follow it in Tree::nodes
  std::uint32_t children = 0;    // offset of an element's child ids in Tree::child_ids
  std::uint32_t child_count = 0;
  NodeType type = NodeType::element;
};

struct Tree {
  std::vector<Node> nodes;  // nodes[0] is the document element
  std::vector<std::uint32_t> child_ids;
  std::vector<std::string> names;  // qualified names; the first three are "#text", "#cdata-section", "#comment"
  std::string text;

  std::string_view name_of(const Node& n) const { return names[n.name]; }
  std::string_view value_of(const Node& n) const { return std::string_view(text).substr(n.value, n.value_size); }
};

}  // namespace xml

class IXMLNodeList;

// One element, attribute or other node of a loaded document. A handle: valid
// while its document stays active, cheap to copy.
class IXMLNode {
 public:
  IXMLNode() = default;

  // Qualified name of an element or attribute (namespace declarations
  // included); "#text" for a text node, "#cdata-section", "#comment", a
  // processing instruction's target.
  WideString NodeName() const;
  std::string_view name_utf8() const { return tree_ ? tree_->name_of(node()) : std::string_view(); }
  // An attribute's value, a text node's text or a text element's text;
  // Null when that text is empty. Any other element raises Exception.
  Variant NodeValue() const;
  // NodeValue as wide text; empty for Null.
  WideString Text() const;
  // An element whose only child is a text (or CDATA) node.
  bool IsTextElement() const;
  bool HasChildNodes() const { return tree_ && node().type == xml::NodeType::element && node().child_count > 0; }
  // In document order; empty for anything but an element.
  IXMLNodeList AttributeNodes() const;
  IXMLNodeList ChildNodes() const;

 private:
  friend class IXMLNodeList;
  friend class TXMLDocument;
  IXMLNode(const xml::Tree* tree, std::uint32_t id) : tree_(tree), id_(id) {}
  const xml::Node& node() const { return tree_->nodes[id_]; }
  std::string_view text_utf8() const;

  const xml::Tree* tree_ = nullptr;
  std::uint32_t id_ = 0;
};

class IXMLNodeList {
 public:
  int Count() const { return count_; }
  // Position outside 0..Count-1 raises ERangeError.
  IXMLNode Nodes(int index) const;
  IXMLNode Get(int index) const { return Nodes(index); }
  IXMLNode First() const { return Nodes(0); }

 private:
  friend class IXMLNode;
  const xml::Tree* tree_ = nullptr;
  const std::uint32_t* ids_ = nullptr;  // a child list; nullptr: attributes, the ids first_ on
  std::uint32_t first_ = 0;
  int count_ = 0;
};

class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // The text to parse when no file name is set: the lines joined with CR LF,
  // bytes as they are (the prolog names their encoding).
  void SetXML(const std::vector<AnsiString>& lines);
  const std::string& XML() const { return text_; }

  // A name equal to the current one changes nothing. A new name closes a
  // document loaded from a file, or drops the text when none is loaded. The
  // path is the file system's own bytes.
  void SetFileName(const std::string& path);
  const std::string& FileName() const { return file_name_; }

  // true parses the file (when a name is set) or the text, unless a document
  // is loaded already; a failure raises EXmlParseError and leaves the
  // component inactive. false frees the document and every node handle.
  void SetActive(bool active);
  bool Active() const { return !tree_.nodes.empty(); }

  // Raises Exception when the component is not active.
  IXMLNode DocumentElement() const;

 private:
  std::string text_;
  std::string file_name_;
  bool loaded_from_file_ = false;
  xml::Tree tree_;
};
