// Controls over Qt widgets. Every text is Windows-1251 here and converted at
// the widget; no Qt type appears in this header beyond a forward declaration.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/strings.h"
#include "platform/vcl/classes.h"

class QWidget;
class TForm;
class TWinControl;

namespace vcl {
class ComboItems;
class ListItems;
class ListModel;
class ShapeWidget;

// A control's place in its container as the program gives it, before the form
// makes room for texts that the platform's fonts draw wider than the design's.
struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// What a text needs to show whole; 0 on a side that no text decides.
struct Extent {
  int width = 0;
  int height = 0;
};

// The sides along which a control can give up room, what it shows scrolling
// there: a form that must fit its screen takes room from these first.
enum Sides : unsigned { across = 1, down = 2 };

// Where the design's coordinates along one side of a form land, in pixels:
// the design's edges scaled, each stretch between two edges by its own factor.
class Axis {
 public:
  Axis() = default;  // one to one
  // `places` holds where each of the ascending `edges` lands; beyond them
  // the design scales by `scale`.
  Axis(std::vector<int> edges, std::vector<double> places, double scale);
  int operator()(int design) const;
  bool operator==(const Axis&) const = default;

 private:
  std::vector<int> edges_;
  std::vector<double> places_;
  double scale_ = 1.0;
};
}  // namespace vcl

class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // Places the control on a container; a control owned by a container starts there.
  void SetParent(TWinControl* parent);

  void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  // The control's own flag: a visible control on a hidden form is still Visible.
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const;
  void SetEnabled(bool enabled);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& hint);

  void SetFontName(const AnsiString& name);  // a fixed-pitch name falls back to a fixed-pitch face
  void SetFontHeight(int pixels);

  // Paints the control on the screen now, not at the next turn of the message
  // loop; a window shown a moment ago is first waited for (briefly) until the
  // window system shows it.
  void Update();
  void Repaint();

  // The Qt widget, for the layer itself and for tests that look at pixels.
  QWidget* widget() const { return widget_; }

 protected:
  TControl(TComponent* owner, QWidget* widget);
  // A control that sits along the bottom of its container at full width.
  void SetAlignBottom() { align_bottom_ = true; }
  void Align();

  // What the control's text needs; the form grows its layout until each fits.
  virtual vcl::Extent text_extent() const { return {}; }
  // The vcl::Sides on which the control's text is no reason to grow the form,
  // as it scrolls there; when the form must give up room to fit its screen,
  // these controls give it first, but never below their text's need.
  virtual unsigned yields() const { return 0; }
  // A text or a size changed: the form makes room for it if it is shown.
  void text_changed();
  // The widget's size as its own text wants it (a label that sizes itself).
  virtual bool sizes_itself() const { return false; }
  const vcl::Bounds& design_bounds() const { return design_; }
  // Puts the widget at the design bounds scaled by the form's factors.
  void place();

 private:
  friend class TWinControl;
  friend class TForm;

  TForm* form() const;
  vcl::Bounds design() const;
  // The design bounds in the coordinates of the form's client area.
  vcl::Bounds design_in_form() const;
  // A control that sizes itself to its text may take the room to its right, up
  // to the nearest control beside it or the edge of its container.
  int room_right() const;

  QWidget* widget_;
  TWinControl* parent_ = nullptr;
  vcl::Bounds design_;
  bool visible_ = true;
  bool align_bottom_ = false;
  AnsiString hint_;
};

// A control that holds other controls.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  // Where children are placed (a form's client area, the inside of a group box).
  virtual QWidget* client() const;

 protected:
  using TControl::TControl;
  void Realign();
  // The size of the client area in design units.
  virtual vcl::Extent design_client() const;

 private:
  friend class TControl;
  friend class TForm;
  std::vector<TControl*> children_;
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  // Presses the button as the user would; an exception goes to the application.
  void Click();
  TNotifyEvent OnClick;

 protected:
  vcl::Extent text_extent() const override;

 private:
  AnsiString caption_;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  void SetAlignment(TAlignment alignment);
  // On by default: the label's width follows its text.
  void SetAutoSize(bool auto_size);

 protected:
  vcl::Extent text_extent() const override;
  bool sizes_itself() const override { return auto_size_; }

 private:
  AnsiString caption_;
  bool auto_size_ = true;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  virtual AnsiString Text() const;
  virtual void SetText(const AnsiString& text);
  void SetMaxLength(int length);  // 0: no limit
  // Shows every character as this one (a password); '\0' shows the text.
  void SetPasswordChar(char c);
  TNotifyEvent OnChange;  // every change of the text, typed or set

 protected:
  // An edit scrolls its text: it gives up room across, down to its text.
  vcl::Extent text_extent() const override;
  unsigned yields() const override { return vcl::across; }
};

