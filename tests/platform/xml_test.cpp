#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldoc.h"

namespace {

// An XML declaration must be the very first thing in the text, so tests put this before everything
// else. Text without it is read as UTF-8, which the "not UTF-8" case below relies on.
const AnsiString prolog = R"(<?xml version="1.0" encoding="windows-1251"?>)";

AnsiString narrow(const WideString& w) {
  return rtl::utf16_to_cp1251(w);
}

// Parses the lines; the document stays active for the test's reads.
struct Parsed {
  // A parse error leaves the constructor as an exception, so a test that gets past this line has a
  // loaded tree.
  explicit Parsed(std::vector<AnsiString> lines) {
    doc.SetXML(std::move(lines));
    doc.SetActive(true);
  }
  IXMLNode root() const { return doc.DocumentElement(); }
  TXMLDocument doc;
};

// The error message of parsing the text, or "" when it parses.
std::string parse_error(const std::string& text, int* line = nullptr) {
  TXMLDocument doc;
  // The whole text goes in as a single line, so the error's line number counts the breaks written
  // in the text itself.
  doc.SetXML({text});
  try {
    doc.SetActive(true);
  } catch (const EXmlParseError& e) {
    EXPECT_FALSE(doc.Active());
    // Written on failure alone: a caller that presets its variable can tell an error from a text
    // that parsed.
    if (line != nullptr) *line = e.Line;
    return e.Message;
  }
  return "";
}

// Replaces a file of the same name, which one test uses to change a file behind the document's
// back. Binary mode keeps CR LF as given, and the unnamed stream closes at the end of its
// statement, so the content is on disk before the path is returned.
std::filesystem::path temp_file(const std::string& name, const std::string& content) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace

TEST(XmlDocument, KeepsLineBreaksAsTextNodesAndTheDocumentOrder) {
  Parsed p({prolog, R"(<RQ V="1">)", R"(<DAT B="2" A="1"><TS>2014</TS><E/></DAT>)", "</RQ>"});
  const IXMLNode root = p.root();
  EXPECT_EQ(narrow(root.NodeName()), "RQ");
  const IXMLNodeList children = root.ChildNodes();
  // The breaks after the RQ tag and after DAT each give a text node: 0 is text, 1 is DAT, 2 is
  // text. The break after the prolog lies outside the root and gives none.
  ASSERT_EQ(children.Count(), 3);
  EXPECT_EQ(narrow(children.Nodes(0).NodeName()), "#text");
  EXPECT_EQ(children.Nodes(0).NodeValue().to_text(), "\n");  // CR LF arrives as one line feed
  EXPECT_FALSE(children.Nodes(0).IsTextElement());
  EXPECT_FALSE(children.Nodes(0).HasChildNodes());
  EXPECT_EQ(children.Nodes(0).AttributeNodes().Count(), 0);
  EXPECT_EQ(narrow(children.Nodes(2).NodeName()), "#text");

  const IXMLNode dat = children.Get(1);
  EXPECT_EQ(narrow(dat.NodeName()), "DAT");
  EXPECT_FALSE(dat.IsTextElement());
  const IXMLNodeList attributes = dat.AttributeNodes();
  ASSERT_EQ(attributes.Count(), 2);
  EXPECT_EQ(narrow(attributes.First().NodeName()), "B");  // as written, not sorted
  EXPECT_EQ(attributes.Nodes(1).NodeValue().to_text(), "1");

  const IXMLNode ts = dat.ChildNodes().Nodes(0);
  // TS holds nothing but text, so it reads as a value; E below has no child at all and therefore
  // does not count as a text element.
  EXPECT_TRUE(ts.IsTextElement());
  EXPECT_TRUE(ts.HasChildNodes());
  EXPECT_EQ(ts.NodeValue().to_text(), "2014");
  const IXMLNode e = dat.ChildNodes().Nodes(1);
  EXPECT_FALSE(e.IsTextElement());
  EXPECT_FALSE(e.HasChildNodes());
}

TEST(XmlDocument, ConvertsWindows1251AndReadsEmptyValuesAsNull) {
  Parsed p({prolog, R"(<RQ NM="Готівка" E=""><L>Каса №1 «Ї»</L><Q>a&amp;b&#x4E2D;</Q><R><![CDATA[<x>]]></R></RQ>)"_a});
  const IXMLNode root = p.root();
  EXPECT_EQ(root.AttributeNodes().Nodes(0).NodeValue().to_text(), "Готівка"_a);
  EXPECT_EQ(root.AttributeNodes().Nodes(0).NodeName(), u"NM");
  EXPECT_TRUE(VarIsNull(root.AttributeNodes().Nodes(1).NodeValue()));
  EXPECT_EQ(root.ChildNodes().Nodes(0).NodeValue().to_text(), "Каса №1 «Ї»"_a);
  EXPECT_EQ(root.ChildNodes().Nodes(0).Text(), u"Каса №1 «Ї»");
  // A character without a Windows-1251 form becomes "?".
  EXPECT_EQ(root.ChildNodes().Nodes(1).NodeValue().to_text(), "a&b?");
  // A CDATA section counts as text here, and its markup characters come back unparsed.
  EXPECT_TRUE(root.ChildNodes().Nodes(2).IsTextElement());
  EXPECT_EQ(root.ChildNodes().Nodes(2).NodeValue().to_text(), "<x>");
}

TEST(XmlDocument, NamesOtherNodesAsTheDomDoes) {
  Parsed p({"<RQ xmlns:k=\"urn:k\"><!-- c --><k:X k:A=\"1\"/><?pi data?></RQ>"});
  const IXMLNodeList children = p.root().ChildNodes();
  ASSERT_EQ(children.Count(), 3);
  EXPECT_EQ(narrow(children.Nodes(0).NodeName()), "#comment");
  EXPECT_EQ(narrow(children.Nodes(1).NodeName()), "k:X");
  EXPECT_EQ(narrow(children.Nodes(1).AttributeNodes().First().NodeName()), "k:A");
  EXPECT_EQ(narrow(children.Nodes(2).NodeName()), "pi");
}

TEST(XmlDocument, ListsNamespaceDeclarationsAmongTheAttributesInDocumentOrder) {
  Parsed p({R"(<RQ a="1" xmlns="urn:d" b="2" xmlns:k="urn:k" k:c="3" xmlns:xml="http://www.w3.org/XML/1998/namespace")"
            R"( xml:lang="uk" xmlns:e="a&amp;b"><k:X xmlns:k="urn:k2" xmlns="" V="4"/></RQ>)"});
  const IXMLNodeList attributes = p.root().AttributeNodes();
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (int i = 0; i < attributes.Count(); ++i) {
    names.push_back(narrow(attributes.Nodes(i).NodeName()));
    values.push_back(attributes.Nodes(i).NodeValue().to_text());
  }
  // libxml2 keeps namespace declarations in a list apart from the attributes, so this interleaved
  // order has to be restored from the source. Declaring the xml prefix is legal with this URI; the
  // table of malformed texts has it with another one, which is refused.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "xmlns", "b", "xmlns:k", "k:c", "xmlns:xml", "xml:lang", "xmlns:e"}));
  EXPECT_EQ(values, (std::vector<std::string>{"1", "urn:d", "2", "urn:k", "3", "http://www.w3.org/XML/1998/namespace",
                                              "uk", "a&b"}));

  const IXMLNode x = p.root().ChildNodes().First();
  EXPECT_EQ(narrow(x.NodeName()), "k:X");
  const IXMLNodeList own = x.AttributeNodes();
  // The declarations of the parent are not repeated here: the list holds what the k:X tag itself
  // writes, with k bound anew.
  ASSERT_EQ(own.Count(), 3);
  EXPECT_EQ(narrow(own.Nodes(0).NodeName()), "xmlns:k");
  EXPECT_EQ(own.Nodes(0).NodeValue().to_text(), "urn:k2");
  EXPECT_EQ(narrow(own.Nodes(1).NodeName()), "xmlns");
  EXPECT_TRUE(VarIsNull(own.Nodes(1).NodeValue()));  // an empty declaration, like any empty value
  EXPECT_EQ(narrow(own.Nodes(2).NodeName()), "V");
}

TEST(XmlDocument, ShapesTextAndOtherNodesAsTheDomDoes) {
  const std::string long_text(5000, 'x');
  Parsed p(
      {"<!-- before --><?pi before?>\r\n<RQ V=\"a&amp;b&#38;c&lt;&amp;#38;\">"
       "<A>a<![CDATA[b]]>c</A><B><![CDATA[a]]><![CDATA[b]]></B><C>a<!--x-->b</C><D>" +
       long_text + "</D><E>a&amp;b&#x4E2D;c</E></RQ>\r\n<!-- after -->"});
  const IXMLNode root = p.root();
  // References are decoded once: the closing "&amp;#38;" gives "&" followed by a literal "#38;",
  // not a second "&".
  EXPECT_EQ(root.AttributeNodes().First().NodeValue().to_text(), "a&b&c<&#38;");
  const IXMLNodeList children = root.ChildNodes();
  ASSERT_EQ(children.Count(), 5);  // nothing outside the document element
  // Text a, CDATA b and text c stay three nodes, since text and CDATA do not merge with each
  // other.
  EXPECT_EQ(children.Nodes(0).ChildNodes().Count(), 3);
  EXPECT_EQ(narrow(children.Nodes(0).ChildNodes().Nodes(1).NodeName()), "#cdata-section");
  // Adjacent CDATA sections make one node, as adjacent texts do.
  EXPECT_TRUE(children.Nodes(1).IsTextElement());
  EXPECT_EQ(children.Nodes(1).NodeValue().to_text(), "ab");
  EXPECT_EQ(children.Nodes(2).ChildNodes().Count(), 3);
  EXPECT_EQ(children.Nodes(2).ChildNodes().Nodes(1).NodeValue().to_text(), "x");
  EXPECT_TRUE(children.Nodes(3).IsTextElement());
  // A long run of text must still arrive as one node, or D would stop being a text element.
  EXPECT_EQ(children.Nodes(3).NodeValue().to_text(), long_text);
  EXPECT_TRUE(children.Nodes(4).IsTextElement());
  EXPECT_EQ(children.Nodes(4).Text(), u"a&b\u4E2Dc");
  // A default handle reads as nothing.
  const IXMLNode none;
  EXPECT_EQ(none.NodeName(), u"");
  EXPECT_FALSE(none.HasChildNodes());
  EXPECT_EQ(none.ChildNodes().Count(), 0);
  EXPECT_TRUE(VarIsNull(none.NodeValue()));
}

// The children of an element as "name[value]" items, "name()" for a Null value.
std::string children_of(const IXMLNode& element) {
  std::string shape;
  const IXMLNodeList children = element.ChildNodes();
  for (int i = 0; i < children.Count(); ++i) {
    const Variant value = children.Nodes(i).NodeValue();
    shape += (i > 0 ? " " : "") + narrow(children.Nodes(i).NodeName()) +
             (VarIsNull(value) ? AnsiString("()") : "[" + value.to_text() + "]");
  }
  return shape;
}

// An empty CDATA section stands between the texts beside it, as in libxml2's own tree.
TEST(XmlDocument, AnEmptyCdataSectionIsAChildOfItsOwn) {
  Parsed p({prolog,
            "<RQ><L N=\"1\">Дя<![CDATA[]]>кую</L><A><![CDATA[]]></A><B><![CDATA[]]><![CDATA[x]]></B>"
            "<C>a<![CDATA[]]><![CDATA[]]>b</C><D><![CDATA[x]]><![CDATA[]]>y</D><E><![CDATA[]]>y</E></RQ>"_a});
  const IXMLNodeList children = p.root().ChildNodes();
  ASSERT_EQ(children.Count(), 6);
  const IXMLNode l = children.Nodes(0);
  EXPECT_EQ(children_of(l), "#text[Дя] #cdata-section() #text[кую]"_a);
  EXPECT_FALSE(l.IsTextElement());
  EXPECT_THROW(l.NodeValue(), Exception);
  const IXMLNode a = children.Nodes(1);
  EXPECT_EQ(children_of(a), "#cdata-section()");
  EXPECT_TRUE(a.IsTextElement());
  EXPECT_TRUE(VarIsNull(a.NodeValue()));
  EXPECT_EQ(children_of(children.Nodes(2)), "#cdata-section[x]");  // adjacent sections still make one
  EXPECT_EQ(children_of(children.Nodes(3)), "#text[a] #cdata-section() #text[b]");
  EXPECT_EQ(children_of(children.Nodes(4)), "#cdata-section[x] #text[y]");
  EXPECT_EQ(children_of(children.Nodes(5)), "#cdata-section() #text[y]");
}

TEST(XmlDocument, RefusesOutOfRangeNodesAndValuesOfMixedElements) {
  Parsed p({"<RQ><A>x<B/></A></RQ>"});
  const IXMLNodeList children = p.root().ChildNodes();
  // With no white space in the text, A is the single child, so index 1 is the first one past the
  // end.
  EXPECT_THROW(children.Nodes(1), ERangeError);
  EXPECT_THROW(children.Nodes(-1), ERangeError);
  EXPECT_THROW(p.root().AttributeNodes().First(), ERangeError);
  // A mixes text with an element, so asking for its value throws instead of giving null or part of
  // the text.
  EXPECT_THROW(children.Nodes(0).NodeValue(), Exception);
}

TEST(XmlDocument, MalformedTextGivesTheFirstErrorWithItsLine) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, so that the NUL case keeps its 12 bytes: 4 for the
    // opening tag, 3 for the content, 5 for the closing tag.
    std::string text;
    const char* message_part;
    int line;
  } cases[] = {
      {"unclosed tags", prolog + "\r\n<RQ V=\"1\">\r\n<DAT>\r\n</RQ>",
       "Opening and ending tag mismatch: DAT line 3 and RQ", 4},
      {"cut short", prolog + "\r\n<RQ V=\"1\">\r\n<DAT DI=\"1", "AttValue", 3},
      {"byte without a Windows-1251 form", prolog + "<RQ>a\x98</RQ>", "input conversion failed", 0},
      {"not UTF-8", "<RQ>a\xFF</RQ>", "not proper UTF-8", 1},
      {"NUL inside", std::string("<RQ>a\0b</RQ>", 12), "Char 0x0 out of allowed range", 1},
      {"undeclared entity", "<RQ>&x;</RQ>", "Entity 'x' not defined", 1},
      {"empty", "", "Document is empty", 0},
      {"white space only", "\r\n  \r\n", "Start tag expected", 3},
      {"two roots", "<RQ/><RQ/>", "Extra content", 1},
      {"undeclared prefix", "<RQ>\r\n<k:X/></RQ>", "Namespace prefix k on X is not defined", 2},
      {"undeclared attribute prefix", "<RQ k:A=\"1\"/>", "Namespace prefix k for A on RQ is not defined", 1},
      {"empty prefix declaration", "<RQ xmlns:q=\"\"/>", "xmlns:q: Empty XML namespace is not allowed", 1},
      {"one name twice", "<RQ xmlns:a=\"u\" xmlns:b=\"u\" a:x=\"1\" b:x=\"2\"/>",
       "Namespaced Attribute x in 'u' redefined", 1},
      {"xml prefix elsewhere", "<RQ xmlns:xml=\"urn:x\"/>", "xml namespace prefix mapped to wrong URI", 1},
      // libxml2's own depth limit keeps the recursive walk's stack small.
      {"nested too deep",
       [] {
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "<a>";
         return deep;
       }(),
       "Excessive depth", 1},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a text that wrongly parses fails the line check too.
    int line = -1;
    const std::string message = parse_error(c.text, &line);
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
    // libxml2 can report this as a follow-up once tags are left open; finding it would mean a
    // later error had replaced the first.
    EXPECT_EQ(message.find("Premature end of data"), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(line, c.line) << c.name;
    // An error without a line has no number to look for in its message.
    if (c.line > 0) {
      EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
    }
  }
}

