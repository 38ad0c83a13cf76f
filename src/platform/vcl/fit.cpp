// The rule that fits a form to its texts and its screen. A form keeps the
// design's edges and scales them, across and down apart, by the least factor
// at which every text shown fits where it stands; a form never shrinks back.
// Where that makes the form larger than its screen's work area, the stretches
// between edges give up room: first those where only controls that scroll
// stand (list boxes, edits), then any, but no text gets less than it needs and
// no stretch less than half its scaled length. Each control tells what its text
// needs (its text_extent), the rule decides where it goes.
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/window_system.h"

using vcl::to_qt;

namespace vcl {

Axis::Axis(std::vector<int> edges, std::vector<double> places, double scale)
    : edges_(std::move(edges)), places_(std::move(places)), scale_(scale) {}

// Pixels are counted down from the exact place, so that a stretch that is
// exactly as long as a text needs is as many whole pixels long.
int Axis::operator()(int design) const {
  double place = design * scale_;
  if (!edges_.empty()) {
    const auto next = std::upper_bound(edges_.begin(), edges_.end(), design);
    if (next == edges_.begin()) {
      place = places_.front() - (edges_.front() - design) * scale_;
    } else if (next == edges_.end()) {
      place = places_.back() + (design - edges_.back()) * scale_;
    } else {
      const std::size_t i = next - edges_.begin();
      const double share = static_cast<double>(design - edges_[i - 1]) / (edges_[i] - edges_[i - 1]);
      place = places_[i - 1] + share * (places_[i] - places_[i - 1]);
    }
  }
  return static_cast<int>(std::floor(place + 1e-6));
}

namespace {

// What stands along a stretch of one side: a control or the form's title.
struct Span {
  int from;
  int to;
  int need;                                    // pixels; 0 when no text decides
  enum Kind { fixed, yielding, holder } kind;  // a holder only holds other controls (and its caption)
};

// No stretch gives up more than this share of its scaled length.
constexpr double least_share = 0.5;

class Layout {
 public:
  Layout(int extent, std::vector<int> edges, std::vector<Span> spans, double scale)
      : extent_(extent), edges_(std::move(edges)), spans_(std::move(spans)), scale_(scale) {
    edges_.push_back(0);
    edges_.push_back(extent);
    for (const Span& span : spans_) edges_.insert(edges_.end(), {span.from, span.to});
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    factor_.assign(edges_.size() - 1, scale);
    locked_.assign(factor_.size(), false);
  }

  // Gives up room until the extent takes at most `room` pixels.
  void fit_into(int room) {
    if (length(0, extent_) <= room) return;
    // Where a control that scrolls stands and no other control does.
    std::vector<bool> scrolling(factor_.size(), false), fixed(factor_.size(), false);
    for (const Span& span : spans_)
      for (std::size_t k = first(span.from); k < first(span.to); ++k) {
        if (span.kind == Span::yielding) scrolling[k] = true;
        if (span.kind == Span::fixed) fixed[k] = true;
      }
    std::vector<bool> inside(factor_.size());
    for (std::size_t k = 0; k < factor_.size(); ++k) inside[k] = edges_[k] >= 0 && edges_[k + 1] <= extent_;
    std::vector<bool> first_pass(factor_.size());
    for (std::size_t k = 0; k < factor_.size(); ++k) first_pass[k] = inside[k] && scrolling[k] && !fixed[k];
    give_up(first_pass, room);
    give_up(inside, room);
  }

  Axis axis() const {
    std::vector<double> places(edges_.size());
    const std::size_t zero = first(0);
    for (std::size_t i = zero; i + 1 < edges_.size(); ++i)
      places[i + 1] = places[i] + (edges_[i + 1] - edges_[i]) * factor_[i];
    for (std::size_t i = zero; i > 0; --i) places[i - 1] = places[i] - (edges_[i] - edges_[i - 1]) * factor_[i - 1];
    return Axis(edges_, places, scale_);
  }

 private:
  // The index of the edge at `design`, which is one of the edges.
  std::size_t first(int design) const {
    return std::lower_bound(edges_.begin(), edges_.end(), design) - edges_.begin();
  }
  double length(int from, int to) const {
    double sum = 0;
    for (std::size_t k = first(from); k < first(to); ++k) sum += (edges_[k + 1] - edges_[k]) * factor_[k];
    return sum;
  }