// An edit that keeps the literal characters of its mask. The mask reads
// "[!]mask;save-literals;blank": 0 a required digit, 9 an optional digit, '/'
// the date separator, ':' the time separator, '\' makes the next character
// literal. Text gives a blank for every unfilled place.
class TMaskEdit : public TEdit {
 public:
  explicit TMaskEdit(TComponent* owner);
  void SetEditMask(const AnsiString& mask);
  const AnsiString& EditMask() const { return edit_mask_; }
  AnsiString Text() const override;
  void SetText(const AnsiString& text) override;

 private:
  AnsiString edit_mask_;
  AnsiString places_;  // per position: the literal, or '\0' for a place to fill
  bool save_literals_ = true;
  char blank_ = ' ';
};

class TComboBox : public TControl {
 public:
  // csDropDown: list and typing; csDropDownList: choice from the list only;
  // csSimple: an edit above an always open list.
  explicit TComboBox(TComponent* owner, TComboBoxStyle style = csDropDown);
  ~TComboBox() override;

  TComboBoxStyle Style() const { return style_; }
  TStrings& Items();
  // -1 when nothing is picked, as after the user typed into the edit.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // The text as a path of the file system (a typed device path): its own bytes,
  // every character kept.
  std::string PathText() const;
  // Limits what the user types into the edit; text the program puts there, and
  // the text of a picked item, stay whole however long they are.
  void SetMaxLength(int length);
  // The user picking an item or typing; not programmatic changes.
  TNotifyEvent OnChange;

 protected:
  // A drop-down box shows each item and its edit's text whole, up to 16
  // characters of each; a simple box's edit shows a prompt of the program
  // (SetText) whole, and its list gives up room down.
  vcl::Extent text_extent() const override;
  unsigned yields() const override { return style_ == csSimple ? unsigned{vcl::down} : 0u; }

 private:
  friend class vcl::ComboItems;
  void item_inserted(int index);
  void item_deleted(int index);
  void item_changed(int index);
  void items_cleared();
  void show_index();
  void picked(int index);
  void typed();
  void set_line_text(const AnsiString& text);
  void fit_limit();

  // A drop-down box grows for this many characters of a text at most.
  static constexpr std::size_t max_shown_ = 16;
  TComboBoxStyle style_;
  int item_index_ = -1;
  int max_length_ = 0;  // 0: no limit
  AnsiString prompt_;   // the text SetText last put into the edit
  std::unique_ptr<vcl::ComboItems> items_;
  class Parts;
  std::unique_ptr<Parts> parts_;
};

// A list box whose items live only in its string list: the view asks for the
// lines it shows, so adding thousands of lines costs no widget per line.
class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;
  TStrings& Items();
  int ItemIndex() const;
  void SetItemIndex(int index);
  void SetItemHeight(int pixels);

 protected:
  unsigned yields() const override { return vcl::across | vcl::down; }

 private:
  std::unique_ptr<vcl::ListModel> model_;
  std::unique_ptr<vcl::ListItems> items_;
};

// What check boxes and radio buttons share: a caption and a checked state.
class TButtonControl : public TControl {
 public:
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);
  bool Checked() const;
  void SetChecked(bool checked);

 protected:
  TButtonControl(TComponent* owner, QWidget* button);  // a QAbstractButton
  vcl::Extent text_extent() const override;

 private:
  AnsiString caption_;
};

class TCheckBox : public TButtonControl {
 public:
  explicit TCheckBox(TComponent* owner);
};

class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner);
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption);

 protected:
  vcl::Extent text_extent() const override;

 private:
  AnsiString caption_;
};

class TShape : public TControl {
 public:
  explicit TShape(TComponent* owner);
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);
  TColor BrushColor() const { return brush_color_; }
  void SetBrushColor(TColor color);

 private:
  friend class vcl::ShapeWidget;
  TShapeType shape_ = stRectangle;
  TColor brush_color_ = clWhite;
};

// A status bar along the bottom of its form with one simple panel.
class TStatusBar : public TControl {
 public:
  explicit TStatusBar(TComponent* owner);
  void SetSimplePanel(bool simple) { simple_panel_ = simple; }
  bool SimplePanel() const { return simple_panel_; }
  const AnsiString& SimpleText() const { return simple_text_; }
  void SetSimpleText(const AnsiString& text);

 protected:
  vcl::Extent text_extent() const override;

 private:
  bool simple_panel_ = true;
  AnsiString simple_text_;
};
