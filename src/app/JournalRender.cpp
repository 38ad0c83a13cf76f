#include "app/JournalRender.h"

#include "app/Unit1.h"

RenderStyle RenderStyle::test_window() {
  return {};
}

ShopHeader ShopHeader::of(const TForm3& form) {
  ShopHeader header;
  header.UseHeaderFromConfig = form.UseHeaderFromConfig;
  return header;
}

void TJournalRender::RenderJournal(TStrings&, int, const ShopHeader&) {}
void TJournalRender::BuildDocumentIndex() {}
int TJournalRender::IndexOfNumber(int, int) {
  return 0;
}
AnsiString TJournalRender::PlaceInColumn(const AnsiString& line, const AnsiString&, int) const {
  return line;
}
AnsiString TJournalRender::TaxLetter(unsigned int) const {
  return {};
}
AnsiString TJournalRender::FormatTimestamp(const AnsiString&, int) {
  return {};
}
AnsiString TJournalRender::dash_line() {
  return {};
}
