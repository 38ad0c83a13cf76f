#include "platform/vcl/menus.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

TMainMenu::TMainMenu(TForm* owner) : TComponent(owner), bar_(new QMenuBar(owner->widget())) {
  // On top of the client area, which keeps its size (the form sees to it).
  owner->widget()->layout()->setMenuBar(bar_);
}

TMainMenu::~TMainMenu() {
  delete bar_;
}

// Actions and menus have no Qt parent: each item deletes its own, in whatever
// order the owner destroys the items.
TMenuItem::TMenuItem(TComponent* owner, TMainMenu* menu) : TComponent(owner), action_(new QAction) {
  menu->bar_->addAction(action_);
  QObject::connect(action_, &QAction::triggered, [this] { Click(); });
}

TMenuItem::TMenuItem(TComponent* owner, TMenuItem* parent) : TComponent(owner), action_(new QAction) {
  if (!parent->submenu_) {
    parent->submenu_ = new QMenu;
    parent->action_->setMenu(parent->submenu_);
  }
  parent->submenu_->addAction(action_);
  QObject::connect(action_, &QAction::triggered, [this] { Click(); });
}

TMenuItem::~TMenuItem() {
  if (submenu_) action_->setMenu(static_cast<QMenu*>(nullptr));
  delete action_;
  delete submenu_;
}

void TMenuItem::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  action_->setText(vcl::to_qt(caption));
}

bool TMenuItem::Enabled() const {
  return action_->isEnabled();
}
void TMenuItem::SetEnabled(bool enabled) {
  action_->setEnabled(enabled);
}
bool TMenuItem::Visible() const {
  return action_->isVisible();
}
void TMenuItem::SetVisible(bool visible) {
  action_->setVisible(visible);
}

void TMenuItem::Click() {
  if (!Enabled()) return;
  vcl::guarded([this] {
    if (OnClick) OnClick(this);
  });
}
