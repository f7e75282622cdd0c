// The scripts the shell puts into pages, run in a JavaScript context of their own with the few page
// objects they touch: what the page sees of them, not their text.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>

#include "app/Identity.hpp"
#include "bridge/Server.hpp"
#include "scripts/ownOrigin.hpp"
#include "shell/Scripts.hpp"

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

// The few page objects the title bar script touches: elements with a tag, classes, attributes, a
// parent and a background (`el`), matched against selectors of one tag, class or [name=value] each;
// the listeners it adds (`fire(type, target)` runs them); a one-pixel canvas that paints "rgb()",
// "rgba()" and "transparent" over what it holds; the elements at a point (`atPoint`, topmost first),
// each point asked kept in `asked`; and the title bar channel, whose posts are kept in `posted`.
std::string titlebarPage() {
  return std::string(R"JS(
var window = globalThis, posted = [], listeners = {}, frames = [], asked = [], atPoint = [];
var outerWidth = 1200, innerWidth = 1200;
const matches = (e, one) => {
  const attr = /^\[([a-z-]+)=([a-z-]+)\]$/.exec(one);
  if (attr) return e.attrs[attr[1]] === attr[2];
  if (one[0] === '.') return e.classes.includes(one.slice(1));
  return e.tag === one;
};
function el(tag, parent, {classes = [], attrs = {}, background = 'rgba(0, 0, 0, 0)'} = {}) {
  return {tag, parent, classes, attrs, background, closest(selectors) {
    const list = selectors.split(',').map((one) => one.trim());
    for (let e = this; e; e = e.parent) if (list.some((one) => matches(e, one))) return e;
    return null;
  }};
}
var document = {documentElement: el('html', null), body: null,
  createElement: () => ({getContext: () => paint}),
  elementsFromPoint: (x, y) => { asked.push([x, y]); return atPoint.slice(); }};
document.body = el('body', document.documentElement);
const pixel = [0, 0, 0, 0];  // as read back, 0 to 255
let style = [0, 0, 0, 1];  // its alpha 0 to 1
const parse = (text) => {
  if (text === 'transparent') return [0, 0, 0, 0];
  const m = /^rgba?\((\d+), (\d+), (\d+)(?:, ([\d.]+))?\)$/.exec(text);
  return m && [+m[1], +m[2], +m[3], m[4] === undefined ? 1 : +m[4]];
};
var paint = {
  set fillStyle(text) { style = parse(text) || style; },
  fillRect() {
    const a = style[3], under = pixel[3] / 255, out = a + under * (1 - a);
    for (let i = 0; i < 3; ++i)
      pixel[i] = out === 0 ? 0 : Math.round((style[i] * a + pixel[i] * under * (1 - a)) / out);
    pixel[3] = Math.round(out * 255);
  },
  clearRect() { pixel.fill(0); },
  getImageData: () => ({data: Uint8ClampedArray.from(pixel)}),
};
var getComputedStyle = (e) => ({backgroundColor: e.background});
var addEventListener = (type, f) => { (listeners[type] = listeners[type] || []).push(f); };
var fire = (type, target) => { for (const f of listeners[type] || []) f({type, target}); };
var requestAnimationFrame = (f) => { frames.push(f); };
var nextFrame = () => { const due = frames; frames = []; for (const f of due) f(); };
var MutationObserver = class { observe() {} };
var matchMedia = () => ({addEventListener() {}});
window.webkit = {messageHandlers: {)JS") +
         Identity::titlebarChannel + ": {postMessage(m) { posted.push(m); }}}};";
}

TEST(TitlebarScript, TellsOnEachChangeWhetherThePointerIsOverAnEmptyPartOfTheBand) {
  Page page(titlebarPage());
  // A band with the page's controls in it, a sign-in screen with its card, and the page below.
  page.run(R"JS(
    const body = document.body, band = el('div', body, {classes: ['titlebar']});
    const auth = el('div', body, {classes: ['auth']}), card = el('div', auth, {classes: ['auth-card']});
    var at = {band, auth, card, body, inCard: el('span', card), page: el('div', body),
      title: el('span', band), button: el('button', band), icon: el('svg', el('button', band)),
      link: el('a', band), field: el('input', band), label: el('label', band),
      roleButton: el('div', band, {attrs: {role: 'button'}}), tab: el('div', band, {attrs: {role: 'tab'}}),
      separator: el('div', band, {attrs: {role: 'separator'}}), tabClass: el('div', band, {classes: ['tab']}),
      draggable: el('div', band, {attrs: {draggable: 'true'}}),
      notDraggable: el('div', band, {attrs: {draggable: 'false'}}),
      editable: el('div', band, {attrs: {contenteditable: 'true'}}),
      notEditable: el('div', band, {attrs: {contenteditable: 'false'}}),
      plain: {}, none: null};
  )JS");
  EXPECT_EQ(page.run(std::string(Scripts::titlebar)), "undefined");
  page.run("posted = posted.filter((m) => typeof m === 'boolean')");
  ASSERT_EQ(page.run("posted"), "[]");

  struct Step {
    const char* event;
    const char* target;
    const char* posted;  // since the step before
  };
  const Step steps[] = {
      {"mousemove", "page", "[]"},  // not over the band, as before: nothing to tell
      {"mousemove", "band", "[true]"},
      {"mousemove", "title", "[]"},  // still over the empty band
      {"mousemove", "button", "[false]"},
      {"mousemove", "band", "[true]"},
      {"mousemove", "icon", "[false]"},  // inside a button
      {"mouseover", "title", "[true]"},
      {"mouseover", "link", "[false]"},
      {"mouseover", "band", "[true]"},
      {"mouseover", "draggable", "[false]"},
      {"mouseover", "notDraggable", "[true]"},
      {"mousemove", "field", "[false]"},
      {"mousemove", "notEditable", "[true]"},
      {"mousemove", "editable", "[false]"},
      {"mousemove", "auth", "[true]"},  // the sign-in screen moves the window too
      {"mousemove", "card", "[false]"},
      {"mousemove", "auth", "[true]"},
      {"mousemove", "inCard", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "label", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "roleButton", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "tab", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "separator", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "tabClass", "[false]"},
      {"mousemove", "title", "[true]"},
      {"mousemove", "plain", "[false]"},  // no element: not the band
      {"mousemove", "band", "[true]"},
      {"mousemove", "none", "[false]"},
      {"mousemove", "body", "[]"},
      {"mousedown", "band", "[]"},  // only moves and overs are looked at
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.event) + " " + s.target);
    page.run(std::string("posted = []; fire('") + s.event + "', at." + s.target + ")");
    EXPECT_EQ(page.run("posted"), s.posted);
  }
}

