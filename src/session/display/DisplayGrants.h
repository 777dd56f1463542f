#pragma once

#include <functional>
#include <memory>

// The X access grants one client start needs ("+localhost", then
// "+SI:localuser:" and the login name, with xhost), taken back when this is
// dropped: only those the display did not list before. They are made only on
// a server started for the sessions; on the desktop's own display the client
// has the user's cookie, and the desktop is left as it is.
//
// Grants and take-backs run xhost (five runs to grant, up to two to take
// back), so they run off the GUI thread, one at a time in the order they were
// asked for: a take-back asked for before a grant is done before it, and never
// removes what the later grant relies on. The GUI thread asks and never waits.
// They run on Qt's pool, so the quit waits for those still to come.
class DisplayGrants {
 public:
  // Asks for the grants on the session's display as the runtime finds it when
  // they are made; none when that is the desktop's own or no xhost is there.
  // inPlace runs on the GUI thread once they are made, unless these grants
  // have been dropped by then.
  explicit DisplayGrants(std::function<void()> inPlace);
  // Takes the grants back once they are made; when they are not yet begun,
  // they are never made.
  ~DisplayGrants();
  DisplayGrants(const DisplayGrants&) = delete;
  DisplayGrants& operator=(const DisplayGrants&) = delete;

 private:
  struct Made;
  std::shared_ptr<Made> made_;
};
