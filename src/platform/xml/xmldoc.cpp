#include "platform/xml/xmldoc.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

constexpr std::uint32_t text_name = 0;
constexpr std::uint32_t cdata_name = 1;
constexpr std::uint32_t comment_name = 2;
const xmlChar* const xmlns = reinterpret_cast<const xmlChar*>("xmlns");

// libxml2 hands out valid UTF-8 only.
WideString utf8_to_utf16(std::string_view text) {
  WideString out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = s + text.size();
  while (s != end) {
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
    for (; extra > 0 && s != end && (*s & 0xC0) == 0x80; --extra, ++s) c = (c << 6) | (*s & 0x3F);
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

struct FirstError {
  bool seen = false;
  std::string message;
  int line = 0;

  void note(std::string text, int at_line) {
    if (seen) return;
    seen = true;
    message = std::move(text);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    line = at_line;
  }
};

void collect_error(void* context, xmlErrorPtr error) noexcept {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  auto* first = static_cast<FirstError*>(context);
  try {
    first->note(error->message != nullptr ? error->message : "unknown error", error->line);
  } catch (const std::bad_alloc&) {
    first->seen = true;  // the message is lost, the failure is not
  }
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

std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool is_blank(xmlChar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What each attribute of a start tag is, in the tag's order.
enum class Place : std::uint8_t { attribute, declaration, xml_declaration };

// Leaves the list empty: the tag could not be read.
void unreadable(std::vector<Place>& places) {
  places.clear();
}

// libxml2 hands an element's namespace declarations ("xmlns", "xmlns:p") and
// its other attributes over in two lists, and keeps no record of "xmlns:xml";
// the start tag, which the parser still holds whole in its input when it
// reports the element, tells how they interleave. Empty when the tag cannot
// be read.
void attribute_places(xmlParserCtxtPtr ctxt, std::vector<Place>& places) {
  places.clear();
  if (ctxt == nullptr || ctxt->input == nullptr || ctxt->input->base == nullptr) return;
  const xmlChar* const base = ctxt->input->base;
  const xmlChar* const end = ctxt->input->cur;  // on the tag's ">" or "/>"
  // No "<" stands inside a start tag: not in a name, not in a value.
  const xmlChar* p = end;
  while (p != base && *(p - 1) != '<') --p;
  if (p == base) return unreadable(places);
  while (p != end && !is_blank(*p)) ++p;  // the element's name
  for (;;) {
    while (p != end && is_blank(*p)) ++p;
    if (p == end) return;
    const xmlChar* name = p;
    while (p != end && *p != '=' && !is_blank(*p)) ++p;
    const std::string_view n(reinterpret_cast<const char*>(name), static_cast<std::size_t>(p - name));
    while (p != end && is_blank(*p)) ++p;
    if (p == end || *p != '=') return unreadable(places);
    ++p;
    while (p != end && is_blank(*p)) ++p;
    if (p == end || (*p != '"' && *p != '\'')) return unreadable(places);
    const xmlChar* close = std::find(p + 1, end, *p);
    if (close == end) return unreadable(places);
    p = close + 1;
    places.push_back(n == "xmlns:xml"                             ? Place::xml_declaration
                     : n == "xmlns" || n.substr(0, 6) == "xmlns:" ? Place::declaration
                                                                  : Place::attribute);
  }
}

// The SAX handlers that build the tree, as libxml2's own tree builder shapes
// it: adjacent texts (and adjacent CDATA sections) make one node, an empty
// CDATA section is a node of its own between the texts beside it; what stands
// outside the document element is dropped.
class Builder {
 public:
  Builder(xml::Tree& tree, FirstError& first, std::size_t input_size) : tree_(tree), first_(first) {
    tree_ = xml::Tree{};
    tree_.names = {"#text", "#cdata-section", "#comment"};
    // Untouched capacity costs no memory, so an estimate on the generous side
    // spares the copies of growing; where even that cannot be had, growing will do.
    try {
      tree_.nodes.reserve(input_size / 4 + 16);
      tree_.child_ids.reserve(input_size / 8 + 16);
      tree_.text.reserve(input_size + input_size / 2);
    } catch (const std::bad_alloc&) {
    }
  }

  // What stopped the parse from inside a handler (memory, say), to raise once
  // libxml2 has returned: nothing may unwind through its frames.
  std::exception_ptr failure() const { return failure_; }

  static xmlSAXHandler handler() {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.initialized = XML_SAX2_MAGIC;
    h.startElementNs = start_element;
    h.endElementNs = end_element;
    h.characters = characters;
    h.ignorableWhitespace = characters;
    h.cdataBlock = cdata;
    h.comment = comment;
    h.processingInstruction = processing_instruction;
    h.internalSubset = internal_subset;
    return h;
  }

  void attach(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }

 private:
  // Runs a handler's work on the builder; an exception stops the parse.
  template <class F>
  static void guarded(void* ctx, F&& work) noexcept {
    Builder& b = *static_cast<Builder*>(ctx);
    if (b.failure_) return;
    try {
      work(b);
    } catch (...) {
      b.failure_ = std::current_exception();
      if (b.ctxt_) xmlStopParser(b.ctxt_);
    }
  }

  static void start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*,
                            int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                            const xmlChar** attributes) {
    guarded(ctx, [&](Builder& b) {
      b.start(localname, prefix, nb_namespaces, namespaces, nb_attributes - nb_defaulted, attributes);
    });
  }
  static void end_element(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(ctx, [](Builder& b) { b.end(); });
  }
  static void characters(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](Builder& b) { b.add_text(xml::NodeType::text, text_name, ch, len); });
  }
  static void cdata(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](Builder& b) { b.add_text(xml::NodeType::cdata, cdata_name, ch, len); });
  }
  static void comment(void* ctx, const xmlChar* value) {
    guarded(ctx, [&](Builder& b) {
      if (!b.open_.empty()) b.add_leaf(xml::NodeType::comment, comment_name, view(value));
    });
  }
  static void processing_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    guarded(ctx, [&](Builder& b) {
      if (!b.open_.empty()) b.add_leaf(xml::NodeType::processing_instruction, b.name_id(nullptr, target), view(data));
    });
  }
  static void internal_subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(ctx, [](Builder& b) { b.stop("a DOCTYPE declaration is not accepted"); });
  }

  void stop(const char* message) {
    first_.note(message, ctxt_ && ctxt_->input ? ctxt_->input->line : 0);
    if (ctxt_) xmlStopParser(ctxt_);
  }

  std::uint32_t name_id(const xmlChar* prefix, const xmlChar* local) {
    // libxml2 interns names, so a pair of pointers names one text; a second
    // entry for the same text would only cost a row.
    const auto key = std::make_pair(prefix, local);
    if (const auto it = names_.find(key); it != names_.end()) return it->second;
    std::string name;
    if (prefix != nullptr) (name += view(prefix)) += ':';
    name += view(local);
    const auto id = static_cast<std::uint32_t>(tree_.names.size());
    tree_.names.push_back(std::move(name));
    names_.emplace(key, id);
    return id;
  }

  // Appends to the text; false (and the parse stopped) when offsets would overflow.
  bool append(std::string_view bytes) {
    if (tree_.text.size() + bytes.size() > UINT32_MAX) {
      stop("the text is too large");
      return false;
    }
    tree_.text.append(bytes);
    return true;
  }

  std::uint32_t new_node(xml::NodeType type, std::uint32_t name) {
    const auto id = static_cast<std::uint32_t>(tree_.nodes.size());
    xml::Node n;
    n.type = type;
    n.name = name;
    n.value = static_cast<std::uint32_t>(tree_.text.size());
    tree_.nodes.push_back(n);
    return id;
  }

  void add_leaf(xml::NodeType type, std::uint32_t name, std::string_view value) {
    const std::uint32_t id = new_node(type, name);
    if (!append(value)) return;
    tree_.nodes[id].value_size = static_cast<std::uint32_t>(value.size());
    pending_.push_back(id);
  }

  void add_text(xml::NodeType type, std::uint32_t name, const xmlChar* ch, int len) {
    // libxml2 reports an empty CDATA section, and never an empty text.
    if (open_.empty() || len < 0 || (len == 0 && type == xml::NodeType::text)) return;
    const std::string_view bytes(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    // Nothing lands in the text after the value of a parent's last child but
    // that child's own text, so a run that goes on extends it in place.
    if (pending_.size() > open_.back().first_child) {
      xml::Node& last = tree_.nodes[pending_.back()];
      if (last.type == type) {
        if (append(bytes)) last.value_size += static_cast<std::uint32_t>(bytes.size());
        return;
      }
    }
    add_leaf(type, name, bytes);
  }

  void add_attribute(std::uint32_t name, std::string_view value) {
    const std::uint32_t id = new_node(xml::NodeType::attribute, name);
    // A value whose "&" came from a reference reaches the handler as "&#38;".
    std::size_t size = 0;
    for (std::size_t at = 0;;) {
      const std::size_t amp = value.find("&#38;", at);
      if (!append(value.substr(at, amp - at))) return;
      size += std::min(amp, value.size()) - at;
      if (amp == std::string_view::npos) break;
      if (!append("&")) return;
      ++size;
      at = amp + 5;
    }
    tree_.nodes[id].value_size = static_cast<std::uint32_t>(size);
  }

  void start(const xmlChar* localname, const xmlChar* prefix, int nb_namespaces, const xmlChar** namespaces,
             int nb_attributes, const xmlChar** attributes) {
    if (open_.empty() && !tree_.nodes.empty()) return;  // nothing after the document element
    const std::uint32_t id = new_node(xml::NodeType::element, name_id(prefix, localname));
    if (!open_.empty()) pending_.push_back(id);

    std::vector<Place>& places = places_;
    attribute_places(ctxt_, places);
    const auto declarations = std::count(places.begin(), places.end(), Place::declaration);
    const auto ordinary = std::count(places.begin(), places.end(), Place::attribute);
    if (declarations != nb_namespaces || ordinary != nb_attributes) {
      // A tag the scan cannot read (never seen): declarations first, then the rest.
      places.assign(static_cast<std::size_t>(nb_namespaces), Place::declaration);
      places.resize(places.size() + static_cast<std::size_t>(nb_attributes), Place::attribute);
    }
    const xmlChar** declaration = namespaces;
    const xmlChar** attribute = attributes;
    for (const Place place : places) {
      switch (place) {
        case Place::xml_declaration:
          // Its only allowed value: any other fails the parse.
          add_attribute(name_id(xmlns, reinterpret_cast<const xmlChar*>("xml")),
                        "http://www.w3.org/XML/1998/namespace");
          break;
        case Place::declaration:
          add_attribute(declaration[0] ? name_id(xmlns, declaration[0]) : name_id(nullptr, xmlns),
                        view(declaration[1]));
          declaration += 2;
          break;
        case Place::attribute:
          add_attribute(name_id(attribute[1], attribute[0]),
                        std::string_view(reinterpret_cast<const char*>(attribute[3]),
                                         static_cast<std::size_t>(attribute[4] - attribute[3])));
          attribute += 5;
          break;
      }
    }
    tree_.nodes[id].attributes = static_cast<std::uint32_t>(tree_.nodes.size() - id - 1);
    open_.push_back({id, pending_.size()});
  }

  void end() {
    if (open_.empty()) return;
    const Open o = open_.back();
    open_.pop_back();
    xml::Node& n = tree_.nodes[o.id];
    n.children = static_cast<std::uint32_t>(tree_.child_ids.size());
    n.child_count = static_cast<std::uint32_t>(pending_.size() - o.first_child);
    tree_.child_ids.insert(tree_.child_ids.end(), pending_.begin() + static_cast<std::ptrdiff_t>(o.first_child),
                           pending_.end());
    pending_.resize(o.first_child);
  }

  struct Open {
    std::uint32_t id;
    std::size_t first_child;  // where its children start in pending_
  };
  struct PairHash {
    std::size_t operator()(const std::pair<const xmlChar*, const xmlChar*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };

  xml::Tree& tree_;
  FirstError& first_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::exception_ptr failure_;
  std::vector<Place> places_;  // of the start tag at hand
  std::vector<Open> open_;
  std::vector<std::uint32_t> pending_;  // children of the open elements, innermost last
  std::unordered_map<std::pair<const xmlChar*, const xmlChar*>, std::uint32_t, PairHash> names_;
};

struct Reader {
  std::string_view text;
  std::size_t at = 0;

  static int read(void* context, char* buffer, int len) {
    auto& r = *static_cast<Reader*>(context);
    const std::size_t n = std::min(static_cast<std::size_t>(len), r.text.size() - r.at);
    std::memcpy(buffer, r.text.data() + r.at, n);
    r.at += n;
    return static_cast<int>(n);
  }
  static int close(void*) { return 0; }
};

// Parses into tree; a failure raises EXmlParseError and leaves tree empty.
void parse(std::string_view text, xml::Tree& tree) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) fail("the text is too large", 0);
  if (text.empty()) fail("Document is empty", 0);
  xmlInitParser();
  FirstError first;
  {
    Builder builder(tree, first, text.size());
    xmlSAXHandler sax = Builder::handler();
    Reader reader{text};
    ParseHandlers handlers(&first);
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(&sax, &builder, Reader::read, Reader::close, &reader, XML_CHAR_ENCODING_NONE);
    if (ctxt == nullptr) {
      tree = xml::Tree{};
      fail("out of memory", 0);
    }
    builder.attach(ctxt);
    // Never NOENT, DTDLOAD, DTDATTR, DTDVALID or HUGE: no entity is expanded
    // beyond libxml2's own limits and nothing outside the text is read.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    xmlParseDocument(ctxt);
    xmlFreeParserCtxt(ctxt);
    if (const std::exception_ptr failure = builder.failure()) {
      tree = xml::Tree{};
      std::rethrow_exception(failure);
    }
  }
  if (first.seen || tree.nodes.empty()) {
    tree = xml::Tree{};
    if (first.seen) fail(first.message, first.line);
    fail("Document has no root element", 0);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open file '" + rtl::shown_path(path) + "'");
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read file '" + rtl::shown_path(path) + "'");
  return std::move(content).str();
}

