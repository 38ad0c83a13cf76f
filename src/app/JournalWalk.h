// The walk over a parsed journal XML document and the value store behind it:
// every element start finishes the line before it, every text and attribute
// value lands in the journal's records. The journal window and the XML test
// window both derive from it; the test window's older copy differs only in
// what Options names.
#pragma once

#include <functional>
#include <utility>

#include "model/journal.h"
#include "model/tables.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"
#include "platform/xml/xmldoc.h"

class TJournalWalk {
 public:
  struct Options {
    // Called with every name and text the walk meets; empty: no trace.
    std::function<void(const WideString&)> trace;
    // false: the store lacks C's CN and ON, H's HP and HT and E's NS, which
    // then store nothing, convert nothing and raise nothing.
    bool full_store = true;
  };

  TJournalWalk() = default;
  explicit TJournalWalk(Options options) : options_(std::move(options)) {}

  // Fills Journal from the document element. The caller clears Journal and
  // ParseState first when it wants a fresh journal. A value that cannot be
  // converted raises (EConvertError, EVariantTypeCastError) and ends the walk;
  // what was stored before stays. The trace must leave Journal alone.
  void WalkRoot(const IXMLNode& root);
  void WalkNodeList(const IXMLNodeList& nodes);
  void WalkAttributes(const IXMLNodeList& attributes);
  void TraceNode(const WideString& text);
  // Finishes the element started last: its kind's counter, and for receipt
  // lines the next position, go up by one.
  void AdvanceCounters();
  // Stores one value of the element started last under its attribute index.
  void StoreValue(int index, Variant value);

  rq Journal;
  control ParseState;

 private:
  dat& document();
  check& receipt() {
    dat& d = document();
    return d.check_at(d.get_check_index());
  }
  zvit& z_report() {
    dat& d = document();
    return d.zvit_at(d.get_zvit_index());
  }
  void store_receipt_line(int code, int index, const Variant& value);
  void store_z_line(int code, int index, const Variant& value);

  Options options_;
  // While a walk runs, the document every value goes to, until a MAC moves
  // the index on: one lookup a document rather than one a value.
  int walks_ = 0;
  dat* current_document_ = nullptr;
  int current_document_index_ = 0;
};
