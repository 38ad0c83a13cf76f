// The main menu of a form and its items.
#pragma once

#include "platform/vcl/classes.h"

class QAction;
class QMenu;
class QMenuBar;
class TForm;
class TMenuItem;

class TMainMenu : public TComponent {
 public:
  // Sits above the form's client area, which keeps its size.
  explicit TMainMenu(TForm* owner);
  ~TMainMenu() override;
  QMenuBar* widget() const { return bar_; }

 private:
  friend class TMenuItem;
  QMenuBar* bar_;
};

class TMenuItem : public TComponent {
 public:
  TMenuItem(TComponent* owner, TMainMenu* menu);    // an item of the menu bar
  TMenuItem(TComponent* owner, TMenuItem* parent);  // an item of another item's menu
  ~TMenuItem() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  // Chooses the item as the user would; a disabled item does nothing.
  void Click();
  TNotifyEvent OnClick;

  QAction* action() const { return action_; }

 private:
  QAction* action_;
  QMenu* submenu_ = nullptr;
  AnsiString caption_;
};
