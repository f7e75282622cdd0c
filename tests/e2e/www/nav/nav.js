// Reports what a page sees to the server it came from. Each report is numbered
// (`order`) and the harness passes a page's reports on in that order.
(function () {
  const id = Math.random().toString(36).slice(2) + '-' + Date.now().toString(36);
  // Absolute, so that documents without a base of their own (data:, blob:) can use it too.
  const endpoint = new URL('report', location.href).href;
  let order = 0;

  // A beacon, sent at once: letting a main-frame navigation through stops every
  // ordinary load of the document, even one the shell then ignores at its
  // response, so a plain fetch sent by a click on such a link can be lost.
  function report(obj) {
    navigator.sendBeacon(endpoint, JSON.stringify(Object.assign({id, order: order++}, obj)));
  }

  const targetOf = e => {
    const t = e.target && e.target.closest ? e.target.closest('[id]') : null;
    return t ? t.id : null;
  };

  // The page's own setup (links that need the port, frames) runs before the load report,
  // so that the report can carry where every element ended up.
  window.nav = {id, endpoint, report};
  if (typeof window.navSetup === 'function') window.navSetup(window.nav);

  const centres = {};
  for (const el of document.querySelectorAll('[id]')) {
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) centres[el.id] = [r.left + r.width / 2, r.top + r.height / 2];
  }
  report({
    type: 'load',
    page: document.title,
    href: location.href,
    inFrame: window.top !== window,
    params: Object.fromEntries(new URLSearchParams(location.search)),
    fullscreen: document.documentElement.dataset.fullscreen ?? null,
    centres,
  });

  document.addEventListener('click', e => {
    report({type: 'click', target: targetOf(e)});
    // Elements with data-open open it in a new window, from the click itself (a user gesture).
    const opener = e.target.closest && e.target.closest('[data-open]');
    if (opener) report({type: 'opened', target: opener.id, isNull: window.open(opener.dataset.open) === null});
  });
  addEventListener('pagehide', () => report({type: 'pagehide'}));
  new MutationObserver(() => report({type: 'fullscreen', value: document.documentElement.dataset.fullscreen ?? null}))
    .observe(document.documentElement, {attributes: true, attributeFilter: ['data-fullscreen']});
})();
