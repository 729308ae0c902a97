#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus) in Italian,
// as the rest of the console: Qt's catalogue qtbase_it, from the system's Qt
// translations (Debian package qt6-translations-l10n).

class QCoreApplication;

// Loads qtbase_it from Qt's translations folder into `applicazione`; false
// when the catalogue is not there (Qt's texts then stay in English).
bool InstallaTraduzioniQt(QCoreApplication &applicazione);
