// Reports what a page sees to the server it came from, one request at a time
// so that the server prints them in the order they happened.
(function () {
  const id = Math.random().toString(36).slice(2) + '-' + Date.now().toString(36);
  // Absolute, so that documents without a base of their own (data:, blob:) can use it too.
  const endpoint = new URL('report', location.href).href;
  let seq = 0;
  let chain = Promise.resolve();

  // No keepalive here: a keepalive fetch still in flight when the page starts a navigation
  // that is then ignored never settles, which would stall every report after it.
  function report(obj) {
    const body = JSON.stringify(Object.assign({id, seq: seq++}, obj));
    chain = chain.then(() => fetch(endpoint, {method: 'POST', body}).catch(() => {}));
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
  // Outside the queue, and kept alive: the page is going away.
  addEventListener('pagehide', () => fetch(endpoint, {
    method: 'POST', body: JSON.stringify({id, seq: seq++, type: 'pagehide'}), keepalive: true,
  }).catch(() => {}));
  new MutationObserver(() => report({type: 'fullscreen', value: document.documentElement.dataset.fullscreen ?? null}))
    .observe(document.documentElement, {attributes: true, attributeFilter: ['data-fullscreen']});
})();
