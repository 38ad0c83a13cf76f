/*
 * Walks a parsed XML journal depth first and files its values into Journal's records. An element
 * start first finishes the element before it through AdvanceCounters, then makes its own code
 * current in ParseState. StoreValue combines that code with an attribute index to pick the record
 * and the setter. The counters double as row numbers: a row is filled at the present count, and
 * the count moves past it when the next element starts. A MAC moves the document index on, which
 * sends later values to another document.
 */
#include "app/JournalWalk.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

// Nodes with this name are character data inside an element, so WalkNodeList does not treat them
// as the start of a new one.
constexpr std::string_view text_node_name = "#text";

AnsiString as_text(const Variant& value) {
  return value.to_text();
}
// Text that is not a number raises here, before the caller has touched a record.
float as_number(const Variant& value) {
  return StrToSingle(value.to_text());
}
float as_locale_number(const Variant& value) {
  return value.to_single();
}
// Text that is not a whole number gives 0 instead of raising, so an odd CN does not end the walk.
int as_int_or_0(const Variant& value) {
  return StrToIntDef(value.to_text(), 0);
}
// The low 16 bits, as the register's field holds them.
std::int16_t as_int16(const Variant& value) {
  // StrToInt raises on text that is not a whole number, but a number too wide for 16 bits wraps
  // without an error: 70000 is stored as 4464 and 40000 as -25536.
  return static_cast<std::int16_t>(StrToInt(value.to_text()));
}

// The number as written, for the receipt and Z-report number ranges: its
// nearest float may lie across a whole number from it (16777217 reads as the
// float 16777216, 12.99999999 as 13).
double as_exact_number(const Variant& value) {
  return StrToFloat(value.to_text());
}

// Truncated toward zero; a number beyond the int range stops at its end
// rather than wrapping into a nonsense receipt or Z-report number.
int whole(double number) {
  // The limits are compared in double, before the cast, because casting a double outside the int
  // range is undefined. 12.99 gives 12, -3.7 gives -3 and 3000000000 gives 2147483647.
  const double t = std::trunc(number);
  if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(t);
}

}  // namespace

// Outside a walk the document is looked up on each call. During a walk the pointer is reused for
// as long as Journal's index stays the same, so a change of index is enough to force a new lookup,
// while replacing the documents under an unchanged index would go unnoticed.
dat& TJournalWalk::document() {
  const int index = Journal.get_current_index();
  if (walks_ == 0) return Journal.dat_at(index);
  if (current_document_ == nullptr || current_document_index_ != index) {
    current_document_ = &Journal.dat_at(index);
    current_document_index_ = index;
  }
  return *current_document_;
}

void TJournalWalk::WalkRoot(const IXMLNode& root) {
  // Journal may have changed since the last walk.
  if (walks_ == 0) current_document_ = nullptr;
  // Counts the walk in and out by scope, so walks_ comes back down even when a conversion raises
  // halfway. Without that, document() would go on using its cached pointer after the walk had
  // ended. It is a count and not a flag, so a walk started inside another one keeps the outer
  // walk's cache.
  struct Walking {
    int& walks;
    explicit Walking(int& w) : walks(w) { ++walks; }
    ~Walking() { --walks; }
  } walking(walks_);
  if (options_.trace) TraceNode(root.NodeName());
  // The root gets no element start: its attributes go under the code the
  // caller left, RQ after a clear.
  WalkAttributes(root.AttributeNodes());
  WalkNodeList(root.ChildNodes());
}

