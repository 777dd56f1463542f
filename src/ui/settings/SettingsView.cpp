/*
 * Builds the settings form: a fixed header above a scrolling column of display, connection and
 * action sections. The resolution and sound controls are bound to the manager's published values,
 * so there is no separate step that gathers the form before saving. The actions either reset the
 * manager's settings or save them, switch the window to the launcher tab and end the session
 * shortly afterwards.
 */
#include "ui/settings/SettingsView.h"

#include "platform/threading/MainThread.h"
#include "session/manager/RDPManager.h"
#include "ui/kit/Binding.h"
#include "ui/kit/FormSection.h"
#include "ui/kit/PickerComboBox.h"
#include "ui/kit/ScrollFocus.h"
#include "ui/kit/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace {

// The label is what the user reads and contains a real multiplication sign, hence UTF-16. The
// stored text is plain ASCII with the letter x, and it is the form kept as the item's data.
struct ResolutionChoice {
  const char16_t* label;
  const char* stored;
};

// "Auto" is the manager's default size under another name: both rows store it.
constexpr std::array<ResolutionChoice, 6> kResolutions = {{
    {u"Auto (1280\u00D71024)", "1280x1024"},
    {u"800\u00D7600", "800x600"},
    {u"1024\u00D7768", "1024x768"},
    {u"1280\u00D71024", "1280x1024"},
    {u"1600\u00D71200", "1600x1200"},
    {u"1920\u00D71080", "1920x1080"},
}};

}  // namespace

// The manager is shared, but the two published values are held by reference, so their owner must
// outlive this screen.
SettingsView::SettingsView(std::shared_ptr<RDPManager> rdpManager, platform::Published<bool>& showSetupWizard,
                           platform::Published<std::optional<int>>& selectedTab, QWidget* parent)
    : QWidget(parent), rdpManager_(std::move(rdpManager)), showSetupWizard_(showSetupWizard), selectedTab_(selectedTab) {
  setObjectName(QStringLiteral("SettingsView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHeader());
  column->addWidget(ui::Style::divider(this));
  // The form takes all the height that the header and the divider leave.
  column->addWidget(makeForm(), 1);
}

QWidget* SettingsView::makeHeader() {
  auto* header = new QWidget(this);
  auto* lines = new QVBoxLayout(header);
  lines->setContentsMargins(24, 24, 24, 16);
  lines->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("Settings"), header);
  title->setObjectName(QStringLiteral("settingsTitle"));
  ui::Style::setTextStyle(title, ui::Style::TextStyle::title2, true);
  auto* subtitle = new QLabel(QStringLiteral("Configure your connection preferences"), header);
  subtitle->setObjectName(QStringLiteral("settingsSubtitle"));
  ui::Style::setTextStyle(subtitle, ui::Style::TextStyle::caption);
  ui::Style::setSecondaryText(subtitle);
  lines->addWidget(title);
  lines->addWidget(subtitle);
  return header;
}

QWidget* SettingsView::makeForm() {
  // Scrolls when the window is too low for the whole form.
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("settingsScroll"));
  scroller->setFrameShape(QFrame::NoFrame);
  // Makes the form fill the viewport's width; otherwise it would stay at the size of its own hint.
  scroller->setWidgetResizable(true);
  auto* form = new QWidget(scroller);
  form->setObjectName(QStringLiteral("settingsForm"));
  auto* sections = new QVBoxLayout(form);
  sections->setContentsMargins(24, 24, 24, 24);
  sections->setSpacing(20);
  sections->addWidget(makeDisplaySection());
  sections->addWidget(makeConnectionSection());
  sections->addWidget(makeActionsSection());
  // Collects spare height at the bottom so the sections keep their natural height.
  sections->addStretch(1);
  scroller->setWidget(form);
  ui::keepFocusInView(scroller);
  return scroller;
}

QWidget* SettingsView::makeDisplaySection() {
  auto* section = new ui::FormSection(QStringLiteral("Display"), this);
  auto* picker = new ui::PickerComboBox(section);
  picker->setObjectName(QStringLiteral("resolutionPicker"));
  for (const auto& choice : kResolutions) {
    // Each row carries its stored form as data beside the label: the row reading 800×600 carries
    // "800x600". The first and fourth rows carry the same data, so the stored value alone cannot
    // tell which of the two was picked.
    picker->addItem(QString::fromUtf16(choice.label), QString::fromLatin1(choice.stored));
  }
  // Bound after the rows are added, so that the manager's value has a row to match.
  ui::bindChoice(rdpManager_->resolution, picker);
  section->addRow(QStringLiteral("Resolution"), picker);
  return section;
}

QWidget* SettingsView::makeConnectionSection() {
  auto* section = new ui::FormSection(QStringLiteral("Connection"), this);
  auto* sound = new QCheckBox(QStringLiteral("Enable Sound"), section);
  sound->setObjectName(QStringLiteral("enableSoundToggle"));
  // This is the same manager value that the launcher's Enable Sound box is bound to, so the two
  // screens share one setting.
  ui::bindChecked(rdpManager_->enableSound, sound);
  section->addRow(sound);
  return section;
}

QWidget* SettingsView::makeActionsSection() {
  auto* section = new ui::FormSection(QString(), this);

  auto* reset = new QPushButton(QStringLiteral("Reset All Settings"), section);
  reset->setObjectName(QStringLiteral("resetSettingsButton"));
  reset->setFlat(true);
  ui::Style::setTextColor(reset, ui::Style::red());
  connect(reset, &QPushButton::clicked, this, [this] { rdpManager_->resetSettings(); });

  // "&&" draws one ampersand; a single one would mark a mnemonic.
  auto* save = new QPushButton(QStringLiteral("Save && Go to Session Launcher"), section);
  save->setObjectName(QStringLiteral("saveAndReturnButton"));
  // Accessible names are not parsed for mnemonics, so a single ampersand is right here; the
  // doubled one would be passed on as it is.
  save->setAccessibleName(QStringLiteral("Save & Go to Session Launcher"));
  ui::Style::makeProminent(save);
  connect(save, &QPushButton::clicked, this, [this] { saveAndReturn(); });

  // Each button gets a row of its own with a stretch after it, which keeps the button at its
  // natural width instead of filling the form. Adding a button to the row's layout also moves it
  // from the section to that row as its parent.
  for (QPushButton* button : {reset, save}) {
    auto* row = new QWidget(section);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    line->addStretch(1);
    section->addRow(row);
  }
  return section;
}

// The order matters: the settings are saved while the session is still up, then tab 0, the
// launcher, is selected, and the disconnect follows 200 ms later. Disconnecting at once would end
// the session before the launcher had a chance to appear.
void SettingsView::saveAndReturn() {
  rdpManager_->saveSettings();
  selectedTab_ = 0;
  // The session ends after the launcher is on screen, also when this screen is
  // gone by then: the scheduled call holds the manager, not the screen.
  platform::runOnMainThreadAfter(kDisconnectDelayMs, [manager = rdpManager_] { manager->disconnect(); });
}
