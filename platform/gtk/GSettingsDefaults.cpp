/*
 * Finds the application's GSettings schema and reads two settings from it, "origin" and
 * "inspectable". The schema is looked up before the settings object is made because GLib ends the
 * program when asked for one that is not installed. If the lookup fails, settings_ stays null and
 * both readers answer as if nothing were set.
 */
#include "platform/gtk/GSettingsDefaults.hpp"
#include "app/Identity.hpp"
#include "platform/gtk/Locations.hpp"

namespace velmora::gtk {
namespace {

constexpr const char* schemaId = Identity::applicationId;

// The build tree first, so a developer's build never reads an older
// installed schema; then the desktop's own search path; then the prefix this
// binary was installed to.
GSettingsSchema* findSchema() {
  GSettingsSchemaSource* fallback = g_settings_schema_source_get_default();
  for (const std::string& dir : {executableDir() + "/schemas", installedPath(VELMORA_SCHEMA_INSTALL_DIR)}) {
    if (!g_file_test((dir + "/gschemas.compiled").c_str(), G_FILE_TEST_EXISTS)) continue;
    g_autoptr(GSettingsSchemaSource) source =
        g_settings_schema_source_new_from_directory(dir.c_str(), fallback, FALSE, nullptr);
    if (!source) continue;
    // The lookup recurses into fallback, so a directory with compiled schemas but without this one
    // can still return the desktop's.
    if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE)) return schema;
  }
  return fallback ? g_settings_schema_source_lookup(fallback, schemaId, TRUE) : nullptr;
}

}  // namespace

GSettings* newApplicationSettings() {
  g_autoptr(GSettingsSchema) schema = findSchema();
  return schema ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
}

GSettingsDefaults::GSettingsDefaults() : settings_(newApplicationSettings()) {}

GSettingsDefaults::~GSettingsDefaults() {
  if (settings_) g_object_unref(settings_);
}

std::optional<std::string> GSettingsDefaults::string(std::string_view key) const {
  // GLib aborts on a key the schema lacks, so other names stop here.
  if (!settings_ || key != "origin") return std::nullopt;
  g_autofree char* v = g_settings_get_string(settings_, "origin");
  return std::string(v ? v : "");
}

bool GSettingsDefaults::boolean(std::string_view key) const {
  return settings_ && key == "inspectable" && g_settings_get_boolean(settings_, "inspectable");
}

}  // namespace velmora::gtk
