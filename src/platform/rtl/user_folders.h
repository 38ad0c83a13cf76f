// The user's own folders for a program's files, by the XDG base directory
// rules: settings in the configuration folder, what the program keeps between
// runs in the state folder.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

enum class UserFolder {
  config,  // $XDG_CONFIG_HOME, else ~/.config
  state,   // $XDG_STATE_HOME, else ~/.local/state
};

// The program's folder inside the user's folder of that kind, ending in '/':
// the variable when it is set to an absolute path, else the default under
// $HOME (the password database's home when HOME is unset or empty). The path
// is the file system's own bytes, as the environment or the database gives
// them, whatever characters they hold. The folder and its missing parents are
// created with mode 0700; when that fails the path is returned all the same,
// and writing into it fails and says why.
std::string user_folder(UserFolder kind, std::string_view program);

}  // namespace rtl
