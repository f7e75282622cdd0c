// The scripts the shell puts into pages, run in a JavaScript context of their own with the few page
// objects they touch: what the page sees of them, not their text.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "app/Identity.hpp"
#include "bridge/Server.hpp"
#include "scripts/ownOrigin.hpp"

namespace velmora {
namespace {

// A page without a document tree: the root element's dataset, and the bridge channel, whose posts are
// kept as JSON in `posted`.
std::string shimPage() {
  return std::string(
             "var window = globalThis; var posted = [];"
             "var document = { documentElement: { dataset: {} } };"
             "window.webkit = { messageHandlers: { ") +
         Identity::bridgeChannel + ": { postMessage(m) { posted.push(JSON.stringify(m)); } } } };";
}

class Page {
 public:
  explicit Page(const std::string& fakes = shimPage()) : context_(jsc_context_new()) { run(fakes); }
  ~Page() { g_object_unref(context_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // The value of `script` as JSON ("undefined" for none); a script that throws fails the test.
  std::string run(const std::string& script) {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context_, script.c_str(), gssize(script.size()));
    if (JSCException* e = jsc_context_get_exception(context_)) {
      ADD_FAILURE() << "threw: " << jsc_exception_get_message(e) << "\n" << script;
      jsc_context_clear_exception(context_);
      return {};
    }
    if (jsc_value_is_undefined(value)) return "undefined";
    g_autofree char* json = jsc_value_to_json(value, 0);
    return json ? json : "";
  }

 private:
  JSCContext* context_;
};

TEST(Shim, GivesThePageAFrozenBridgeThatPostsEachCallOnTheChannel) {
  struct Case {
    const char* platform;
    std::optional<std::string> kind;
    const char* biometry;  // as the page reads it, in JSON
  };
  const Case cases[] = {{"linux", std::nullopt, "null"},
                        {"linux", "Touch ID", "\"Touch ID\""},
                        {"mac", "Face ID", "\"Face ID\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.biometry);
    Page page;
    EXPECT_EQ(page.run(Server::shim(c.platform, c.kind)), "undefined");
    const std::string platform = std::string("\"") + c.platform + "\"";
    EXPECT_EQ(page.run("document.documentElement.dataset.native"), platform);
    EXPECT_EQ(page.run("VelmoraNative.platform"), platform);
    EXPECT_EQ(page.run("VelmoraNative.biometry"), c.biometry);
    EXPECT_EQ(page.run("Object.keys(VelmoraNative)"), "[\"platform\",\"biometry\",\"call\"]");
    // A script of the page cannot swap what it calls or what it is told.
    EXPECT_EQ(page.run("Object.isFrozen(VelmoraNative)"), "true");
    page.run("VelmoraNative.call = () => 0; VelmoraNative.biometry = 'Face ID'");
    EXPECT_EQ(page.run("VelmoraNative.biometry"), c.biometry);
    // The channel stays the shim's own: nothing of it is left in the page's globals.
    EXPECT_EQ(page.run("typeof h"), "\"undefined\"");

    page.run("VelmoraNative.call('bioHas', { username: 'Ann' }); VelmoraNative.call('bioForget')");
    page.run("VelmoraNative.call('bioSave', null)");
    EXPECT_EQ(page.run("posted"),
              "[\"{\\\"action\\\":\\\"bioHas\\\",\\\"username\\\":\\\"Ann\\\"}\","
              "\"{\\\"action\\\":\\\"bioForget\\\"}\",\"{\\\"action\\\":\\\"bioSave\\\"}\"]");
  }
}

TEST(OwnOrigin, ReadsTheEnginesOriginAtEachCallWhateverThePageDefinesLater) {
  struct Case {
    const char* name;
    const char* window;  // `engine` holds what the engine's getter returns
    const char* page;    // what the page does once the reader is made
    const char* read;
  };
  const Case cases[] = {
      {"the getter on a prototype", "Object.create(Object.create({get origin() { return engine; }}))", "",
       "\"https://a.example\""},
      {"read at the call", "Object.create({get origin() { return engine; }})", "engine = 'null'", "\"null\""},
      {"shadowed by the page", "Object.create({get origin() { return engine; }})",
       "Object.defineProperty(win, 'origin', {value: 'https://b.example'})", "\"https://a.example\""},
      {"String replaced", "Object.create({get origin() { return engine; }})",
       "String = () => 'https://b.example'", "\"https://a.example\""},
      {"the nearest is no getter",
       "Object.create({origin: 'https://b.example', __proto__: {get origin() {"
       " return engine; }}})",
       "", "\"null\""},
      {"none", "{}", "", "\"null\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page("var engine = 'https://a.example';");
    page.run(std::string("var win = ") + c.window + "; var read = " + scripts::ownOrigin + "(win);");
    page.run(c.page);
    EXPECT_EQ(page.run("read()"), c.read);
  }
}

}  // namespace
}  // namespace velmora
