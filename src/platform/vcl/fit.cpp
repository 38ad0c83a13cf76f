// The rule that fits a form to its texts. A form keeps the design's edges and
// scales them, across and down apart, by the least factor at which every text
// shown fits where it stands; a form never shrinks back. Each control tells
// what its text needs (its text_extent), the rule decides where it goes.
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/window_system.h"

using vcl::to_qt;

void TForm::fit() {
  // Before the first show the texts may still change: the show fits them.
  if (!placed_) return;
  double sx = 1.0;
  double sy = 1.0;
  // One pixel more than the need makes up for the rounding of the edges.
  auto grow = [](double& scale, int need, int design) {
    if (need > design && design > 0) scale = std::max(scale, (need + 1.0) / design);
  };
  grow(sx, vcl::title_width(to_qt(caption_)), client_width_);
  // Every control, so that hidden ones are placed too; only the texts shown count.
  std::vector<std::pair<TControl*, bool>> controls;
  for (TControl* child : children_) controls.emplace_back(child, child->Visible());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto [control, shown] = controls[i];
    if (auto* container = dynamic_cast<const TWinControl*>(control))
      for (TControl* child : container->children_) controls.emplace_back(child, shown && child->Visible());
    if (!shown) continue;
    const vcl::Bounds design = control->design();
    const vcl::Extent need = control->text_extent();
    grow(sx, need.width, control->sizes_itself() ? control->room_right() : design.width);
    grow(sy, need.height, design.height);
  }
  if (sx <= scale_x_ && sy <= scale_y_) return;
  scale_x_ = std::max(scale_x_, sx);
  scale_y_ = std::max(scale_y_, sy);
  apply_client_size();
  for (const auto& entry : controls) entry.first->place();
}

vcl::Bounds TControl::design() const {
  if (!align_bottom_ || !parent_) return design_;
  const vcl::Extent area = parent_->design_client();
  return {0, area.height - design_.height, area.width, design_.height};
}

// Edges are scaled rather than sizes, so that controls that touch in the
// design still touch and none overlaps its neighbour.
void TControl::place() {
  if (dynamic_cast<TForm*>(this)) return;  // a form sizes its own window
  if (align_bottom_) return Align();
  const TForm* f = form();
  const double sx = f ? f->scale_x() : 1.0;
  const double sy = f ? f->scale_y() : 1.0;
  const int left = static_cast<int>(std::lround(design_.left * sx));
  const int top = static_cast<int>(std::lround(design_.top * sy));
  const int right = static_cast<int>(std::lround((design_.left + design_.width) * sx));
  const int bottom = static_cast<int>(std::lround((design_.top + design_.height) * sy));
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
  const int height = static_cast<int>(std::lround(design_.height * (f ? f->scale_y() : 1.0)));
  widget_->setGeometry(0, area->height() - height, area->width(), height);
}
