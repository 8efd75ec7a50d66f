// The person at the simulated machine's desk. A machine description may name
// one ("user" member); a sim process that makes a DeskUser on its window
// thread then gets that person's input there, step by step whenever the
// thread's message loop is idle, as a test's UiScript gives it:
//
//   "user": {
//     "screenshots": "/host/folder",   where "shot" steps write their PNGs
//     "steps": [
//       {"pause": 500},      some real time passes (the program runs on)
//       {"wait_active": "Vorel"}  until the active window is shown with
//                            this title (at most 10 s)
//       {"tray": 2},         a left click on the tray icon with this id
//       {"shot": "name"},    the screen as the person sees it, name.png
//       {"click": [x, y]},   a left click at a point of the active window
//       {"key": 13}          a key pressed and released
//     ]
//   }
//
// When the steps are done the person gives no more input and the program
// goes on as it would with nobody at the desk. Each step is journalled
// ("desk"), a screenshot with the file it wrote.
#pragma once

#include <memory>

namespace platform::sim {

class UiScript;

class DeskUser {
 public:
  DeskUser();  // reads the current machine's "user"; nothing when it has none
  ~DeskUser();
  DeskUser(const DeskUser&) = delete;
  DeskUser& operator=(const DeskUser&) = delete;

  bool present() const { return script_ != nullptr; }

 private:
  std::unique_ptr<UiScript> script_;
};

}  // namespace platform::sim
