#include "platform/desktop/X11KeyGrabs.h"

#include "platform/desktop/X11Connection.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace {

using namespace keyevent;

// Key codes of the blocker's vocabulary for the keys a user is likely to press
// with Super; any other key keeps its X key code, which only shows in the
// console line.
const std::unordered_map<unsigned long, std::int64_t>& keyCodeTable() {
  static const std::unordered_map<unsigned long, std::int64_t> table = {
      {XK_a, 0},          {XK_s, 1},          {XK_d, 2},          {XK_f, 3},           {XK_h, 4},
      {XK_g, 5},          {XK_z, 6},          {XK_x, 7},          {XK_c, 8},           {XK_v, 9},
      {XK_b, 11},         {XK_q, 12},         {XK_w, 13},         {XK_e, 14},          {XK_r, 15},
      {XK_y, 16},         {XK_t, 17},         {XK_1, 18},         {XK_2, 19},          {XK_3, 20},
      {XK_4, 21},         {XK_6, 22},         {XK_5, 23},         {XK_equal, 24},      {XK_9, 25},
      {XK_7, 26},         {XK_minus, 27},     {XK_8, 28},         {XK_0, 29},          {XK_bracketright, 30},
      {XK_o, 31},         {XK_u, 32},         {XK_bracketleft, 33}, {XK_i, 34},        {XK_p, 35},
      {XK_Return, 36},    {XK_l, 37},         {XK_j, 38},         {XK_apostrophe, 39}, {XK_k, 40},
      {XK_semicolon, 41}, {XK_backslash, 42}, {XK_comma, 43},     {XK_slash, 44},      {XK_n, 45},
      {XK_m, 46},         {XK_period, 47},    {XK_Tab, 48},       {XK_space, 49},      {XK_grave, 50},
      {XK_BackSpace, 51}, {XK_Escape, 53},    {XK_Super_R, kRightCommand}, {XK_Super_L, kLeftCommand},
      {XK_Shift_L, kLeftShift}, {XK_Caps_Lock, kCapsLock}, {XK_Alt_L, kLeftOption},
      {XK_Control_L, kLeftControl}, {XK_Shift_R, kRightShift}, {XK_Alt_R, kRightOption},
      {XK_Control_R, kRightControl}, {XK_F5, 96}, {XK_F6, 97},  {XK_F7, 98},          {XK_F3, 99},
      {XK_F8, 100},       {XK_F9, 101},       {XK_F11, 103},      {XK_F10, 109},       {XK_F12, 111},
      {XK_Home, 115},     {XK_Prior, 116},    {XK_Delete, 117},   {XK_F4, 118},        {XK_End, 119},
      {XK_F2, 120},       {XK_Next, 121},     {XK_F1, 122},       {XK_Left, 123},      {XK_Right, 124},
      {XK_Down, 125},     {XK_Up, 126},
  };
  return table;
}

bool isModifierKey(unsigned long keysym) {
  switch (keysym) {
    case XK_Super_L: case XK_Super_R: case XK_Shift_L: case XK_Shift_R: case XK_Control_L:
    case XK_Control_R: case XK_Alt_L: case XK_Alt_R: case XK_Caps_Lock:
      return true;
    default:
      return false;
  }
}

// Which modifier bit carries Super, Alt and NumLock on this server.
X11KeyGrabs::Masks readModifierMasks(Display* display) {
  X11KeyGrabs::Masks masks;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map != nullptr) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int slot = 0; slot < map->max_keypermod; ++slot) {
        const KeyCode code = map->modifiermap[modifier * map->max_keypermod + slot];
        if (code == 0) continue;
        const KeySym keysym = XkbKeycodeToKeysym(display, code, 0, 0);
        const unsigned int bit = 1u << modifier;
        if ((keysym == XK_Super_L || keysym == XK_Super_R) && masks.super == 0) masks.super = bit;
        if ((keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L) && masks.alt == 0) masks.alt = bit;
        if (keysym == XK_Num_Lock && masks.numLock == 0) masks.numLock = bit;
      }
    }
    XFreeModifiermap(map);
  }
  if (masks.super == 0) masks.super = Mod4Mask;
  if (masks.alt == 0) masks.alt = Mod1Mask;
  if (masks.numLock == 0) masks.numLock = Mod2Mask;
  return masks;
}

// Every combination of the modifiers that may be held along with the grabbed keys.
std::vector<unsigned int> companionCombinations(const X11KeyGrabs::Masks& masks) {
  std::vector<unsigned int> companions;
  for (unsigned int mask : {unsigned(ShiftMask), unsigned(ControlMask), masks.alt, unsigned(LockMask), masks.numLock}) {
    if (mask != masks.super && std::find(companions.begin(), companions.end(), mask) == companions.end()) {
      companions.push_back(mask);
    }
  }
  std::vector<unsigned int> combinations;
  for (unsigned int subset = 0; subset < (1u << companions.size()); ++subset) {
    unsigned int combination = 0;
    for (std::size_t index = 0; index < companions.size(); ++index) {
      if ((subset & (1u << index)) != 0) combination |= companions[index];
    }
    combinations.push_back(combination);
  }
  return combinations;
}

}  // namespace