bool is_text(const xml::Node& n) {
  return n.type == xml::NodeType::text || n.type == xml::NodeType::cdata;
}

}  // namespace

WideString IXMLNode::NodeName() const {
  return utf8_to_utf16(name_utf8());
}

std::string_view IXMLNode::text_utf8() const {
  if (tree_ == nullptr) return {};
  const xml::Node& n = node();
  if (n.type != xml::NodeType::element) return tree_->value_of(n);
  if (IsTextElement()) return tree_->value_of(tree_->nodes[tree_->child_ids[n.children]]);
  throw Exception("Element \"" + rtl::utf8_to_cp1251(name_utf8()) + "\" does not contain a single text node");
}

WideString IXMLNode::Text() const {
  return utf8_to_utf16(text_utf8());
}

Variant IXMLNode::NodeValue() const {
  const std::string_view text = text_utf8();
  if (text.empty()) return Variant();
  return Variant::utf8(text);
}

bool IXMLNode::IsTextElement() const {
  if (tree_ == nullptr) return false;
  const xml::Node& n = node();
  return n.type == xml::NodeType::element && n.child_count == 1 && is_text(tree_->nodes[tree_->child_ids[n.children]]);
}

IXMLNodeList IXMLNode::AttributeNodes() const {
  IXMLNodeList list;
  if (tree_ == nullptr || node().type != xml::NodeType::element) return list;
  list.tree_ = tree_;
  list.first_ = id_ + 1;
  list.count_ = static_cast<int>(node().attributes);
  return list;
}