  // Shrinks the open stretches among `eligible` by one common share, as far as
  // the room asks; a stretch stops at its least share, and the stretches of a
  // text stop where the text has just what it needs. Then again with the rest.
  void give_up(const std::vector<bool>& eligible, int room) {
    for (;;) {
      const double excess = length(0, extent_) - room;
      if (excess <= 0) return;
      std::vector<bool> open(factor_.size(), false);
      double open_length = 0;
      for (std::size_t k = 0; k < factor_.size(); ++k) {
        open[k] = eligible[k] && !locked_[k] && factor_[k] > scale_ * least_share * (1 + 1e-9);
        if (open[k]) open_length += (edges_[k + 1] - edges_[k]) * factor_[k];
      }
      if (open_length <= 0) return;
      double share = 1 - excess / open_length;
      for (std::size_t k = 0; k < factor_.size(); ++k)
        if (open[k]) share = std::max(share, scale_ * least_share / factor_[k]);
      std::vector<double> text_share(spans_.size(), -1);
      for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span& span = spans_[i];
        if (span.need <= 0) continue;
        double held = 0, given = 0;
        for (std::size_t k = first(span.from); k < first(span.to); ++k)
          (open[k] ? given : held) += (edges_[k + 1] - edges_[k]) * factor_[k];
        if (given <= 0) continue;
        text_share[i] = (span.need - held) / given;
        share = std::max(share, text_share[i]);
      }
      share = std::min(share, 1.0);
      for (std::size_t k = 0; k < factor_.size(); ++k)
        if (open[k]) factor_[k] *= share;
      if (length(0, extent_) <= room + 1e-9) return;
      // Something stopped the shrinking: close what it stopped, and go on with the rest.
      bool closed = false;
      for (std::size_t k = 0; k < factor_.size(); ++k)
        if (open[k] && factor_[k] <= scale_ * least_share * (1 + 1e-9)) closed = locked_[k] = true;
      for (std::size_t i = 0; i < spans_.size(); ++i)
        if (text_share[i] >= share - 1e-12)
          for (std::size_t k = first(spans_[i].from); k < first(spans_[i].to); ++k)
            if (open[k]) closed = locked_[k] = true;
      if (!closed) return;
    }
  }

  int extent_;
  std::vector<int> edges_;  // ascending, 0 and the extent among them
  std::vector<Span> spans_;
  double scale_;
  std::vector<double> factor_;  // pixels per design unit of each stretch between two edges
  std::vector<bool> locked_;
};

}  // namespace
}  // namespace vcl