TEST(XmlDocument, RefusesEveryDtdAndReadsNothingOutside) {
  // If the parser ever followed an external entity to this file, the word could turn up in the
  // error message, which the loop checks for.
  const auto secret = temp_file("rontavel_xml_secret.txt", "SECRET");
  const std::string url = "file://" + secret.string();
  // Each entity holds ten of the one before: a is 10 characters, b 100, and so on to h with
  // 100,000,000, used once in an attribute and once in content.
  const std::string laughs = R"(<!DOCTYPE RQ [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
<!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">]>
<RQ V="&h;">&h;</RQ>)";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"external entity", "<!DOCTYPE RQ [<!ENTITY x SYSTEM \"" + url + "\">]><RQ>&x;</RQ>"},
      {"external entity in an attribute", "<!DOCTYPE RQ [<!ENTITY x SYSTEM \"" + url + "\">]><RQ V=\"&x;\"/>"},
      {"external parameter entity", "<!DOCTYPE RQ [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><RQ/>"},
      {"external DTD over the network", "<!DOCTYPE RQ SYSTEM \"http://192.0.2.1/journal.dtd\"><RQ>&x;</RQ>"},
      {"internal entity", "<!DOCTYPE RQ [<!ENTITY x \"1\">]><RQ V=\"&x;\"/>"},
      {"billion laughs", laughs},
  };
  for (const Case& c : cases) {
    const std::string message = parse_error(prolog + "\n" + c.text);
    EXPECT_FALSE(message.empty()) << c.name;
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << c.name;
  }
  // Index 4 is the internal entity case, so the order of the table matters here.
  EXPECT_NE(parse_error(prolog + "\n" + cases[4].text).find("DOCTYPE"), std::string::npos);
  int line = 0;
  // A DOCTYPE that declares nothing is refused as well, on its own line. Had the text parsed, line
  // would have stayed 0.
  parse_error(prolog + "\r\n<!DOCTYPE RQ>\r\n<RQ/>", &line);
  EXPECT_EQ(line, 2);
  std::filesystem::remove(secret);
}