// For one node the order is fixed: finish the previous element, enter this one, store its text,
// store its attributes, then go down to its children. Nothing restores the parent's code after the
// children, so by the next sibling the current code is still that of the last element entered.
void TJournalWalk::WalkNodeList(const IXMLNodeList& nodes) {
  const int count = nodes.Count();
  for (int i = 0; i < count; ++i) {
    const IXMLNode node = nodes.Nodes(i);
    const std::string_view name = node.name_utf8();
    if (options_.trace) TraceNode(node.NodeName());
    // The document index goes up before the line before the MAC is finished.
    if (name == "MAC") Journal.set_current_index(Journal.get_current_index() + 1);
    // A text node leaves the counters and the current code alone. Otherwise the text inside an L
    // would count that line as finished before the next element had begun.
    if (name != text_node_name) {
      // This has to come before enter_element, because it reads the code of the element that is
      // ending. The first P fills row 0, the next element start raises p_count to 1, and a second
      // P then fills row 1.
      AdvanceCounters();
      ParseState.enter_element(rtl::utf8_to_cp1251(name));
    }
    if (node.IsTextElement()) {
      if (options_.trace) TraceNode(node.Text());
      // Text has no attribute name to look up, so the index is given by hand and has to match the
      // case in StoreValue that takes the text: 0 for TS, 1 for L and H. The text of other
      // elements is dropped.
      switch (ParseState.get_current_code()) {
        case element_code::MAC:
          StoreValue(2, node.NodeValue());
          break;
        case element_code::TS:
          StoreValue(0, node.NodeValue());
          break;
        case element_code::L:
        case element_code::H:
          StoreValue(1, node.NodeValue());
          break;
        default:
          break;
      }
    }
    // Attributes come before the children because entering a child replaces the current code, and
    // the parent's attributes would then be looked up and stored as the child's.
    WalkAttributes(node.AttributeNodes());
    if (node.HasChildNodes()) WalkNodeList(node.ChildNodes());
  }
}

// The current code stays the same through the loop, so the attributes of one element all go to the
// same row. An index that has no case in StoreValue stores no value.
void TJournalWalk::WalkAttributes(const IXMLNodeList& attributes) {
  const int count = attributes.Count();
  for (int i = 0; i < count; ++i) {
    const IXMLNode attribute = i == 0 ? attributes.First() : attributes.Nodes(i);
    if (options_.trace) TraceNode(attribute.NodeName());
    const int index =
        ParseState.attribute_index_of(ParseState.get_current_code(), rtl::utf8_to_cp1251(attribute.name_utf8()));
    if (options_.trace) TraceNode(attribute.NodeName());
    StoreValue(index, attribute.NodeValue());
  }
  ParseState.set_flag(0);
}

// Callers test the trace as well, which saves fetching the node's name or text when there is
// nobody to receive it.
void TJournalWalk::TraceNode(const WideString& text) {
  if (options_.trace) options_.trace(text);
}

void TJournalWalk::AdvanceCounters() {
  using namespace element_code;
  const int code = ParseState.get_current_code();
  // The range test relies on the receipt line codes lying together between P and E. A new line
  // kind needs a code inside that range and a case below; with a code outside it, the line would
  // not move the receipt's position.
  if (code >= P && code <= E) {
    check& r = receipt();
    switch (code) {
      case P:
        r.set_p_count(r.get_p_count() + 1);
        break;
      case CP:
        r.set_cp_count(r.get_cp_count() + 1);
        break;
      case D:
        r.set_d_count(r.get_d_count() + 1);
        break;
      case S:
        r.set_s_count(r.get_s_count() + 1);
        break;
      case M:
        r.set_m_count(r.get_m_count() + 1);
        break;
      case I:
        r.set_i_count(r.get_i_count() + 1);
        break;
      case O:
        r.set_o_count(r.get_o_count() + 1);
        break;
      case L:
        r.set_l_count(r.get_l_count() + 1);
        break;
      case H:
        r.set_h_count(r.get_h_count() + 1);
        break;
      case VD:
        r.set_vd_count(r.get_vd_count() + 1);
        break;
      case E:
        r.set_e_count(r.get_e_count() + 1);
        break;
    }
    // One position is shared by the different line kinds, which is how their mixed order in the
    // receipt is kept. It goes up even when the line had no N, and that position then has no order
    // entry from this line.
    r.set_next_position(r.get_next_position() + 1);
    return;
  }
  // Z-report rows and TX entries have a counter but no place in the receipt's line order, so
  // next_position stays as it is.
  switch (code) {
    case TXS: {
      zvit& z = z_report();
      z.set_txs_count(z.get_txs_count() + 1);
      break;
    }
    case Z_M: {
      zvit& z = z_report();
      z.set_z_m_count(z.get_z_m_count() + 1);
      break;
    }
    case IO: {
      zvit& z = z_report();
      z.set_io_count(z.get_io_count() + 1);
      break;
    }
    case NC: {
      zvit& z = z_report();
      z.set_nc_count(z.get_nc_count() + 1);
      break;
    }
    case TX: {
      // TX entries belong to the receipt's E record, so their counter is kept there and not on the
      // receipt itself.
      sale_end& e = receipt().e_record();
      e.set_tx_count(e.get_tx_count() + 1);
      break;
    }
    // Elements such as DAT, C, Z and TS have no row counter here, so finishing them changes
    // nothing.
    default:
      break;
  }
}

