#pragma once

namespace ui {

// Registers with the session layer the test that tells this application's own
// top-level windows from other programs' windows.
void registerOwnWindowTest();

}  // namespace ui
