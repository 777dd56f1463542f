#pragma once

class QWidget;

// The application's own main windows, as the toolbar's commands reach them.
// Tool windows (the toolbar itself among them), pop-ups and tool tips are not
// main windows and are never brought forward.
namespace toolbar::ApplicationWindows {

// The first main window in the order the windows were made, or nullptr.
QWidget* first();

// Makes the application the active one by activating its first main window
// when that is on screen.
void activateApplication();

// Shows the window, raises it above the others and gives it the keyboard.
void bringForward(QWidget* window);

}  // namespace toolbar::ApplicationWindows