// Every row converts the value before it reaches its record, so a value that
// fails to convert creates no record.
namespace {
// The record is passed as a callable and not as a reference, so that looking it up waits until the
// conversion has succeeded. Arg is deduced, which lets the setter take its text by value or by
// reference.
template <class Get, class Record, class Arg>
void put_text(const Variant& value, Get get, void (Record::*setter)(Arg)) {
  AnsiString v = as_text(value);
  (get().*setter)(std::move(v));
}
// The setter has to take a float exactly. Fields of another type, such as CN and NS, are therefore
// converted and set by hand.
template <class Get, class Record>
void put_number(const Variant& value, Get get, void (Record::*setter)(float)) {
  const float v = as_number(value);
  (get().*setter)(v);
}
}  // namespace

// Works in two steps: the first switch marks the kind of row as present, the second converts and
// stores the value. The mark is set before the conversion, so it remains even if the value then
// raises. An element with no attributes never gets here and so leaves no mark, although its
// counter still goes up.
void TJournalWalk::StoreValue(int index, Variant value) {
  using namespace element_code;
  const int code = ParseState.get_current_code();

  // A Z-report line or a TX entry marks its kind whatever the index.
  switch (code) {
    case TXS:
      z_report().set_has_txs();
      break;
    case Z_M:
      z_report().set_has_z_m();
      break;
    case IO:
      z_report().set_has_io();
      break;
    case NC:
      z_report().set_has_nc();
      break;
    case TX:
      receipt().e_record().set_has_tx();
      break;
    default:
      break;
  }

  // The return types are spelled out because a lambda without one would return a copy, and the
  // setters would then change that copy instead of the journal.
  auto journal = [this]() -> rq& { return Journal; };
  auto doc = [this]() -> dat& { return document(); };
  auto rec = [this]() -> check& { return receipt(); };

  switch (code) {
    case RQ:
      if (index == 0) put_number(value, journal, &rq::set_V);
      return;
    case DAT:
      // The case numbers are the indices attribute_index_of gives for this element, so the two
      // have to change together. The same holds for the other switches on index.
      switch (index) {
        case 0:
          return put_text(value, doc, &dat::set_FN);
        case 1:
          return put_text(value, doc, &dat::set_TN);
        case 2:
          return put_text(value, doc, &dat::set_ZN);
        case 3:
          return put_number(value, doc, &dat::set_DI);
        case 4:
          return put_number(value, doc, &dat::set_DT);
        case 5:
          return put_number(value, doc, &dat::set_V);
      }
      return;
    case MAC: {
      auto m = [this]() -> mac& { return Journal.mac_at(Journal.get_current_index()); };
      if (index == 0) put_number(value, m, &mac::set_DI);
      if (index == 1) put_number(value, m, &mac::set_NT);
      return;  // index 2, the MAC's text, is not kept
    }
    case C:
      if (index == 0) {
        // The document is marked as a receipt after T has been stored, so a T that fails to
        // convert leaves the mark as it was.
        put_number(value, rec, &check::set_T);
        document().set_is_receipt();
      } else if (options_.full_store && index == 1) {
        const int cn = as_int_or_0(value);
        receipt().set_CN(cn);
      } else if (options_.full_store && index == 2) {
        // The operator's name never stops the reading.
        try {
          // A null value gives the default name, while a conversion that raises gives a blank one.
          receipt().set_ON(VarIsNull(value) ? "Оператор1"_a : value.to_text());
        } catch (const std::exception&) {
          receipt().set_ON("       ");
        }
      }
      return;
    case Z:
      if (index == 0) {
        // The same text is read twice: as a float for the record and as a double for the number
        // range. For 16777217 the record holds 16777216, but note_z_number gets 16777217. Both
        // conversions come before the first store, so a bad number changes neither.
        const float no = as_number(value);
        const int number = whole(as_exact_number(value));
        z_report().set_NO(no);
        Journal.note_z_number(number);
        document().clear_is_receipt();
      }
      return;
    case TS:
      if (index == 0)
        put_text(
            value, [this]() -> ts& { return document().ts_record(); }, &ts::set_text);
      return;
    case P:
    case CP:
    case D:
    case S:
    case M:
    case I:
    case O:
    case L:
    case H:
    case VD:
    case E:
      return store_receipt_line(code, index, value);
    case TXS:
    case Z_M:
    case IO:
    case NC:
      return store_z_line(code, index, value);
    case TX: {
      // tx_count has not yet moved past this entry, so it is the row being filled. It is read
      // again for each attribute and gives the same row until the next element starts.
      auto t = [this]() -> tx& {
        sale_end& e = receipt().e_record();
        return e.tx_at(e.get_tx_count());
      };
      switch (index) {
        case 0:
          return put_text(value, t, &tx::set_TX);
        case 1:
          return put_number(value, t, &tx::set_TXPR);
        case 2:
          return put_number(value, t, &tx::set_TXSM);
        case 3:
          return put_number(value, t, &tx::set_DTPR);
        case 4:
          return put_number(value, t, &tx::set_DTSM);
        case 5:
          return put_number(value, t, &tx::set_TXTY);
        case 6:
          return put_number(value, t, &tx::set_TXAL);
      }
      return;
    }
    default:
      return;
  }
}