IXMLNodeList IXMLNode::ChildNodes() const {
  IXMLNodeList list;
  if (tree_ == nullptr || node().type != xml::NodeType::element) return list;
  list.tree_ = tree_;
  list.ids_ = tree_->child_ids.data() + node().children;
  list.count_ = static_cast<int>(node().child_count);
  return list;
}

IXMLNode IXMLNodeList::Nodes(int index) const {
  if (index < 0 || index >= count_)
    throw ERangeError("Node index " + std::to_string(index) + " out of bounds (" + std::to_string(count_) + ")");
  const auto i = static_cast<std::uint32_t>(index);
  return IXMLNode(tree_, ids_ ? ids_[i] : first_ + i);
}

TXMLDocument::TXMLDocument() = default;

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::SetXML(const std::vector<AnsiString>& lines) {
  std::size_t size = 0;
  for (const AnsiString& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  text_ = std::move(text);
}

void TXMLDocument::SetFileName(const std::string& path) {
  if (path == file_name_) return;
  if (Active() && loaded_from_file_)
    SetActive(false);
  else if (!Active())
    text_ = std::string();
  file_name_ = path;
}

void TXMLDocument::SetActive(bool active) {
  if (!active) {
    tree_ = xml::Tree{};
    loaded_from_file_ = false;
    return;
  }
  if (Active()) return;
  if (!file_name_.empty()) {
    parse(read_file(file_name_), tree_);
    loaded_from_file_ = true;
    return;
  }
  parse(text_, tree_);
}

IXMLNode TXMLDocument::DocumentElement() const {
  if (!Active()) throw Exception("XML document is not active");
  return IXMLNode(&tree_, 0);
}
