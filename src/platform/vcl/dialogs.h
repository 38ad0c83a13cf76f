// The save dialog and the action list.
#pragma once

#include "platform/vcl/classes.h"

class TSaveDialog : public TComponent {
 public:
  explicit TSaveDialog(TComponent* owner);

  // "description|pattern|description|pattern…"; a lone pattern describes itself.
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(const AnsiString& filter) { filter_ = filter; }
  // A path as the file system spells it, whatever characters it holds.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  // Added, with a dot, to a chosen name that has no extension.
  const AnsiString& DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const AnsiString& extension) { default_ext_ = extension; }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }

  // Asks for a file name; true and FileName set when the user confirms.
  bool Execute();

 private:
  AnsiString filter_;
  std::string file_name_;
  AnsiString default_ext_;
  AnsiString title_;
};

class TActionList : public TComponent {
 public:
  using TComponent::TComponent;
};

class TAction : public TComponent {
 public:
  TAction(TComponent* owner, TActionList* list);
  TActionList* ActionList() const { return list_; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& caption) { caption_ = caption; }
  // Runs OnExecute; false when there is none.
  bool Execute();
  TNotifyEvent OnExecute;

 private:
  TActionList* list_;
  AnsiString caption_;
};