// Each kind has a small lambda that finds its current row from the kind's counter. The lambda runs
// once per value and after the conversion, so no row is looked up for a value that fails.
void TJournalWalk::store_receipt_line(int code, int index, const Variant& value) {
  using namespace element_code;
  // Storing a line's N enters the line at the receipt's next position; the
  // position itself moves when the line is finished.
  auto order = [this](int kind, int (check::*count)() const) {
    check& r = receipt();
    r.set_order(r.get_next_position(), kind, (r.*count)());
  };
  switch (code) {
    case P:
    case CP: {
      // P and CP share the record type and the attribute indices but have separate rows and
      // counters, so the row, the item kind and the counter must be chosen by the same code.
      auto line = [this, code]() -> sale& {
        check& r = receipt();
        return code == P ? r.p_at(r.get_p_count()) : r.cp_at(r.get_cp_count());
      };
      switch (index) {
        case 0:
          // N is stored first, so an N that fails to convert raises before the line is entered in
          // the order.
          put_number(value, line, &sale::set_N);
          return code == P ? order(item_kind::P, &check::get_p_count) : order(item_kind::CP, &check::get_cp_count);
        case 1:
          return put_text(value, line, &sale::set_C);
        case 2:
          return put_text(value, line, &sale::set_CD);
        case 3:
          return put_text(value, line, &sale::set_NM);
        case 4:
          return put_number(value, line, &sale::set_SM);
        case 5:
          return put_number(value, line, &sale::set_Q);
        case 6:
          return put_number(value, line, &sale::set_PRC);
        case 7:
          return put_text(value, line, &sale::set_TX);
      }
      return;
    }
    case D:
    case S: {
      auto line = [this, code]() -> sale_up_down& {
        check& r = receipt();
        return code == D ? r.d_at(r.get_d_count()) : r.s_at(r.get_s_count());
      };
      switch (index) {
        case 0:
          return put_number(value, line, &sale_up_down::set_TR);
        case 1:
          return put_number(value, line, &sale_up_down::set_TY);
        case 2:
          return put_number(value, line, &sale_up_down::set_ST);
        case 3:
          return put_number(value, line, &sale_up_down::set_NI);
        case 4:
          return put_text(value, line, &sale_up_down::set_TX);
        case 5:
          return put_number(value, line, &sale_up_down::set_PR);
        case 6:
          return put_number(value, line, &sale_up_down::set_SM);
        case 7:
          // For D and S the N has index 7, where the other receipt lines have it at 0, so this is
          // the case that enters the line in the order.
          put_number(value, line, &sale_up_down::set_N);
          return code == D ? order(item_kind::D, &check::get_d_count) : order(item_kind::S, &check::get_s_count);
      }
      return;
    }
    case M: {
      auto line = [this]() -> sale_pay& {
        check& r = receipt();
        return r.m_at(r.get_m_count());
      };
      switch (index) {
        case 0:
          put_number(value, line, &sale_pay::set_N);
          return order(item_kind::M, &check::get_m_count);
        case 1:
          return put_number(value, line, &sale_pay::set_T);
        case 2:
          return put_text(value, line, &sale_pay::set_NM);
        case 3:
          return put_number(value, line, &sale_pay::set_SM);
        case 4:
          return put_number(value, line, &sale_pay::set_RM);
        case 5:
          return put_text(value, line, &sale_pay::set_RRN);
      }
      return;
    }
    case I:
    case O: {
      auto line = [this, code]() -> sale_in_out& {
        check& r = receipt();
        return code == I ? r.i_at(r.get_i_count()) : r.o_at(r.get_o_count());
      };
      switch (index) {
        case 0: {
          // A deposit's N and T are read in the user's number format first.
          const float n = code == I ? as_locale_number(value) : as_number(value);
          line().set_N(n);
          return code == I ? order(item_kind::I, &check::get_i_count) : order(item_kind::O, &check::get_o_count);
        }
        case 1: {
          const float t = code == I ? as_locale_number(value) : as_number(value);
          line().set_T(t);
          return;
        }
        case 2:
          return put_text(value, line, &sale_in_out::set_NM);
        case 3:
          return put_number(value, line, &sale_in_out::set_SM);
      }
      return;
    }
    case L: {
      auto line = [this]() -> sale_comment& {
        check& r = receipt();
        return r.l_at(r.get_l_count());
      };
      // For an L element the walk delivers the text before the attributes, so index 1 may arrive
      // before index 0. Both find the same row, since l_count does not move until the next element
      // starts.
      if (index == 0) {
        put_number(value, line, &sale_comment::set_N);
        order(item_kind::L, &check::get_l_count);
      } else if (index == 1) {
        put_text(value, line, &sale_comment::set_text);
      }
      return;
    }
    case H: {
      auto line = [this]() -> sale_serv_info& {
        check& r = receipt();
        return r.h_at(r.get_h_count());
      };
      switch (index) {
        case 0:
          put_number(value, line, &sale_serv_info::set_N);
          return order(item_kind::H, &check::get_h_count);
        case 1:
          return put_text(value, line, &sale_serv_info::set_text);
        case 2:
          // The option is tested before the conversion, so with a reduced store even an unreadable
          // value passes without an error.
          if (options_.full_store) put_text(value, line, &sale_serv_info::set_HP);
          return;
        case 3:
          if (options_.full_store) put_text(value, line, &sale_serv_info::set_HT);
          return;
      }
      return;
    }
    case VD: {
      // vd_record takes no row number, so here vd_count serves the order entry and the element
      // count but does not choose a row.
      auto line = [this]() -> sale_cancel& { return receipt().vd_record(); };
      if (index == 0) {
        put_number(value, line, &sale_cancel::set_N);
        order(item_kind::VD, &check::get_vd_count);
      } else if (index == 1) {
        put_number(value, line, &sale_cancel::set_NI);
      }
      return;
    }
    case E: {
      // E has tax fields of its own at indices 4 to 10. The fields of the same names in a TX
      // element arrive under the code TX and go to the tx rows, not here.
      auto e = [this]() -> sale_end& { return receipt().e_record(); };
      switch (index) {
        case 0:
          put_number(value, e, &sale_end::set_N);
          return order(item_kind::E, &check::get_e_count);
        case 1: {
          // Read twice for the same reason as the Z-report number: the float goes into the record,
          // and the exact value, cut to a whole number, goes to the journal's receipt number
          // range.
          const float no = as_number(value);
          const int number = whole(as_exact_number(value));
          e().set_NO(no);
          Journal.note_receipt_number(number);
          return;
        }
        case 2:
          return put_number(value, e, &sale_end::set_SM);
        case 3:
          return put_number(value, e, &sale_end::set_SE);
        case 4:
          return put_text(value, e, &sale_end::set_TX);
        case 5:
          return put_number(value, e, &sale_end::set_TXPR);
        case 6:
          return put_number(value, e, &sale_end::set_TXSM);
        case 7:
          return put_number(value, e, &sale_end::set_DTPR);
        case 8:
          return put_number(value, e, &sale_end::set_DTSM);
        case 9:
          return put_number(value, e, &sale_end::set_TXTY);
        case 10:
          return put_number(value, e, &sale_end::set_TXAL);
        case 11:
          return put_number(value, e, &sale_end::set_CS);
        case 12:
          return put_number(value, e, &sale_end::set_VD);
        case 13:
          return put_text(value, e, &sale_end::set_TS);
        case 14:
          return put_text(value, e, &sale_end::set_FN);
        case 15:
          if (options_.full_store) {
            const std::int16_t ns = as_int16(value);
            e().set_NS(ns);
          }
          return;
      }
      return;
    }
  }
}