void TForm::fit() {
  // Before the first show the texts may still change: the show fits them.
  if (!placed_) return;
  auto grow = [](double& scale, int need, int design) {
    if (need > design && design > 0) scale = std::max(scale, static_cast<double>(need) / design);
  };
  std::vector<int> edges_x, edges_y;
  std::vector<vcl::Span> spans_x, spans_y;
  const int title = vcl::title_width(to_qt(caption_));
  grow(scale_x_, title, client_width_);
  if (title > 0) spans_x.push_back({0, client_width_, title, vcl::Span::holder});

  // Every control, so that hidden ones are placed too; only the texts shown count.
  struct Entry {
    TControl* control;
    bool shown;
    vcl::Bounds at;  // in the form's client area
  };
  std::vector<Entry> controls;
  for (TControl* child : children_) controls.push_back({child, child->Visible(), child->design()});
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Entry entry = controls[i];
    if (auto* container = dynamic_cast<const TWinControl*>(entry.control))
      for (TControl* child : container->children_) {
        vcl::Bounds at = child->design();
        at.left += entry.at.left;
        at.top += entry.at.top;
        controls.push_back({child, entry.shown && child->Visible(), at});
      }
    edges_x.insert(edges_x.end(), {entry.at.left, entry.at.left + entry.at.width});
    edges_y.insert(edges_y.end(), {entry.at.top, entry.at.top + entry.at.height});
  }
  struct Text {
    const Entry* entry;
    int across;  // the room its text may take across
    vcl::Extent need;
    unsigned yields;
    bool holder;
  };
  std::vector<Text> texts;
  for (const Entry& entry : controls) {
    if (!entry.shown) continue;
    TControl* control = entry.control;
    const int across = control->sizes_itself() ? control->room_right() : entry.at.width;
    texts.push_back({&entry, across, control->text_extent(), control->yields(),
                     dynamic_cast<const TWinControl*>(control) != nullptr});
    const Text& text = texts.back();
    if (!(text.yields & vcl::across)) grow(scale_x_, text.need.width, across);
    if (!(text.yields & vcl::down)) grow(scale_y_, text.need.height, entry.at.height);
  }
  // A control that scrolls keeps room for its text, as much as the scale gives it.
  for (const Text& text : texts) {
    const vcl::Bounds& at = text.entry->at;
    auto kind = [&](unsigned side) {
      return text.holder ? vcl::Span::holder : (text.yields & side) ? vcl::Span::yielding : vcl::Span::fixed;
    };
    const int need_x = (text.yields & vcl::across) ? std::min<int>(text.need.width, std::floor(text.across * scale_x_))
                                                   : text.need.width;
    const int need_y = (text.yields & vcl::down) ? std::min<int>(text.need.height, std::floor(at.height * scale_y_))
                                                 : text.need.height;
    spans_x.push_back({at.left, at.left + text.across, need_x, kind(vcl::across)});
    spans_y.push_back({at.top, at.top + at.height, need_y, kind(vcl::down)});
  }

  const vcl::Extent room = room_on_screen();
  vcl::Layout across(client_width_, edges_x, spans_x, scale_x_);
  across.fit_into(room.width);
  vcl::Layout down(client_height_, edges_y, spans_y, scale_y_);
  down.fit_into(room.height);
  vcl::Axis across_axis = across.axis();
  vcl::Axis down_axis = down.axis();
  if (across_axis == across_ && down_axis == down_) return;
  across_ = std::move(across_axis);
  down_ = std::move(down_axis);
  apply_client_size();
  for (const Entry& entry : controls) entry.control->place();
  // A shown window that grew stays on the screen.
  if (widget()->isVisible() && !settling_) place_on_screen(false);
}

vcl::Bounds TControl::design() const {
  if (!align_bottom_ || !parent_) return design_;
  const vcl::Extent area = parent_->design_client();
  return {0, area.height - design_.height, area.width, design_.height};
}

vcl::Bounds TControl::design_in_form() const {
  vcl::Bounds at = design();
  for (const TControl* c = parent_; c && !dynamic_cast<const TForm*>(c); c = c->parent_) {
    const vcl::Bounds outer = c->design();
    at.left += outer.left;
    at.top += outer.top;
  }
  return at;
}

// Edges are mapped rather than sizes, so that controls that touch in the
// design still touch and none overlaps its neighbour.
void TControl::place() {
  if (dynamic_cast<TForm*>(this)) return;  // a form sizes its own window
  if (align_bottom_) return Align();
  const TForm* f = form();
  if (!f) return;
  const vcl::Bounds at = design_in_form();
  const vcl::Bounds own = design();
  const int left = f->across()(at.left) - f->across()(at.left - own.left);
  const int top = f->down()(at.top) - f->down()(at.top - own.top);
  const int right = f->across()(at.left + own.width) - f->across()(at.left - own.left);
  const int bottom = f->down()(at.top + own.height) - f->down()(at.top - own.top);
  widget_->setGeometry(left, top, right - left, bottom - top);
  if (sizes_itself()) widget_->adjustSize();
}

int TControl::room_right() const {
  const vcl::Bounds own = design();
  int right = parent_ ? parent_->design_client().width : own.left + own.width;
  if (parent_)
    for (const TControl* other : parent_->children_) {
      if (other == this || !other->Visible()) continue;
      const vcl::Bounds o = other->design();
      const bool beside = o.top < own.top + own.height && own.top < o.top + o.height;
      if (beside && o.left > own.left) right = std::min(right, o.left);
    }
  return right - own.left;
}

void TControl::text_changed() {
  TForm* f = form();
  if (f && f != this) f->fit();
}

void TControl::Align() {
  if (!align_bottom_ || !parent_) return;
  const QWidget* area = parent_->client();
  const TForm* f = form();
  const vcl::Bounds at = design();
  const int height = f ? f->down()(at.top + at.height) - f->down()(at.top) : at.height;
  widget_->setGeometry(0, area->height() - height, area->width(), height);
}