TEST(XmlDocument, PutsBackTheThreadsErrorHandler) {
  int calls = 0;
  // Stands for a handler that other code on this thread installed before using the document.
  xmlSetStructuredErrorFunc(&calls, [](void* counter, xmlErrorPtr) { ++*static_cast<int*>(counter); });
  EXPECT_FALSE(parse_error("<RQ>").empty());
  // The document's parse failed without calling the handler, so its errors were caught elsewhere.
  EXPECT_EQ(calls, 0);
  // The same broken text given straight to libxml2 must now reach the handler, which shows it is
  // installed again with its own counter.
  xmlDocPtr doc = xmlReadMemory("<RQ>", 4, nullptr, nullptr, XML_PARSE_NONET);
  EXPECT_EQ(doc, nullptr);
  EXPECT_GT(calls, 0);
  // The handler points at a local variable, so it has to go before the test returns.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(XmlDocument, ActiveAndFileNameFollowTheComponentsRules) {
  const auto path = temp_file("rontavel_xml_file.xml", prolog + "\r\n<RQ V=\"1\"><TS>1</TS></RQ>\r\n");
  TXMLDocument doc;
  EXPECT_FALSE(doc.Active());
  EXPECT_THROW(doc.DocumentElement(), Exception);

  doc.SetXML({"<RQ/>"});
  doc.SetFileName(path.string());  // no document loaded: the lines go
  EXPECT_TRUE(doc.XML().empty());
  doc.SetActive(true);
  // The one child is TS from the file; the dropped line, an empty RQ, would have given none.
  EXPECT_EQ(doc.DocumentElement().ChildNodes().Count(), 1);

  // Loaded once: a second activation reads nothing, whatever the file holds now.
  temp_file("rontavel_xml_file.xml", "not XML");
  doc.SetActive(true);
  EXPECT_EQ(doc.DocumentElement().ChildNodes().Count(), 1);
  doc.SetFileName(path.string());  // the same name changes nothing
  EXPECT_TRUE(doc.Active());

  // Deactivating lets go of the loaded tree, so the next activation reads the file again and meets
  // the replaced content.
  doc.SetActive(false);
  EXPECT_THROW(doc.SetActive(true), EXmlParseError);
  EXPECT_FALSE(doc.Active());

  doc.SetFileName((path.parent_path() / "rontavel_no_such_file.xml").string());
  EXPECT_THROW(doc.SetActive(true), Exception);
  EXPECT_FALSE(doc.Active());
  std::filesystem::remove(path);

  // Without a file name the lines are parsed, joined by CR LF.
  TXMLDocument lines;
  lines.SetXML({prolog, "<RQ>", "<TS>1</TS>", "</RQ>"});
  lines.SetActive(true);
  // TS stands between two text nodes made by the joining breaks; lines joined without a break
  // would give a count of 1.
  EXPECT_EQ(lines.DocumentElement().ChildNodes().Count(), 3);
}