// Works like the receipt lines, with the kind's counter as the row number, but makes no order
// entry: the Z-report layout prints these tables one after another in an order of its own.
void TJournalWalk::store_z_line(int code, int index, const Variant& value) {
  using namespace element_code;
  switch (code) {
    case TXS: {
      auto line = [this]() -> vid_tax& {
        zvit& z = z_report();
        return z.txs_at(z.get_txs_count());
      };
      switch (index) {
        case 0:
          // Kept as text, yet the Z-report layout passes it to StrToInt to find the tax letter. A
          // value that is not a whole number is therefore accepted here and raises when the report
          // is laid out.
          return put_text(value, line, &vid_tax::set_TX);
        case 1:
          // The Z-report layout takes the date on its tax line from the first row's TS, so the
          // order in which the rows are stored matters.
          return put_text(value, line, &vid_tax::set_TS);
        case 2:
          return put_number(value, line, &vid_tax::set_TXPR);
        case 3:
          return put_number(value, line, &vid_tax::set_TXI);
        case 4:
          return put_number(value, line, &vid_tax::set_TXO);
        case 5:
          // A DTPR other than 0 makes the layout print an excise rate line and move the VAT line
          // to the next group's letter; DTI does the same for the amounts.
          return put_number(value, line, &vid_tax::set_DTPR);
        case 6:
          return put_number(value, line, &vid_tax::set_DTI);
        case 7:
          return put_number(value, line, &vid_tax::set_DTO);
        case 8:
          return put_number(value, line, &vid_tax::set_TXTY);
        case 9:
          return put_number(value, line, &vid_tax::set_TXAL);
        case 10:
          return put_number(value, line, &vid_tax::set_SMI);
        case 11:
          return put_number(value, line, &vid_tax::set_SMO);
      }
      return;
    }
    case Z_M: {
      auto line = [this]() -> vid_pay& {
        zvit& z = z_report();
        return z.z_m_at(z.get_z_m_count());
      };
      switch (index) {
        case 0:
          return put_number(value, line, &vid_pay::set_T);
        case 1:
          return put_text(value, line, &vid_pay::set_NM);
        case 2:
          // SMI and SMO are stored as read. The Z-report layout multiplies them by 0.01 when
          // printing, so 1234 appears as 12.34, and scaling them here as well would do it twice.
          return put_number(value, line, &vid_pay::set_SMI);
        case 3:
          return put_number(value, line, &vid_pay::set_SMO);
      }
      return;
    }
    case IO: {
      auto line = [this]() -> vid_rotate& {
        zvit& z = z_report();
        return z.io_at(z.get_io_count());
      };
      switch (index) {
        case 0:
          return put_number(value, line, &vid_rotate::set_T);
        case 1:
          return put_text(value, line, &vid_rotate::set_NM);
        case 2:
          return put_number(value, line, &vid_rotate::set_SMI);
        case 3:
          return put_number(value, line, &vid_rotate::set_SMO);
        case 4:
          return put_number(value, line, &vid_rotate::set_SMT);
      }
      return;
    }
    case NC: {
      auto line = [this]() -> count_check& {
        zvit& z = z_report();
        return z.nc_at(z.get_nc_count());
      };
      // The layout prints NI as the number of sales receipts and NO as the number of returns. It
      // joins the texts of all NC rows without adding them up, so an extra row would lengthen the
      // printed text instead of changing a sum.
      if (index == 0) put_number(value, line, &count_check::set_NI);
      if (index == 1) put_number(value, line, &count_check::set_NO);
      return;
    }
  }
}
