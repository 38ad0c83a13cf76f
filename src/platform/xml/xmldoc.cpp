#include "platform/xml/xmldoc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/rtl/exceptions.h"

namespace {

// libxml2 hands out valid UTF-8 only.
WideString utf8_to_utf16(const xmlChar* text) {
  WideString out;
  if (text == nullptr) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != 0) {
    char32_t c = *s;
    int extra = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    }
    ++s;
    for (; extra > 0 && (*s & 0xC0) == 0x80; --extra, ++s) c = (c << 6) | (*s & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

WideString wide(const char* ascii) {
  WideString out;
  for (; *ascii != 0; ++ascii) out += static_cast<char16_t>(*ascii);
  return out;
}

struct FirstError {
  bool seen = false;
  std::string message;
  int line = 0;
};

void collect_error(void* context, xmlErrorPtr error) {
  auto* first = static_cast<FirstError*>(context);
  if (first->seen || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->seen = true;
  first->message = error->message != nullptr ? error->message : "unknown error";
  while (!first->message.empty() && std::isspace(static_cast<unsigned char>(first->message.back())))
    first->message.pop_back();
  first->line = error->line;
}

void ignore_generic(void*, const char*, ...) {}

xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// libxml2 keeps its handlers per thread; the parse installs its own and puts
// back whatever the thread had.
class ParseHandlers {
 public:
  explicit ParseHandlers(FirstError* first)
      : structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext),
        loader_(xmlGetExternalEntityLoader()) {
    xmlSetStructuredErrorFunc(first, collect_error);
    xmlSetGenericErrorFunc(nullptr, ignore_generic);
    xmlSetExternalEntityLoader(refuse_external);
  }
  ~ParseHandlers() {
    xmlSetExternalEntityLoader(loader_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
    xmlSetStructuredErrorFunc(structured_context_, structured_);
  }
  ParseHandlers(const ParseHandlers&) = delete;
  ParseHandlers& operator=(const ParseHandlers&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlExternalEntityLoader loader_;
};

[[noreturn]] void fail(const std::string& utf8_message, int line) {
  std::string text = "XML parse error";
  if (line > 0) text += " at line " + std::to_string(line);
  text += ": " + utf8_message;
  throw EXmlParseError(rtl::utf8_to_cp1251(text), line);
}

int line_of(const std::string& text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

xmlDocPtr parse(const std::string& text, const char* url) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) fail("the text is too large", 0);
  xmlInitParser();
  FirstError first;
  xmlDocPtr doc = nullptr;
  {
    ParseHandlers handlers(&first);
    // Never NOENT, DTDLOAD, DTDATTR, DTDVALID or HUGE: no entity is expanded
    // beyond libxml2's own limits and nothing outside the text is read.
    doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), url, nullptr, XML_PARSE_NONET);
  }
  if (first.seen) {
    if (doc != nullptr) xmlFreeDoc(doc);
    fail(first.message, first.line);
  }
  if (doc == nullptr) fail("Document is empty", 0);
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    xmlFreeDoc(doc);
    const std::size_t at = text.find("<!DOCTYPE");
    fail("a DOCTYPE declaration is not accepted", at == std::string::npos ? 0 : line_of(text, at));
  }
  if (xmlDocGetRootElement(doc) == nullptr) {
    xmlFreeDoc(doc);
    fail("Document has no root element", 0);
  }
  return doc;
}

std::string read_file(const AnsiString& path) {
  std::ifstream in(rtl::cp1251_to_utf8(path), std::ios::binary);
  if (!in) throw Exception("Cannot open file '" + path + "'");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read file '" + path + "'");
  return std::move(content).str();
}

bool is_text(const xmlNode* node) {
  return node != nullptr && (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE);
}

}  // namespace

WideString IXMLNode::NodeName() const {
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_TEXT_NODE:
      return wide("#text");
    case XML_CDATA_SECTION_NODE:
      return wide("#cdata-section");
    case XML_COMMENT_NODE:
      return wide("#comment");
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      WideString name;
      if (node_->ns != nullptr && node_->ns->prefix != nullptr) name = utf8_to_utf16(node_->ns->prefix) + u":";
      return name + utf8_to_utf16(node_->name);
    }
    default:
      return utf8_to_utf16(node_->name);
  }
}

WideString IXMLNode::Text() const {
  if (node_ == nullptr) return {};
  switch (node_->type) {
    case XML_ATTRIBUTE_NODE: {
      // A document without a DTD has no entity references left in values.
      WideString value;
      for (const xmlNode* child = node_->children; child != nullptr; child = child->next)
        if (is_text(child)) value += utf8_to_utf16(child->content);
      return value;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return utf8_to_utf16(node_->content);
    case XML_ELEMENT_NODE:
      if (IsTextElement()) return utf8_to_utf16(node_->children->content);
      throw Exception("Element \"" + rtl::utf8_to_cp1251(reinterpret_cast<const char*>(node_->name)) +
                      "\" does not contain a single text node");
    default:
      return {};
  }
}

Variant IXMLNode::NodeValue() const {
  WideString text = Text();
  if (text.empty()) return Variant();
  return Variant(std::move(text));
}

bool IXMLNode::IsTextElement() const {
  return node_ != nullptr && node_->type == XML_ELEMENT_NODE && is_text(node_->children) &&
         node_->children->next == nullptr;
}

bool IXMLNode::HasChildNodes() const {
  return node_ != nullptr && node_->type == XML_ELEMENT_NODE && node_->children != nullptr;
}

IXMLNodeList IXMLNode::AttributeNodes() const {
  IXMLNodeList list;
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return list;
  for (xmlAttr* a = node_->properties; a != nullptr; a = a->next) list.nodes_.push_back(reinterpret_cast<xmlNode*>(a));
  return list;
}

IXMLNodeList IXMLNode::ChildNodes() const {
  IXMLNodeList list;
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return list;
  for (xmlNode* c = node_->children; c != nullptr; c = c->next) list.nodes_.push_back(c);
  return list;
}

IXMLNode IXMLNodeList::Nodes(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("Node index " + std::to_string(index) + " out of bounds (" + std::to_string(Count()) + ")");
  return IXMLNode(nodes_[static_cast<std::size_t>(index)]);
}

TXMLDocument::TXMLDocument() = default;

TXMLDocument::~TXMLDocument() {
  SetActive(false);
}

void TXMLDocument::SetXML(std::vector<AnsiString> lines) {
  lines_ = std::move(lines);
}

void TXMLDocument::SetFileName(const AnsiString& path) {
  if (path == file_name_) return;
  if (doc_ != nullptr && loaded_from_file_)
    SetActive(false);
  else if (doc_ == nullptr)
    lines_.clear();
  file_name_ = path;
}

void TXMLDocument::SetActive(bool active) {
  if (!active) {
    if (doc_ != nullptr) xmlFreeDoc(doc_);
    doc_ = nullptr;
    loaded_from_file_ = false;
    return;
  }
  if (doc_ != nullptr) return;
  if (!file_name_.empty()) {
    const std::string text = read_file(file_name_);
    doc_ = parse(text, rtl::cp1251_to_utf8(file_name_).c_str());
    loaded_from_file_ = true;
    return;
  }
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  doc_ = parse(text, nullptr);
}

IXMLNode TXMLDocument::DocumentElement() const {
  if (doc_ == nullptr) throw Exception("XML document is not active");
  return IXMLNode(xmlDocGetRootElement(doc_));
}
