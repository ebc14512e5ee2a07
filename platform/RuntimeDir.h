#pragma once
// The user's private runtime directory, where the program keeps its sockets and its instance
// locks: nothing another user could plant or replace may live there.
#include <string>

// $XDG_RUNTIME_DIR when it is an absolute path to a directory (not a link) of this user that
// others cannot write, else /tmp/vartumo-<uid> (created with mode 0700; a directory of that
// name that is not this user's, that is a link, or that others may enter is refused).
// Empty, with *error set, when there is none.
std::string PrivateRuntimeDir(std::string* error = nullptr);
