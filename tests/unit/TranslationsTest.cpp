// The core's texts through gettext: with the build's German catalogue bound,
// what the menus, dialogs, window buttons and unlock dialog get is German;
// the fallback page too; what the page is sent and the names stay as they are.
#include <glib.h>
#include <glib/gi18n.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "app/Menus.hpp"
#include "shell/Panels.hpp"
#include "shell/Titlebar.hpp"
#include "shell/WebShell.hpp"
#include "vault/Biometric.hpp"
#include "vault/FprintSession.hpp"

using namespace velmora;

namespace {

// German for the length of a test; the process's locale and language come back after it.
class German : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* was = g_getenv("LANGUAGE");
    // Copied, because changing the environment may invalidate the pointer. An unset variable is
    // kept apart from an empty one, so that TearDown can unset it again.
    language_ = was ? std::optional<std::string>(was) : std::nullopt;
    // A null locale only asks for the current name. The string is copied because the next
    // setlocale call may overwrite it.
    locale_ = setlocale(LC_MESSAGES, nullptr);
    g_setenv("LANGUAGE", "de", TRUE);
    // Under the plain C locale gettext ignores LANGUAGE, so a locale of another name is set. If it
    // is missing, the test body is skipped, but TearDown still runs.
    ASSERT_NE(setlocale(LC_MESSAGES, "C.UTF-8"), nullptr);
    bindtextdomain(GETTEXT_PACKAGE, VELMORA_BUILD_LOCALE_DIR);
    // The expected texts below are UTF-8, so the catalogue's texts must come out in that encoding
    // whatever the locale says.
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    textdomain(GETTEXT_PACKAGE);
  }
  void TearDown() override {
    if (language_)
      g_setenv("LANGUAGE", language_->c_str(), TRUE);
    else
      g_unsetenv("LANGUAGE");
    setlocale(LC_MESSAGES, locale_.c_str());
  }

 private:
  std::optional<std::string> language_;
  std::string locale_;
};

}  // namespace

TEST_F(German, MenuTitlesAndItems) {
  const auto menus = Menus::table(platform::linuxValues);
  std::vector<std::string> titles;
  for (const auto& m : menus) titles.push_back(m.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Velmora", "Datei", "Bearbeiten", "Darstellung", "Fenster", "Hilfe"}));
  std::map<std::string, std::string> items;
  // A command with a second title gets a second entry under its action plus " on", as fullscreen
  // does. An action that is not in the table reads as an empty title and fails its check.
  for (const auto& c : Menus::commands(platform::linuxValues)) {
    items[c.action] = c.title;
    if (!c.onTitle.empty()) items[c.action + " on"] = c.onTitle;
  }
  EXPECT_EQ(items["about"], "Über Velmora");
  EXPECT_EQ(items["open-folder"], "Ordner der lokalen Kopien öffnen");
  EXPECT_EQ(items["fullscreen"], "Vollbild einschalten");
  EXPECT_EQ(items["fullscreen on"], "Vollbild verlassen");
  EXPECT_EQ(items["menu"], "Menü");
  // Names: the application's, and the Help item's host.
  EXPECT_EQ(items["show-window"], "Velmora");
  EXPECT_EQ(items["open-website"], Menus::helpTitle());
  EXPECT_NE(
      Menus::shortcutsWindow(platform::linuxValues).find("<property name=\"title\">Tastenkürzel</property>"),
      std::string::npos);
}

TEST_F(German, DialogButtonsAndFilters) {
  // The result may be empty, so it is checked before the fields are read.
  const auto leave = Panels::dialogFor(Panels::Kind::BeforeUnload, "Unsaved work");
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->heading, "Diese Seite verlassen?");
  EXPECT_EQ(leave->body, "Unsaved work") << "the page's own text stays as it is";
  EXPECT_EQ(leave->buttons[0].label, "Bleiben");
  EXPECT_EQ(leave->buttons[1].label, "Verlassen");
  EXPECT_EQ(leave->buttons[1].response, "leave") << "responses are ids, not texts";
  EXPECT_EQ(Panels::dialogFor(Panels::Kind::Confirm, "?")->buttons[0].label, "Abbrechen");
  std::vector<std::string> names;
  // Two accepted types give four filters: one for both together, one for each, and one for all
  // files at the end.
  for (const auto& f : Panels::fileFilters({"image/*", ".txt"})) names.push_back(f.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Akzeptierte Dateien", "Bilder", ".txt-Dateien", "Alle Dateien"}));
}

TEST_F(German, WindowButtonsAndTheUnlockDialog) {
  std::vector<std::string> faces;
  // The faces carry the untranslated names, so the catalogue is asked here, as code that shows
  // them has to do.
  for (const auto& f : Titlebar::buttonFaces(true)) faces.push_back(_(f.name));
  EXPECT_EQ(faces, (std::vector<std::string>{"Schließen", "Minimieren", "Wiederherstellen"}));
  EXPECT_STREQ(_(Titlebar::buttonFaces(false, true)[2].name), "Vollbild verlassen");
  // Both the sentence and the reason inside it are looked up, which is why a known reason comes
  // out wholly in German.
  EXPECT_EQ(fprint::promptFor(Biometric::reason),
            "Berühren Sie den Fingerabdruckleser, um Ihre Notizen zu entsperren");
  EXPECT_EQ(fprint::hintFor("verify-no-match"), "Nicht erkannt. Versuchen Sie es erneut.");
  // gettext returns its argument when it finds no translation, so the temporary string has to live
  // until the comparison is done, which it does within this one statement.
  EXPECT_STREQ(_(std::string(Biometric::cancelTitle).c_str()), "Passwort verwenden");
  // A reason the catalogue does not know is shown as given.
  EXPECT_EQ(fprint::promptFor("open the vault"), "Berühren Sie den Fingerabdruckleser, um open the vault");
}

TEST_F(German, TheFallbackPageKeepsItsMarkupAndTheReloadKey) {
  const std::string page = WebShell::fallbackPage(platform::linuxValues);
  EXPECT_NE(
      page.find("<div><b>Velmora kann keine Verbindung herstellen</b>Öffnen Sie es einmal mit Verbindung; "
                "danach startet es auch offline.<br>Prüfen Sie die Verbindung und drücken Sie Ctrl+Shift+R, "
                "um es erneut zu versuchen.</div>"),
      std::string::npos)
      << page;
  // A line break added or lost, in the markup or in the translated text, would change this count.
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 3);
}