// An element of the page's at the point, over the body.
std::string over(const char* background) {
  return std::string("el('div', document.body, {background: '") + background + "'})";
}

TEST(TitlebarScript, ReportsTheColourUnderTheMiddleButtonPaintedBottomFirst) {
  const std::string root = "document.documentElement", body = "document.body";
  struct Case {
    const char* name;
    const char* root;
    const char* body;
    std::vector<std::string> atPoint;  // topmost first
    int outerWidth;                    // the view's width unzoomed; innerWidth is 1200
    const char* colour;
    const char* point;  // where the script looked
  };
  const Case cases[] = {
      {"the root's background", "rgb(255, 0, 0)", "rgb(0, 0, 255)", {}, 1200, "#ff0000ff", "[46,23]"},
      {"no root background: the body's",
       "rgba(0, 0, 0, 0)",
       "rgb(0, 0, 255)",
       {},
       1200,
       "#0000ffff",
       "[46,23]"},
      {"the body over the root",
       "rgb(255, 0, 0)",
       "rgba(0, 0, 255, 0.5)",
       {body, root},
       1200,
       "#800080ff",
       "[46,23]"},
      {"the topmost opaque element",
       "rgb(255, 0, 0)",
       "rgb(0, 0, 255)",
       {over("rgba(0, 0, 0, 0)"), over("rgb(1, 2, 3)"), over("rgb(0, 255, 0)"), body, root},
       1200,
       "#010203ff",
       "[46,23]"},
      {"half over the band",
       "rgb(255, 255, 255)",
       "rgba(0, 0, 0, 0)",
       {over("rgba(0, 0, 0, 0.5)")},
       1200,
       "#808080ff",
       "[46,23]"},
      {"nothing painted", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", {body, root}, 1200, "#00000000", "[46,23]"},
      // The buttons stay where they are in the window; the page's pixels grow with the zoom.
      {"zoomed to 200%", "rgb(255, 0, 0)", "rgb(0, 0, 255)", {}, 2400, "#ff0000ff", "[23,11.5]"},
      {"a zoom that cannot be", "rgb(255, 0, 0)", "rgb(0, 0, 255)", {}, 100, "#ff0000ff", "[46,23]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(titlebarPage());
    std::string setup = "outerWidth = " + std::to_string(c.outerWidth) + "; " + root + ".background = '" +
                        c.root + "'; " + body + ".background = '" + c.body + "'; atPoint = [";
    for (const std::string& e : c.atPoint) setup += e + ", ";
    page.run(setup + "]");
    page.run(std::string(Scripts::titlebar));
    EXPECT_EQ(page.run("posted"), std::string("[\"") + c.colour + "\"]");
    EXPECT_EQ(page.run("asked"), std::string("[") + c.point + "]");
  }
}

TEST(TitlebarScript, LooksAgainOnceAFrameAfterAChangeAndTellsOnlyANewColour) {
  Page page(titlebarPage());
  page.run("document.documentElement.background = 'rgb(255, 0, 0)'");
  page.run(std::string(Scripts::titlebar));
  ASSERT_EQ(page.run("posted"), "[\"#ff0000ff\"]");
  // Two changes in one frame: one look, at the next frame.
  page.run("posted = []; asked = []; fire('load'); fire('resize'); nextFrame()");
  EXPECT_EQ(page.run("asked.length"), "1");
  EXPECT_EQ(page.run("posted"), "[]");  // the same colour as before
  page.run("document.documentElement.background = 'rgb(0, 0, 255)'; fire('transitionend')");
  EXPECT_EQ(page.run("posted"), "[]");  // not before the frame
  page.run("nextFrame()");
  EXPECT_EQ(page.run("posted"), "[\"#0000ffff\"]");
}

}  // namespace
}  // namespace velmora
