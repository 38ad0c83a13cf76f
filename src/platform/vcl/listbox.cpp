// The list box: its lines live in a string list, and a model over that list
// shows them in a Qt list view, clipped and scrolled, never elided.
#include <QApplication>
#include <QListView>
#include <QMetaObject>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "platform/vcl/controls.h"
#include "platform/vcl/qt_text.h"

using vcl::to_qt;

namespace vcl {

// The lines live in the string list; the view hears of them in batches. Lines
// that arrive after the last row the view knows are announced together at the
// next turn of the message loop, as announcing thousands of rows one by one
// costs more than making them. Every other change is announced at once; it
// never touches the lines still to be announced, which all come after.
class ListModel : public QAbstractListModel {
 public:
  ListModel(const TStrings& items, QListView* view) : items_(items), view_(view) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  // The view asks for every row's index at each layout: without Qt's checks
  // through rowCount and columnCount.
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
    return row >= 0 && row < rows_ && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rows_) return {};
    return to_qt(items_.Strings(index.row()));
  }

  void inserted(int row) {
    longest_chars_ = std::max(longest_chars_, static_cast<int>(items_.lines()[row].size()));
    if (row < measured_) measured_stale_ = true;  // the measured lines moved
    if (row >= rows_) return announce_later();
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
  }
  void deleted(int row) {
    lengths_stale_ = measured_stale_ = true;
    if (row >= rows_) return;
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
  }
  void changed(int row) {
    lengths_stale_ = measured_stale_ = true;
    if (row < rows_) emit dataChanged(index(row), index(row));
  }
  // A cleared box starts again from its top.
  void cleared() {
    beginResetModel();
    rows_ = items_.Count();
    longest_chars_ = 0;
    lengths_stale_ = false;
    measured_stale_ = true;
    endResetModel();
    view_->horizontalScrollBar()->setValue(0);
    view_->verticalScrollBar()->setValue(0);
    from_top_ = true;
  }

  // Announces the lines that wait; lines added to a box that was not cleared
  // since it last showed new lines come into view.
  void announce() {
    announce_pending_ = false;
    if (rows_ >= items_.Count()) return;
    beginInsertRows({}, rows_, items_.Count() - 1);
    rows_ = items_.Count();
    endInsertRows();
    if (!from_top_) view_->scrollToBottom();
    from_top_ = false;
  }

  // The width of the longest line in a font. A fixed-pitch font needs only the
  // longest line's length; another font measures each line, once.
  int text_width(const QFont& font) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'))) {
      if (lengths_stale_) {
        longest_chars_ = 0;
        for (const AnsiString& line : items_.lines())
          longest_chars_ = std::max(longest_chars_, static_cast<int>(line.size()));
        lengths_stale_ = false;
      }
      // Advances are fractional: the sum, not the rounded advance times the length.
      const double advance = QFontMetricsF(font).horizontalAdvance(QChar(0x0428));  // Ш, as wide as any
      return static_cast<int>(std::ceil(longest_chars_ * advance));
    }
    if (measured_stale_ || font != measured_font_) {
      widest_ = 0;
      measured_ = 0;
      measured_font_ = font;
      measured_stale_ = false;
    }
    for (; measured_ < rows_; ++measured_)
      widest_ = std::max(widest_, metrics.horizontalAdvance(to_qt(items_.Strings(measured_))));
    return widest_;
  }

 private:
  void announce_later() {
    if (announce_pending_) return;
    announce_pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { announce(); }, Qt::QueuedConnection);
  }

  const TStrings& items_;
  QListView* view_;
  int rows_ = 0;  // the rows the view knows of
  bool announce_pending_ = false;
  bool from_top_ = true;
  int longest_chars_ = 0;  // of every line, known to the view or not
  bool lengths_stale_ = false;
  // Measured widths, for a font that is not fixed-pitch.
  QFont measured_font_;
  int widest_ = 0;
  int measured_ = 0;  // lines measured into widest_
  bool measured_stale_ = false;
};

class ListItems : public TStrings {
 public:
  ListModel* model = nullptr;

 protected:
  void inserted(int index) override { model->inserted(index); }
  void deleted(int index) override { model->deleted(index); }
  void changed(int index) override { model->changed(index); }
  void cleared() override { model->cleared(); }
};

namespace {
// Every row is as wide as the longest line, so the view scrolls sideways to
// its end and draws each line whole, clipped by the view rather than elided.
class LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(ListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  void set_height(int height) { height_ = height; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const QWidget* view = option.widget;
    const QStyle* style = view ? view->style() : QApplication::style();
    // The style's margin on each side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
    const int height = height_ > 0 ? height_ : option.fontMetrics.height();
    return {model_.text_width(option.font) + 2 * margin, height};
  }

 private:
  ListModel& model_;
  int height_ = 0;
};
}  // namespace

}  // namespace vcl

TListBox::TListBox(TComponent* owner) : TControl(owner, new QListView), items_(std::make_unique<vcl::ListItems>()) {
  auto* view = static_cast<QListView*>(widget());
  model_ = std::make_unique<vcl::ListModel>(*items_, view);
  items_->model = model_.get();
  view->setUniformItemSizes(true);
  view->setTextElideMode(Qt::ElideNone);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setItemDelegate(new vcl::LineDelegate(*model_, view));
  view->setModel(model_.get());
}

// The model goes before the view, which hears of it and lets go of it.
TListBox::~TListBox() = default;

TStrings& TListBox::Items() {
  return *items_;
}

int TListBox::ItemIndex() const {
  model_->announce();
  const QModelIndex current = static_cast<QListView*>(widget())->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TListBox::SetItemIndex(int index) {
  model_->announce();
  static_cast<QListView*>(widget())->setCurrentIndex(model_->index(index));
}

void TListBox::SetItemHeight(int pixels) {
  auto* view = static_cast<QListView*>(widget());
  static_cast<vcl::LineDelegate*>(view->itemDelegate())->set_height(pixels);
  view->doItemsLayout();
}