keyevent::KeyEvent translateKeyEvent(bool pressed, unsigned long keysym, int xKeyCode, unsigned int state,
                                     const X11KeyGrabs::Masks& masks) {
  KeyEvent event;
  if (isModifierKey(keysym)) {
    event.type = kFlagsChanged;
  } else {
    event.type = pressed ? kKeyDown : kKeyUp;
  }
  const auto& table = keyCodeTable();
  const auto found = table.find(keysym);
  event.keyCode = found != table.end() ? found->second : xKeyCode;
  if ((state & ShiftMask) != 0) event.flags |= kFlagShift;
  if ((state & ControlMask) != 0) event.flags |= kFlagControl;
  if ((state & LockMask) != 0) event.flags |= kFlagAlphaShift;
  if ((state & masks.alt) != 0) event.flags |= kFlagAlternate;
  if ((state & masks.super) != 0) event.flags |= kFlagCommand;
  if ((state & masks.numLock) != 0) event.flags |= kFlagNumericPad;
  return event;
}

X11KeyGrabs::Result X11KeyGrabs::install(Handler handler) {
  auto connection = X11Connection::openDesktop();
  if (!connection) return Failure::NoDisplay;
  Display* display = connection->display();
  const Window root = DefaultRootWindow(display);
  const Masks masks = readModifierMasks(display);

  int minKeyCode = 0;
  int maxKeyCode = 0;
  XDisplayKeycodes(display, &minKeyCode, &maxKeyCode);
  // A keymap may put a Super key on more than one key code.
  std::vector<int> superKeys;
  for (int code = minKeyCode; code <= maxKeyCode; ++code) {
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
    if (keysym == XK_Super_L || keysym == XK_Super_R) superKeys.push_back(code);
  }

  // The grabs are sent in batches, each answered in one round trip, with a
  // refusal told apart by its request's serial number: a round trip per grab
  // held the GUI thread for a noticeable time on a busy desktop.
  std::vector<Grab> attempted;
  const auto grab = [&](int keyCode, unsigned int modifiers) {
    const unsigned long serial = NextRequest(display);
    XGrabKey(display, keyCode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    attempted.push_back(Grab{keyCode, modifiers});
    return serial;
  };
  std::vector<unsigned int> keyByKey;
  std::size_t accepted = 0;
  {
    X11Connection::ErrorTrap trap(*connection);
    std::vector<std::pair<unsigned int, unsigned long>> allKeyGrabs;
    for (unsigned int companions : companionCombinations(masks)) {
      for (int code : superKeys) grab(code, companions);
      allKeyGrabs.emplace_back(companions, grab(AnyKey, companions | masks.super));
    }
    const auto refusals = static_cast<std::size_t>(trap.sync());
    accepted = attempted.size() > refusals ? attempted.size() - refusals : 0;
    // Another client (often the desktop shell) holds some Super shortcut, which
    // refuses an all-keys grab as a whole; those combinations go key by key.
    const std::vector<unsigned long>& refused = trap.failedRequests();
    for (const auto& [companions, serial] : allKeyGrabs) {
      if (std::find(refused.begin(), refused.end(), serial) != refused.end()) keyByKey.push_back(companions | masks.super);
    }
  }
  const auto grabKeyByKey = [&] {
    for (unsigned int modifiers : keyByKey) {
      for (int code = minKeyCode; code <= maxKeyCode; ++code) grab(code, modifiers);
    }
  };
  if (accepted > 0) {
    // The blocker already holds grabs; the server works through the rest
    // while the GUI thread goes on. The keys the shell holds are refused
    // then, quietly, as they would be when waited for.
    grabKeyByKey();
    XFlush(display);
  } else {
    // Whether any grab holds at all decides the outcome, so this batch is waited for.
    X11Connection::ErrorTrap trap(*connection);
    const std::size_t before = attempted.size();
    grabKeyByKey();
    const auto refusals = static_cast<std::size_t>(trap.sync());
    const std::size_t sent = attempted.size() - before;
    accepted = sent > refusals ? sent - refusals : 0;
  }

  auto grabs = std::make_unique<X11KeyGrabs>(std::move(connection), std::move(handler), masks, std::move(attempted));
  if (accepted == 0) return Failure::Refused;  // the destructor releases what was attempted
  return grabs;
}

X11KeyGrabs::X11KeyGrabs(std::unique_ptr<X11Connection> connection, Handler handler, Masks masks,
                         std::vector<Grab> grabs)
    : connection_(std::move(connection)),
      handler_(std::move(handler)),
      masks_(masks),
      grabs_(std::move(grabs)),
      notifier_(std::make_unique<QSocketNotifier>(connection_->socket(), QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
  // Events may already sit in Xlib's queue, where the socket shows nothing.
  readEvents();
}

X11KeyGrabs::~X11KeyGrabs() {
  notifier_.reset();
  if (connection_->isLost()) return;
  X11Connection::ErrorTrap trap(*connection_);
  const Window root = DefaultRootWindow(connection_->display());
  for (const Grab& grab : grabs_) XUngrabKey(connection_->display(), grab.keyCode, grab.modifiers, root);
}

void X11KeyGrabs::readEvents() {
  Display* display = connection_->display();
  std::vector<KeyEvent> events;
  while (!connection_->isLost() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
    events.push_back(translateKeyEvent(event.type == KeyPress, keysym, static_cast<int>(event.xkey.keycode),
                                       event.xkey.state, masks_));
  }
  if (connection_->isLost()) notifier_->setEnabled(false);
  // The handler may end the grabs; it must not find this object's state gone mid-loop.
  const Handler handler = handler_;
  for (const KeyEvent& event : events) handler(event);
}

}  // namespace platform
