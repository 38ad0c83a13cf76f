// What the journal window tests share: the program's five windows created as
// its start-up creates them, the journal fixture, and the rendering a
// journal's lines should give.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/About.h"
#include "app/Attention.h"
#include "app/JournalRender.h"
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "app/Xml_parse.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/modal.h"
#include "platform/xml/xmldoc.h"
#include "windows.h"

namespace journal_test {

namespace fs = std::filesystem;

using app_test::exe_dir;
using app_test::read_file;

inline std::string fixture(const std::string& name) {
  return std::string(RONTAVEL_FIXTURES) + "/" + name;
}

// The sample journal's lines: 0 prolog, 1 <RQ V="1">, then one document a
// line (receipt 138, Z-report 52, receipt 139, Z-reports 53 and 54), </RQ>.
inline std::vector<AnsiString> sample_lines() {
  return rtl::split_lines(read_file(fixture("sample_journal.xml")));
}

// Lines ended by CR LF, as a string list saves them.
inline std::string crlf_text(const std::vector<AnsiString>& lines) {
  std::string text;
  for (const AnsiString& line : lines) text += line + "\r\n";
  return text;
}

// The lines the journal window's renderer gives for an XML text.
inline std::vector<AnsiString> rendering_of(const std::vector<AnsiString>& xml, int type, int first, int last) {
  TJournalRender render;
  TXMLDocument document;
  document.SetXML(xml);
  document.SetActive(true);
  render.WalkRoot(document.DocumentElement());
  render.FirstNumber = first;
  render.LastNumber = last;
  TStringList out;
  render.RenderJournal(out, type, ShopHeader::of(*Form3));
  return out.lines();
}

using app_test::Windows;

}  // namespace journal_test
