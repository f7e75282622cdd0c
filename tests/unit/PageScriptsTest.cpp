// The scripts the shell puts into pages, run in a JavaScript context of their own with the few page
// objects they touch: what the page sees of them, not their text.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "app/Identity.hpp"
#include "bridge/Server.hpp"

namespace velmora {
namespace {

// A page without a document tree: the root element's dataset, and the bridge channel, whose posts are
// kept as JSON in `posted`.
class Page {
 public:
  Page() : context_(jsc_context_new()) {
    run(std::string("var window = globalThis; var posted = [];"
                    "var document = { documentElement: { dataset: {} } };"
                    "window.webkit = { messageHandlers: { ") +
        Identity::bridgeChannel + ": { postMessage(m) { posted.push(JSON.stringify(m)); } } } };");
  }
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

}  // namespace
}  // namespace velmora
