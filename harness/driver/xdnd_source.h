// A drag source of our own speaking XDND (freedesktop.org's drag-and-drop protocol, version 5) to another
// client's window, as a file manager does when a file is dropped on a program: XdndEnter with the types
// it offers, XdndPosition at a point, XdndDrop once the target accepts, then the selection XdndSelection
// answered with the data of the type the target asks for, until XdndFinished. Plain Xlib on a connection
// of its own; no toolkit. Used by the tests that drop files on the program.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace driver {

struct DropOffer {
  // The types offered, in order, and the data of each. More than three go in XdndTypeList, as file
  // managers offer theirs (text/uri-list among UTF8_STRING, text/plain and their own types).
  std::vector<std::pair<std::string, std::string>> types;
  std::string action = "XdndActionCopy";  // the action proposed in XdndPosition
};

// A file manager's offer of local files, four types as GNOME's sends them: its own copied-files list,
// text/uri-list ("file:///a%20b.png\r\n"), and the paths as UTF8_STRING and text/plain.
DropOffer FileManagerOffer(const std::vector<std::string>& paths);
// A path as a file URI, every byte but unreserved ones and '/' percent-encoded.
std::string FileUri(const std::string& path);

struct DropResult {
  bool accepted = false;                // XdndStatus said the target would take the drop
  std::string acceptedAction;           // the action of its last XdndStatus
  std::vector<std::string> typesAsked;  // the types the target converted the selection to, in order
  bool finished = false;                // XdndFinished came
  bool succeeded = false;               // XdndFinished said the drop was taken (version 5)
};

// Drags `offer` onto the point (x, y) of `window` (a top-level window with XdndAware) on `display`
// and drops it there when the target accepts; without its acceptance leaves (XdndLeave). Returns what
// the target answered. Throws DriverError when the display cannot be opened, the window is not
// XdndAware, or the target does not answer a step within `timeout`.
DropResult DropOn(const std::string& display, unsigned long window, int x, int y, const DropOffer& offer,
                  std::chrono::milliseconds timeout);

}  // namespace driver
